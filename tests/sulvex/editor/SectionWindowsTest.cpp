#include <gtest/gtest.h>

#include "sulvex/editor/SectionWindows.h"
#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "tests/sulvex/editor/SectionTestSupport.h"
#include "tests/sulvex/views/FrameFixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Tenro::CPoint;
using Tenro::CRect;
using views_test::RecordingFrame;

namespace {

constexpr long L = Tenro::kLButton;

// Diagonal stripes, so that a blur over them shows.
struct Stripes : Tenro::CView
{
    explicit Stripes(const CRect& r) : CView(r) {}
    void draw(Tenro::CDrawContext* context) override
    {
        context->setFillColor({20, 20, 24, 255});
        context->drawRect(m_size, Tenro::kDrawFilled);
        context->setFrameColor({200, 180, 90, 255});
        context->setLineWidth(2);
        for (double x = -500; x < 534; x += 12) {
            context->moveTo(CPoint(x, 0));
            context->lineTo(CPoint(x + 488, 488));
        }
        setDirty(false);
    }
};

template <class W>
void describe(typename W::CInfo& info, const char* title, CRect open, CRect tab, long mode,
              Arbel::ParameterProperty* page, long value, const std::vector<Arbel::ParameterProperty*>& props)
{
    info.title = title;
    info.fontSize = 8;
    info.size = open;
    info.tabRect = tab;
    info.attachMode = mode;
    info.pageProperty = page;
    info.pageValue = value;
    for (size_t i = 0; i < props.size(); ++i)
        info.properties[i] = props[i];
}

// The editor's five windows over a striped face, in a frame of the editor's size.
struct Face
{
    section_test::EffectProperties p;
    RecordingFrame frame{CRect(0, 0, 534, 488)};
    CEnvelopeWindow* envelope = nullptr;
    CLFOWindow* lfo = nullptr;
    CRingModWin* ringMod = nullptr;
    CDistWindow* dist = nullptr;
    CLimiterWindow* limiter = nullptr;

    Face()
    {
        RecordingFrame::setTicks(10000);
        frame.addView(new Stripes(CRect(0, 0, 534, 488)));
        CEnvelopeWindow::CInfo e;
        describe<CEnvelopeWindow>(e, "Envelope", {70, 52, 266, 184}, {114, 52, 266, 64}, 0, &p.pageLeft, 1,
                                  {&p[12], &p[13], &p[14], &p[15], &p[16], &p[17], &p[18], &p[19]});
        envelope = add<CEnvelopeWindow>(e);
        CLFOWindow::CInfo l;
        describe<CLFOWindow>(l, "LFO", {268, 52, 480, 145}, {268, 52, 420, 64}, 1, &p.pageRight, 1,
                             {&p[20], &p[21], &p[22], &p[23], &p[24], &p[26], &p[25]});
        lfo = add<CLFOWindow>(l);
        CRingModWin::CInfo r;
        describe<CRingModWin>(r, "Ring Mod.", {36, 114, 150, 206}, {40, 194, 150, 206}, 2, &p.pageLeft, 2,
                              {&p[37], &p[38], &p[39], &p[40]});
        ringMod = add<CRingModWin>(r);
        CDistWindow::CInfo d;
        describe<CDistWindow>(d, "Distortion", {152, 84, 266, 206}, {152, 194, 266, 206}, 2, &p.pageLeft, 2,
                              {&p[27], &p[28], &p[29], &p[32], &p[30], &p[31]});
        dist = add<CDistWindow>(d);
        CLimiterWindow::CInfo m;
        describe<CLimiterWindow>(m, "Limiter", {268, 111, 410, 206}, {268, 194, 490, 206}, 3, &p.pageRight, 2,
                                 {&p[34], &p[35], &p[36], &p.globalLimiter});
        limiter = add<CLimiterWindow>(m);
    }

    template <class W>
    W* add(typename W::CInfo& info)
    {
        info.frame = &frame;
        info.createObject();
        frame.addView(info.createdView);
        return static_cast<W*>(info.createdView);
    }

    // Draws the whole face at the given frame-clock time.
    void drawAt(long ms)
    {
        RecordingFrame::setTicks(ms);
        frame.draw(nullptr);
    }
    // Two draws 150 ms apart: an animation step of 120 ms or more lands on the target.
    long settle(long ms)
    {
        drawAt(ms += 150);
        drawAt(ms += 150);
        return ms;
    }
    long click(const CPoint& at, long buttons = L)
    {
        CPoint where = at;
        const long answer = frame.onMouseDown(where, buttons);
        where = at;
        frame.onMouseUp(where, buttons);
        return answer;
    }
    std::vector<unsigned char> pixels() const
    {
        const agg::pixel_map* map = frame.getPixelMap();
        return std::vector<unsigned char>(map->buf(), map->buf() + size_t(map->row_bytes()) * map->height());
    }
    std::vector<Tenro_AttachedWindow*> windows() const { return {envelope, lfo, ringMod, dist, limiter}; }
};

CPoint tabCentre(const Tenro_AttachedWindow* w)
{
    return w->getTabRect().center();
}

// Pixels that differ between two shots, as their bounding box; empty when none differ.
CRect differingBox(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width,
                   const CRect& inside, int* outsideCount)
{
    CRect box(1e9, 1e9, -1e9, -1e9);
    *outsideCount = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        if (std::memcmp(&a[i], &b[i], 4) == 0)
            continue;
        const int x = int((i / 4) % size_t(width)), y = int((i / 4) / size_t(width));
        box.left = std::min(box.left, double(x));
        box.top = std::min(box.top, double(y));
        box.right = std::max(box.right, double(x));
        box.bottom = std::max(box.bottom, double(y));
        if (!(x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom))
            ++*outsideCount;
    }
    return box;
}

int inkIn(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width, const CRect& r)
{
    int n = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x)
            n += std::memcmp(&a[(size_t(y) * width + x) * 4], &b[(size_t(y) * width + x) * 4], 4) != 0;
    return n;
}

// The text a twin property gives as its value text (see DialsShowFineValueTexts).
const char* g_twinText = "";
void twinValueText(Arbel::ParameterProperty*, float, char* text, bool, void*)
{
    std::snprintf(text, Arbel::kPropertyTextSize, "%s", g_twinText);
}

// What the dial draws on its own, on a clear canvas of the face's size clipped to the dial.
std::vector<unsigned char> drawnAlone(Tenro_MiniDial& dial)
{
    std::vector<unsigned char> pixels(size_t(534) * 488 * 4, 0);
    QuarnAGG canvas;
    canvas.attach(pixels.data(), 534, 488, 534 * 4);
    Tenro::CDrawContext context(nullptr, nullptr, nullptr);
    context.setAGGRenderer(&canvas);
    context.setClipRect(dial.getViewSize());
    dial.draw(&context);
    context.setAGGRenderer(nullptr);
    return pixels;
}

} // namespace

// The dials draw their values in the fine form, with the unit, for every kind of section value.
// Each dial's picture is matched against a copy of it that follows a twin property (the same
// record, name and position, so the same label and knob) whose value text is the expected one:
// the pictures agree only when the dial drew that text, and a text one character short, or none,
// draws another picture.
TEST(SectionWindow, DialsShowFineValueTexts)
{
    Face f;
    f.p[39].setValue(0.0f);  // the ring modulator's own frequency, not the linked one
    struct Case
    {
        Tenro_MiniDial* dial;
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {f.envelope->dial(0), 12, 5.0f, "5.0ms"},         // milliseconds
        {f.envelope->dial(2), 14, 0.0f, "+0.00%"},        // signed percentage of the range
        {f.envelope->dial(2), 14, -0.25f, "-25.00%"},
        {f.envelope->dial(7), 19, 1.0f, "1.0dB"},         // decibels
        {f.dist->dial(0), 27, 0.5f, "50.00%"},            // percentage of a positive range
        {f.ringMod->dial(0), 37, 440.0f, "440.0Hz"},      // hertz
        {f.limiter->dial(2), 36, -0.1f, "-0.1dB"},
        {f.limiter->dial(1), 35, 1.0f, "On"},             // switch
        {f.lfo->dial(1), 21, 2.0f, "Saw"},                // the parameter's own formatter
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.dial, nullptr) << c.text;
        ASSERT_EQ(c.dial->getProperty(), &f.p[c.index]) << c.text;
        f.p[c.index].setValue(c.value);
        const std::vector<unsigned char> drawn = drawnAlone(*c.dial);

        Arbel::ParameterProperty twin;
        twin.setup(&Sulvex::ps_plain[c.index]);
        twin.setValue(c.value);
        twin.setRenderFunctionEx(twinValueText);
        std::unique_ptr<Tenro_MiniDial> copy(static_cast<Tenro_MiniDial*>(c.dial->newCopy()));
        copy->setAttachedProperty(&twin);
        const std::string text = c.text;
        g_twinText = text.c_str();
        EXPECT_TRUE(drawnAlone(*copy) == drawn) << "parameter " << c.index << " does not show " << c.text;
        const std::string shorter = text.substr(0, text.size() - 1);
        g_twinText = shorter.c_str();
        EXPECT_FALSE(drawnAlone(*copy) == drawn) << "parameter " << c.index << ": " << shorter;
        g_twinText = "";
        EXPECT_FALSE(drawnAlone(*copy) == drawn) << "parameter " << c.index << ": no text";
    }
}

TEST(SectionWindow, GeometryFollowsTheRecords)
{
    Face f;
    struct Case { Tenro_AttachedWindow* w; CRect size; CRect tab; CRect arrow; const char* name; };
    const Case cases[] = {
        {f.envelope, {70.5, 52.5, 266.5, 184.5}, {114.5, 52.5, 266.5, 64.5}, {250.5, 52.5, 264.5, 66.5}, "CEnvelopeWindow"},
        {f.lfo, {268.5, 52.5, 480.5, 145.5}, {268.5, 52.5, 420.5, 64.5}, {268.5, 52.5, 282.5, 66.5}, "CLFOWindow"},
        {f.ringMod, {36.5, 114.5, 150.5, 206.5}, {40.5, 194.5, 150.5, 206.5}, {134.5, 194.5, 148.5, 208.5}, "CRingModWin"},
        {f.dist, {152.5, 84.5, 266.5, 206.5}, {152.5, 194.5, 266.5, 206.5}, {250.5, 194.5, 264.5, 208.5}, "CDistWindow"},
        {f.limiter, {268.5, 111.5, 410.5, 206.5}, {268.5, 194.5, 490.5, 206.5}, {268.5, 194.5, 282.5, 208.5}, "CLimiterWindow"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.w->getViewSize(), c.size) << c.name;
        EXPECT_EQ(c.w->getTabRect(), c.tab) << c.name;
        EXPECT_EQ(c.w->getArrowRect(), c.arrow) << c.name;
        EXPECT_EQ(c.w->getCurrentRect(), c.tab) << c.name;
        EXPECT_EQ(c.w->getFontSize(), 10.0) << c.name;
        EXPECT_FALSE(c.w->getPopupState()) << c.name;
        EXPECT_STREQ(c.w->getClassName(), c.name);
        EXPECT_TRUE(c.w->isTypeOf(c.name) && c.w->isTypeOf("Tenro_AttachedWindow") && c.w->isTypeOf("CControl") &&
                    c.w->isTypeOf("CView"));
        EXPECT_EQ(c.w->newCopy(), nullptr);
    }
    // Closed, modes 0 and 1 point down and modes 2 and 3 up; opening turns them round.
    EXPECT_FALSE(f.envelope->arrowPointsUp());
    EXPECT_FALSE(f.lfo->arrowPointsUp());
    EXPECT_TRUE(f.dist->arrowPointsUp());
    EXPECT_TRUE(f.limiter->arrowPointsUp());
    f.limiter->setPopupState(true);
    EXPECT_FALSE(f.limiter->arrowPointsUp());
    // Closed the tab answers hit tests, open the whole panel.
    EXPECT_FALSE(f.dist->hitTest(CPoint(200, 100)));
    f.dist->setPopupState(true);
    EXPECT_TRUE(f.dist->hitTest(CPoint(200, 100)));
}

TEST(SectionWindow, AnimationRunsOnTheFrameClock)
{
    Face f;
    f.drawAt(10000); // the first draw lands on the target at once
    EXPECT_EQ(f.envelope->getCurrentRect(), f.envelope->getTabRect());
    EXPECT_EQ(f.envelope->getBorderColor().alpha, 250);
    EXPECT_EQ(f.envelope->getMasterAlpha(), 90u);

    f.envelope->setPopupState(true);
    f.drawAt(10050); // 50 ms of a 120 ms time constant
    const CRect& tab = f.envelope->getTabRect();
    const CRect& open = f.envelope->getViewSize();
    const CRect& now = f.envelope->getCurrentRect();
    EXPECT_NEAR(now.left, tab.left + (open.left - tab.left) * 50 / 120, 1e-4);
    EXPECT_EQ(now.top, open.top); // already there
    EXPECT_NEAR(now.bottom, tab.bottom + (open.bottom - tab.bottom) * 50 / 120, 1e-4);

    // The remaining distance shrinks each frame and snaps on within a finite number of frames.
    long t = 10050;
    int frames = 0;
    while (f.envelope->getCurrentRect() != open && frames < 100) {
        f.drawAt(t += 17);
        ++frames;
    }
    EXPECT_LT(frames, 100);
    EXPECT_GT(frames, 3);

    // Reversing mid-way retargets from where the rectangle is.
    f.envelope->setPopupState(false);
    f.drawAt(t += 30);
    EXPECT_GT(f.envelope->getCurrentRect().bottom, tab.bottom);
    EXPECT_LT(f.envelope->getCurrentRect().bottom, open.bottom);
    f.settle(t);
    EXPECT_EQ(f.envelope->getCurrentRect(), tab);
}

TEST(SectionWindow, TabClicksToggleAndArePassedOn)
{
    Face f;
    f.drawAt(10000);
    struct Case { CPoint at; long buttons; bool toggles; };
    const Case cases[] = {
        {tabCentre(f.dist), L, true},
        {tabCentre(f.dist), Tenro::kRButton, false},
        {tabCentre(f.dist), Tenro::kMButton, false},
        {CPoint(300, 300), L, false},
    };
    for (const Case& c : cases) {
        const bool before = f.dist->getPopupState();
        CPoint at = c.at;
        EXPECT_EQ(f.dist->onMouseDown(at, c.buttons), Tenro::kMouseEventNotHandled);
        EXPECT_EQ(f.dist->getPopupState(), before != c.toggles) << c.at.x << "," << c.at.y << " " << c.buttons;
        if (c.toggles) { // and back, through the frame this time
            f.click(c.at, c.buttons);
            EXPECT_EQ(f.dist->getPopupState(), before);
        }
    }
}

TEST(SectionWindow, PagesExcludeEachOtherOnTheFrameClock)
{
    Face f;
    long t = f.settle(10000);
    // Distortion and ring modulator share page value 2 and stay open together.
    f.click(tabCentre(f.dist));
    f.click(tabCentre(f.ringMod));
    t = f.settle(t);
    EXPECT_TRUE(f.dist->getPopupState() && f.ringMod->getPopupState());
    EXPECT_EQ(f.dist->getCurrentRect(), f.dist->getViewSize());
    EXPECT_FLOAT_EQ(f.p.pageLeft.getValue(), 2.0f);

    // The envelope window takes page 1 and closes both.
    f.click(tabCentre(f.envelope));
    EXPECT_FLOAT_EQ(f.p.pageLeft.getValue(), 1.0f);
    EXPECT_TRUE(f.envelope->getPopupState());
    EXPECT_FALSE(f.dist->getPopupState());
    EXPECT_FALSE(f.ringMod->getPopupState());
    t = f.settle(t);
    EXPECT_EQ(f.dist->getCurrentRect(), f.dist->getTabRect());
    EXPECT_EQ(f.ringMod->getCurrentRect(), f.ringMod->getTabRect());
    EXPECT_EQ(f.envelope->getCurrentRect(), f.envelope->getViewSize());

    // LFO and limiter on the right page; the left page is not touched.
    f.click(tabCentre(f.lfo));
    t = f.settle(t);
    f.click(CPoint(470, 200)); // the part of the limiter's tab right of its open panel
    EXPECT_TRUE(f.limiter->getPopupState());
    EXPECT_FALSE(f.lfo->getPopupState());
    EXPECT_TRUE(f.envelope->getPopupState());
    f.click(tabCentre(f.lfo));
    EXPECT_FALSE(f.limiter->getPopupState());
    t = f.settle(t);
    EXPECT_EQ(f.limiter->getCurrentRect(), f.limiter->getTabRect());
    EXPECT_EQ(f.lfo->getCurrentRect(), f.lfo->getViewSize());

    // Page values are read as floor(value + 0.1).
    struct Case { float page; bool distOpen; };
    for (const Case& c : {Case{1.95f, true}, Case{1.85f, false}}) {
        f.dist->setPopupState(true);
        f.p.pageLeft.setValue(c.page);
        EXPECT_EQ(f.dist->getPopupState(), c.distOpen) << c.page;
    }
}

TEST(SectionWindow, OpenWindowChangesTheFaceOnlyInsideItsArea)
{
    for (int which = 0; which < 5; ++which) {
        Face f;
        long t = f.settle(10000);
        const std::vector<unsigned char> closed = f.pixels();
        Tenro_AttachedWindow* w = f.windows()[size_t(which)];
        w->setPopupState(true);
        t = f.settle(t);
        const std::vector<unsigned char> open = f.pixels();
        // The panel and the tab, both as drawn (one pixel right of and below the snapped rects).
        CRect area = w->getViewSize();
        area.unite(w->getTabRect());
        area = CRect(area.left - 0.5, area.top - 0.5, area.right + 1.5, area.bottom + 1.5);
        int outside = 0;
        const CRect box = differingBox(closed, open, 534, area, &outside);
        EXPECT_EQ(outside, 0) << w->getClassName();
        EXPECT_GT(box.right - box.left, 0.8 * w->getViewSize().width()) << w->getClassName();
        EXPECT_GT(box.bottom - box.top, 0.8 * w->getViewSize().height()) << w->getClassName();
        // Closing again brings the closed face back.
        w->setPopupState(false);
        f.settle(t);
        EXPECT_TRUE(f.pixels() == closed) << w->getClassName();
    }
}

TEST(SectionWindow, PressesInsideAnOpenPanelDragItsDials)
{
    Face f;
    f.dist->setPopupState(true);
    long t = f.settle(10000);
    Tenro_MiniDial* amount = f.dist->dial(CDistWindow::kRateLinkAmount);
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->getViewSize(), CRect(157.5, 163.5, 262.5, 175.5));
    EXPECT_TRUE(amount->getSnap());
    Arbel::ParameterProperty& p = f.p[31];
    p.setValue(-0.4f);
    f.frame.editor.edits.clear();

    CPoint at(220, 170);
    EXPECT_EQ(f.frame.onMouseDown(at, L), Tenro::kMouseEventHandled);
    EXPECT_EQ(f.dist->capturedDial(), amount);
    for (double up : {40.0, 60.0, 80.0}) { // stuck at 0 for 40 pixels of travel
        CPoint m(220, 170 - up);
        f.frame.onMouseMoved(m, L);
        EXPECT_NEAR(p.getValue(), 0.0f, 1e-5f) << up;
    }
    CPoint m(220, 70);
    f.frame.onMouseMoved(m, L);
    EXPECT_NEAR(p.getValue(), 0.2f, 1e-5f);
    f.frame.onMouseUp(m, L);
    EXPECT_EQ(f.dist->capturedDial(), nullptr);
    EXPECT_EQ(f.frame.editor.edits, (std::vector<long>{31, -31 - 1000}));

    // A click on a switch row toggles it; the closed window passes presses below.
    at = CPoint(200, 108); // "Pre/Post" of the drive
    f.click(at);
    EXPECT_FLOAT_EQ(f.p[28].getValue(), 1.0f);
    f.dist->setPopupState(false);
    f.settle(t);
    f.click(at);
    EXPECT_FLOAT_EQ(f.p[28].getValue(), 1.0f);
}

TEST(SectionWindow, PadlocksFollowTheLinkSwitches)
{
    Face f;
    f.dist->setPopupState(true);
    f.ringMod->setPopupState(true);
    long t = f.settle(10000);
    EXPECT_EQ(f.dist->lockRect(), CRect(182.5, 120.5, 192.5, 132.5));

    // Rate reduction: the padlock over "Rate" while linked, gone at the next frame after.
    f.p[30].setValue(0.0f);
    t = f.settle(t);
    const std::vector<unsigned char> unlocked = f.pixels();
    f.p[30].setValue(1.0f);
    EXPECT_TRUE(f.dist->isRateLocked());
    f.drawAt(t += 20);
    EXPECT_GT(inkIn(unlocked, f.pixels(), 534, f.dist->lockRect()), 20);
    f.p[30].setValue(0.0f);
    f.drawAt(t += 20);
    EXPECT_EQ(inkIn(unlocked, f.pixels(), 534, f.dist->lockRect()), 0);

    // Ring modulator: linked, the frequency dial shows what the effect reports.
    Tenro_MiniDial* freq = f.ringMod->dial(CRingModWin::kFrequency);
    Arbel::ParameterProperty& stored = f.p[37];
    stored.setValue(3000.0f);
    f.p[39].setValue(1.0f);
    EXPECT_TRUE(f.ringMod->isFrequencyLocked());
    EXPECT_EQ(freq->getProperty(), f.ringMod->displayProperty());
    EXPECT_STREQ(f.ringMod->displayProperty()->getParamLongName(), "Freq.");
    f.ringMod->setRingModFreq(5000.0f);
    EXPECT_FLOAT_EQ(f.ringMod->displayProperty()->getValue(), 5000.0f);
    EXPECT_FLOAT_EQ(stored.getValue(), 3000.0f);
    f.p[39].setValue(0.0f);
    EXPECT_EQ(freq->getProperty(), &stored);
    EXPECT_FLOAT_EQ(stored.getValue(), 3000.0f);
    // Unlocked, the reported frequency is only stored.
    f.ringMod->setRingModFreq(7000.0f);
    EXPECT_FLOAT_EQ(f.ringMod->displayProperty()->getValue(), 5000.0f);
    EXPECT_FLOAT_EQ(f.ringMod->getEffectiveFrequency(), 7000.0f);
}

TEST(SectionWindow, EnvelopeHistoryKeepsThePeakOfEachPoint)
{
    Face f;
    CEnvelopeWindow& e = *f.envelope;
    EXPECT_EQ(e.graph(0), CRect(177.5, 73.5, 257.5, 105.5));
    EXPECT_EQ(e.graph(1), CRect(177.5, 120.5, 257.5, 152.5));
    EXPECT_EQ(e.historySize(), 80);
    EXPECT_EQ(e.decimation(), 10);
    const double rowTops[] = {68.5, 82.5, 96.5, 115.5, 129.5, 143.5, 155.5, 169.5};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(e.dial(i)->getViewSize().top, rowTops[i]) << i;
    EXPECT_EQ(e.dial(CEnvelopeWindow::kArea)->getViewSize().left, 170.5);
    EXPECT_EQ(e.zoomDial()->getViewSize().left, 190.5);

    // Ten updates make a point: the highest of them.
    for (int i = 0; i < 9; ++i)
        e.setEnvelopeValues(0.1f * i, 0.05f);
    EXPECT_EQ(e.history(0, 79), 0.0f);
    e.setEnvelopeValues(0.2f, 2.0f);
    EXPECT_FLOAT_EQ(e.history(0, 79), 0.8f);
    EXPECT_FLOAT_EQ(e.history(1, 79), 2.0f);

    // Zoom 1.95 is a point every 2 updates, 1 a point each.
    struct Case { float zoom; int decimation; };
    for (const Case& c : {Case{1.95f, 2}, Case{1.0f, 1}, Case{15.0f, 15}}) {
        e.zoomProperty()->setValue(c.zoom);
        EXPECT_EQ(e.decimation(), c.decimation) << c.zoom;
    }
    e.zoomProperty()->setValue(1.0f);
    e.setEnvelopeValues(0.0f, 0.5f);
    EXPECT_FLOAT_EQ(e.history(0, 78), 0.8f); // shifted by one
    EXPECT_EQ(e.history(0, 79), 0.0f);

    // Drawn, a level of 2 lies on the top edge, 0 on the bottom edge.
    e.setPopupState(true);
    f.settle(10000);
    EXPECT_EQ(e.outlinePoint(1, 78).y, e.graph(1).top);
    EXPECT_EQ(e.outlinePoint(0, 79).y, e.graph(0).bottom);
    EXPECT_EQ(e.outlinePoint(1, 79).y, e.graph(1).bottom - 0.5 * 32);

    // After reset both graphs are flat and the next point takes a full count.
    e.zoomProperty()->setValue(3.0f);
    e.setEnvelopeValues(0.3f, 0.3f);
    e.reset();
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(e.history(0, i) + e.history(1, i), 0.0f) << i;
    e.setEnvelopeValues(0.4f, 0.4f);
    e.setEnvelopeValues(0.4f, 0.4f);
    EXPECT_EQ(e.history(0, 79), 0.0f);
    e.setEnvelopeValues(0.4f, 0.4f);
    EXPECT_FLOAT_EQ(e.history(0, 79), 0.4f);
}

TEST(SectionWindow, LFOShapePictureAndRateDial)
{
    Face f;
    CLFOWindow& w = *f.lfo;
    EXPECT_EQ(w.shapeGraph(), CRect(396.5, 73.5, 471.5, 105.5));
    EXPECT_EQ(w.dial(CLFOWindow::kShift)->getViewSize(), CRect(395.5, 115.5, 470.5, 127.5));
    EXPECT_EQ(w.dial(CLFOWindow::kBPM)->getViewSize(), CRect(395.5, 129.5, 470.5, 141.5));
    EXPECT_EQ(w.dial(CLFOWindow::kBPM)->getRange(), 400.0f);
    EXPECT_EQ(w.dial(CLFOWindow::kBPM)->getNumSteps(), 171);
    EXPECT_EQ(w.dial(CLFOWindow::kShape)->getNumSteps(), 4);
    EXPECT_TRUE(w.dial(CLFOWindow::kLPStrength)->getSnap());

    // Sync on (the default): 24 positions over 600 pixels; off: continuous over 400.
    Tenro_MiniDial* rate = w.dial(CLFOWindow::kRate);
    EXPECT_TRUE(rate->getUseSteps());
    EXPECT_EQ(rate->getNumSteps(), 23);
    EXPECT_EQ(rate->getRange(), 600.0f);
    f.p[22].setValue(0.0f);
    EXPECT_FALSE(rate->getUseSteps());
    EXPECT_EQ(rate->getRange(), 400.0f);

    // The picture is drawn once per change of Shape or Shift.
    w.setPopupState(true);
    long t = f.settle(10000);
    EXPECT_FALSE(w.isShapeStale());
    const std::vector<CPoint> sine = w.shapePoints();
    ASSERT_EQ(sine.size(), 75u);
    f.p[26].setValue(0.25f);
    EXPECT_TRUE(w.isShapeStale());
    t = f.settle(t);
    const std::vector<CPoint> shifted = w.shapePoints();
    for (size_t i = 0; i + 19 < 75; ++i) // a quarter of 75 samples later
        EXPECT_NEAR(shifted[i].y, sine[i + 19].y, 1.5) << i;
    EXPECT_NE(shifted[0].y, sine[0].y);
    for (const CPoint& q : shifted)
        EXPECT_TRUE(q.y >= 0.0 && q.y <= 32.0);

    // Shape 2.95 draws shape 3 (double sine): two cycles in the width.
    f.p[26].setValue(0.0f);
    f.p[21].setValue(2.95f);
    f.settle(t);
    const std::vector<CPoint> dbl = w.shapePoints();
    int crossings = 0;
    for (size_t i = 1; i < dbl.size(); ++i)
        crossings += (dbl[i - 1].y - 16) * (dbl[i].y - 16) < 0;
    int sineCrossings = 0;
    for (size_t i = 1; i < sine.size(); ++i)
        sineCrossings += (sine[i - 1].y - 16) * (sine[i].y - 16) < 0;
    EXPECT_GT(crossings, sineCrossings);
}

TEST(SectionWindow, LimiterMeterShowsTheGainReduction)
{
    Face f;
    CLimiterWindow& w = *f.limiter;
    EXPECT_EQ(w.meterRect(), CRect(273.5, 157.5, 388.5, 169.5));
    EXPECT_EQ(w.dial(CLimiterWindow::kGlobal)->getViewSize().top, 177.5);

    struct Case { float gain; float length; };
    for (const Case& c : {Case{1.0f, 0.0f}, Case{0.5f, 25.09f}, Case{0.01f, 100.0f}, Case{0.0f, 100.0f}}) {
        CLimiterWindow::CInfo info;
        info.size = CRect(268, 111, 410, 206);
        info.tabRect = CRect(268, 194, 490, 206);
        CLimiterWindow meter(&info);
        meter.setGR(c.gain);
        EXPECT_NEAR(meter.barLength(), c.length, 0.05f) << c.gain;
    }

    // A drop shows at once; the way back covers 1 % of the distance per update.
    w.setGR(0.5f);
    int updates = 0;
    while (w.meterGain() < 0.75f && updates < 1000) {
        w.setGR(1.0f);
        ++updates;
    }
    EXPECT_NEAR(updates, 69, 1);

    // Drawn: the bar grows from the 0 dB end.
    w.setPopupState(true);
    long t = f.settle(10000);
    w.setGR(1.0f);
    for (int i = 0; i < 2000; ++i)
        w.setGR(1.0f);
    f.drawAt(t += 20);
    const std::vector<unsigned char> none = f.pixels();
    w.setGR(0.5f);
    f.drawAt(t += 20);
    const std::vector<unsigned char> half = f.pixels();
    const CRect bar(w.meterRect().left + 2, w.meterRect().top + 2, w.meterRect().left + 102, w.meterRect().top + 7);
    EXPECT_GT(inkIn(none, half, 534, CRect(bar.right - 24, bar.top + 2, bar.right - 1, bar.bottom - 1)), 20);
    EXPECT_EQ(inkIn(none, half, 534, CRect(bar.left + 1, bar.top + 2, bar.right - 30, bar.bottom - 1)), 0);
}
