/*
 * Paints the editor's section panels straight into an RGBA image and builds the filmstrips for
 * their controls from filled rectangles, blended pixels and text. DrawSectionPanels runs
 * drawSections for part 0 on the caller's background; SectionPictures then copies that finished
 * background, runs drawSections again for part 1 and crops two panels out of the copy, so it has
 * to be called second. Each strip stacks its frames downwards, frame f starting at row f times the
 * frame height. Rectangles are given as left, top, right, bottom, with right and bottom lying one
 * past the last pixel.
 */
#include "PanelArt.h"

#include <cstdio>
#include <string>

namespace pravexart {

namespace {

constexpr Rgb kLabel{196, 204, 216};
// Indexed by part number, 0 for A and 1 for B. The panels and the part switch both read it, so a
// part keeps one colour throughout.
constexpr Rgb kPartAccent[2] = {{255, 170, 60}, {90, 190, 255}};
constexpr Rgb kLcdBack{14, 26, 32};
constexpr Rgb kLcdInk{140, 230, 200};
constexpr Rgb kSlot{8, 9, 12};

// Label sizes: section titles, control names, small marks.
constexpr int kTitlePx = 9, kLabelPx = 8, kSmallPx = 7;

// The side of the common knob (bitmap 10009, drawn with the centre display's pictures).
constexpr int kKnob = 32;

// ---- drawing helpers ----

void centred(Image& img, Text& text, const char* s, int cx, int baseline, int px, Rgb c)
{
    // The same px must go to width and draw, or the measured half width no longer fits the text
    // that is drawn.
    text.draw(img, s, cx - text.width(s, px) / 2, baseline, px, c);
}

void rightAligned(Image& img, Text& text, const char* s, int right, int baseline, int px, Rgb c)
{
    text.draw(img, s, right - text.width(s, px), baseline, px, c);
}

// The horizontal edges span the full width and the vertical ones the full height, so the four
// corner pixels are filled twice. That makes no difference at the default a = 1, but with a lower
// value the corners come out stronger than the edges.
void frameRect(Image& img, int l, int t, int r, int b, Rgb c, double a = 1)
{
    img.fill(l, t, r, t + 1, c, a);
    img.fill(l, b - 1, r, b, c, a);
    img.fill(l, t, l + 1, b, c, a);
    img.fill(r - 1, t, r, b, c, a);
}

// A recessed well around a control: darker inside, a light lower-right edge.
void well(Image& img, int l, int t, int r, int b)
{
    // The three fills are translucent and build on what is already there, so the plate must be
    // painted first. The top row gets both dark layers: 0.75 x 0.5 leaves about 0.38 of its
    // brightness.
    img.fill(l, t, r, b, Rgb{0, 0, 0}, 0.25);
    img.fill(l, t, r, t + 1, Rgb{0, 0, 0}, 0.5);
    img.fill(l, b - 1, r, b, Rgb{255, 255, 255}, 0.12);
}

// The panel base without part 1's title: a bevelled plate.
void plate(Image& img, Text& text, int l, int t, int r, int b) { panel(img, text, l, t, r, b, nullptr); }

// A title strip segment at the top of a panel (x0..x1 in image coordinates).
void titleStrip(Image& img, Text& text, int x0, int x1, int top, const char* title, Rgb accent)
{
    // The strip takes rows top + 1 to top + 12 and the accent line row top + 13, so a panel's own
    // content has to start at top + 14 or lower.
    img.fill(x0, top + 1, x1, top + 13, Rgb{34, 38, 48});
    img.fill(x0, top + 13, x1, top + 14, accent, 0.7);
    text.draw(img, title, x0 + 5, top + 11, kTitlePx, accent);
}

// A vertical fader slot between top and bottom (image coordinates) centred on cx, with ticks.
void faderSlot(Image& img, int cx, int top, int bottom)
{
    img.fill(cx - 2, top, cx + 2, bottom, kSlot);
    img.fill(cx - 2, bottom - 1, cx + 2, bottom, Rgb{255, 255, 255}, 0.15);
    for (int i = 0; i <= 10; ++i) {
        // The - 1 puts the last tick on the slot's last row instead of one below it. For a slot 75
        // rows high the offsets are 74 * i / 10: 0 at the top, 37 in the middle, 74 at the end.
        // Ticks 0, 5 and 10 are the long ones.
        const int y = top + (bottom - top - 1) * i / 10;
        const int len = i % 5 == 0 ? 4 : 2;
        img.fill(cx - 6 - len, y, cx - 6, y + 1, kLabel, 0.5);
    }
}

// Light face left of a menu's rectangle: a menu draws its entry from its own left edge, so the
// face starts this far out to keep the text, and the lone dash of "- " (none), clear of the edge.
constexpr int kMenuMargin = 3;

// A light menu slot under the w x h menu at (menuL, t): menus draw their entry in black over it.
void menuSlot(Image& img, int menuL, int t, int w, int h)
{
    // The left edge moves out and the width grows by the same margin, so the right edge stays at
    // menuL + w. A menu at 76 with width 80 gets a face from 73 to 156.
    const int l = menuL - kMenuMargin;
    w += kMenuMargin;
    img.fill(l, t, l + w, t + h, Rgb{206, 212, 200});
    img.fill(l, t, l + w, t + 1, Rgb{255, 255, 255}, 0.6);
    img.fill(l, t + h - 1, l + w, t + h, Rgb{80, 84, 90});
    // The pop-up mark at the right end.
    for (int row = 0; row < 4; ++row)
        img.fill(l + w - 9 + row, t + 5 + row, l + w - 2 - row, t + 6 + row, Rgb{60, 64, 72});
}

// ---- the section panels in the background ----

void drawHeader(Image& img, Text& text)
{
    // Positions below are offsets from the panel's corner, while plate takes the same corner as
    // plain image coordinates. To move a panel, change both; the same holds for the other draw
    // functions.
    const int ox = 30, oy = 0;
    plate(img, text, 30, 0, 877, 32);
    text.draw(img, "PRAVEX 1", ox + 10, oy + 17, 12, kPartAccent[0]);
    text.draw(img, "DEMO", ox + 10, oy + 28, kSmallPx, kInk);
    well(img, ox + 95, oy + 2, ox + 135, oy + 28);
    text.draw(img, "POLY", ox + 139, oy + 19, kLabelPx, kLabel);
    rightAligned(img, text, "VOICES", ox + 208, oy + 19, kLabelPx, kLabel);
    // The voice counter: black digits on a light strip.
    img.fill(ox + 211, oy + 6, ox + 269, oy + 24, Rgb{40, 44, 40});
    // Inset by one pixel from the dark 58 x 18 rectangle, which leaves a thin frame around a 56 x
    // 16 strip. The digits themselves are not painted here.
    img.fill(ox + 212, oy + 7, ox + 268, oy + 23, Rgb{196, 210, 186});
    img.fill(ox + 212, oy + 7, ox + 268, oy + 8, Rgb{255, 255, 255}, 0.5);
    rightAligned(img, text, "PART", ox + 364, oy + 19, kLabelPx, kLabel);
    const struct {
        int x;
        const char* name;
    } switches[] = {{527, "SOLO"}, {613, "SYNC"}, {730, "LEARN"}, {792, "RESET"}};
    // x is a switch's left edge, and the name is centred 11 pixels further right: SOLO lands at 30
    // + 527 + 11 = 568.
    for (const auto& s : switches)
        centred(img, text, s.name, ox + s.x + 11, oy + 28, kSmallPx, kLabel);
}

void drawOscillators(Image& img, Text& text, int part)
{
    const int ox = 30, oy = 31;
    // The part changes the accent and the letters but no position, so part B's panel can be laid
    // exactly over part A's.
    const Rgb accent = kPartAccent[part];
    const char letter = part ? 'B' : 'A';
    plate(img, text, 30, 31, 877, 139);
    for (int o = 0; o < 2; ++o) {
        // The second oscillator repeats the first one's layout 506 pixels to the right, at 536
        // instead of 30. The envelope fills the gap between them.
        const int x = ox + 506 * o;
        char title[16];
        // The remainder leaves 1 and 2 unchanged and holds the number to one digit, so the title
        // needs 7 bytes with its terminator and fits the buffer.
        std::snprintf(title, sizeof title, "OSC %c%d", letter, (o + 1) % 10);
        titleStrip(img, text, x + 1, x + 340, oy, title, accent);
        const struct {
            int cx;
            const char* name;
        } row[] = {{103, "VOLUME"}, {148, "PHASE"}, {193, "DETUNE"}, {238, "STEREO"}, {283, "PAN"}};
        for (const auto& k : row) {
            // k.cx is the knob's left edge, not its middle. The well runs from one pixel before it
            // to one pixel past the knob's 32, giving a 34 x 34 square with a one-pixel rim; the
            // name is centred 16 pixels in.
            well(img, x + k.cx - 1, oy + 26, x + k.cx + kKnob + 1, oy + 28 + kKnob);
            centred(img, text, k.name, x + k.cx + kKnob / 2, oy + 24, kSmallPx, kLabel);
        }
        rightAligned(img, text, "OCT", x + 45, oy + 39, kSmallPx, kLabel);
        rightAligned(img, text, "SEMI", x + 45, oy + 58, kSmallPx, kLabel);
        rightAligned(img, text, "FINE", x + 35, oy + 90, kSmallPx, kLabel);
        centred(img, text, "INVERT", x + 96, oy + 97, kSmallPx, kLabel);
        centred(img, text, "WAVE", x + 179, oy + 75, kSmallPx, kLabel);
        centred(img, text, "VOICES", x + 245, oy + 73, kSmallPx, kLabel);
        centred(img, text, "RETRIG", x + 313, oy + 97, kSmallPx, kLabel);
    }
    // Dividers on both sides of the envelope.
    for (int dx : {340, 500}) {
        // A dark column with a half-strength light one to its right reads as a groove. It starts
        // at row 18, below the title strips.
        img.fill(ox + dx, oy + 18, ox + dx + 1, oy + 104, Rgb{18, 20, 26});
        img.fill(ox + dx + 1, oy + 18, ox + dx + 2, oy + 104, Rgb{110, 118, 134}, 0.5);
    }
    // The amplitude envelope between the oscillators.
    char title[16];
    std::snprintf(title, sizeof title, "AMP ENV %c", letter);
    titleStrip(img, text, ox + 342, ox + 500, oy, title, accent);
    const char* const adsr[] = {"A", "D", "S", "R"};
    for (int i = 0; i < 4; ++i) {
        // Faders stand 26 pixels apart. The 9 is half the width of the 18-pixel handle made in
        // SectionPictures, so 373 is the left edge of the first handle and the slot runs under its
        // middle: 412, 438, 464, 490.
        const int cx = ox + 373 + 26 * i + 9;
        faderSlot(img, cx, oy + 31, oy + 106);
        centred(img, text, adsr[i], cx, oy + 26, kSmallPx, kLabel);
    }
}

void drawFilter(Image& img, Text& text, int part)
{
    const int ox = 30, oy = 136;
    const Rgb accent = kPartAccent[part];
    // This rectangle is also what SectionPictures cuts out for part B, as 215 x 118 from (30,
    // 136). The two must be changed together.
    plate(img, text, 30, 136, 245, 254);
    titleStrip(img, text, ox + 1, ox + 214, oy, part ? "FILTER B" : "FILTER A", accent);
    well(img, ox + 12, oy + 15, ox + 72, oy + 66);
    centred(img, text, "INPUT", ox + 98, oy + 35, kSmallPx, kLabel);
    centred(img, text, "TYPE", ox + 155, oy + 35, kSmallPx, kLabel);
    centred(img, text, "dB", ox + 196, oy + 46, kSmallPx, kLabel);
    text.draw(img, "24", ox + 183, oy + 73, kSmallPx, kLabel);
    rightAligned(img, text, "12", ox + 210, oy + 73, kSmallPx, kLabel);
    const struct {
        int x;
        const char* name;
    } knobs[] = {{17, "CUTOFF"}, {71, "RESO"}, {133, "DRIVE"}};
    for (const auto& k : knobs) {
        // x is again the knob's left edge, with a one-pixel rim around the knob. Here the names go
        // below the wells rather than above them.
        well(img, ox + k.x - 1, oy + 68, ox + k.x + kKnob + 1, oy + 70 + kKnob);
        centred(img, text, k.name, ox + k.x + kKnob / 2, oy + 112, kSmallPx, kLabel);
    }
}

void drawMixer(Image& img, Text& text)
{
    const int ox = 655, oy = 135;
    plate(img, text, 655, 135, 877, 269);
    // The mixer looks the same for both parts, so its title takes the neutral ink instead of a
    // part's accent.
    titleStrip(img, text, ox + 1, ox + 221, oy, "MIXER", kInk);
    const struct {
        int x;
        const char* name;
    } faders[] = {{25, "MIX A"}, {53, "MIX B"}, {109, "MAIN"}};
    for (const auto& f : faders) {
        faderSlot(img, ox + f.x + 9, oy + 45, oy + 120);
        centred(img, text, f.name, ox + f.x + 9, oy + 131, kSmallPx, kLabel);
    }
    const struct {
        int x;
        const char* name;
    } meters[] = {{149, "L"}, {188, "R"}};
    for (const auto& m : meters) {
        // The well is 20 x 104, two pixels larger on each side than the 16 x 100 meter picture,
        // whose place is therefore (m.x, 21) within the panel.
        well(img, ox + m.x - 2, oy + 19, ox + m.x + 18, oy + 123);
        centred(img, text, m.name, ox + m.x + 8, oy + 131, kSmallPx, kLabel);
    }
}

void drawModulation(Image& img, Text& text)
{
    const int ox = 30, oy = 353;
    plate(img, text, 30, 353, 877, 505);
    const struct {
        int x0, x1;
        const char* title;
    } sections[] = {{1, 144, "MOD ENV 1"}, {145, 287, "MOD ENV 2"}, {288, 430, "LFO 1"},
                    {431, 574, "LFO 2"},   {575, 716, "MISC 1"},    {717, 846, "MISC 2"}};
    for (const auto& s : sections) {
        titleStrip(img, text, ox + s.x0, ox + s.x1, oy, s.title, kInk);
        // The first section begins at the panel's own edge and has no neighbour to be divided
        // from. For the others the groove takes the columns x0 - 1 and x0, for example 144 and 145
        // before MOD ENV 2.
        if (s.x0 > 1) {
            img.fill(ox + s.x0 - 1, oy + 16, ox + s.x0, oy + 148, Rgb{18, 20, 26});
            img.fill(ox + s.x0, oy + 16, ox + s.x0 + 1, oy + 148, Rgb{110, 118, 134}, 0.5);
        }
    }
    const struct {
        int x;
        const char* name;
    } faders[] = {{24, "A"}, {50, "D"}, {76, "S"}, {102, "R"}, {168, "A"}, {246, "R"}};
    for (const auto& f : faders) {
        faderSlot(img, ox + f.x + 9, oy + 32, oy + 100);
        centred(img, text, f.name, ox + f.x + 9, oy + 27, kSmallPx, kLabel);
    }
    // The LFOs: wave display, free switch and their knobs.
    for (int l = 0; l < 2; ++l) {
        // The second LFO is not a plain shift of the first: its wave display sits 141 pixels
        // further right and its switch 140, so the positions are listed as pairs.
        const int waveX = l ? 459 : 318, freeX = l ? 529 : 389;
        centred(img, text, "WAVE", ox + waveX + 32, oy + 46, kSmallPx, kLabel);
        centred(img, text, "FREE", ox + freeX + 11, oy + 38, kSmallPx, kLabel);
    }
    const struct {
        int x;
        const char* name;
    } knobs[] = {{294, "RATE"}, {338, "GAIN"}, {382, "OFFSET"}, {437, "RATE"}, {525, "OFFSET"}};
    for (const auto& k : knobs) {
        well(img, ox + k.x - 1, oy + 50, ox + k.x + kKnob + 1, oy + 52 + kKnob);
        centred(img, text, k.name, ox + k.x + kKnob / 2, oy + 92, kSmallPx, kLabel);
    }
    // The matrix: a light slot under every menu (destinations, then the Misc sources).
    const int destinations[][2] = {{46, 106},  {46, 131},  {187, 106}, {187, 131}, {328, 106}, {328, 131},
                                   {469, 106}, {469, 131}, {610, 39},  {610, 64},  {610, 106}, {610, 131},
                                   {752, 39},  {752, 64},  {752, 106}, {752, 131}};
    // The table holds the menus' own corners; menuSlot adds the margin on the left, so it must not
    // be included here.
    for (const auto& d : destinations)
        menuSlot(img, ox + d[0], oy + d[1], 80, 14);
    const struct {
        int x, y;
        const char* name;
    } sources[] = {{617, 19, "SRC 1A"}, {617, 86, "SRC 1B"}, {759, 19, "SRC 2A"}, {759, 86, "SRC 2B"}};
    for (const auto& s : sources) {
        menuSlot(img, ox + s.x, oy + s.y, 80, 14);
        // The name ends 3 pixels before the slot's light face, which itself starts kMenuMargin
        // left of the menu. For SRC 1A the menu is at 647, the face at 644 and the text ends at
        // 641.
        rightAligned(img, text, s.name, ox + s.x - kMenuMargin - 3, oy + s.y + 11, kSmallPx, kLabel);
    }
}

void drawWheels(Image& img, Text& text)
{
    const int ox = 30, oy = 503;
    plate(img, text, 30, 503, 130, 586);
    text.draw(img, "BEND", ox + 4, oy + 14, kSmallPx, kLabel);
    centred(img, text, "RANGE", ox + 19, oy + 37, kSmallPx, kLabel);
    // Both wells are 28 x 74, leaving two pixels around the 24 x 70 wheel picture. Their middles,
    // 54 and 83, are where the names below are centred.
    well(img, ox + 40, oy + 3, ox + 68, oy + 77);
    well(img, ox + 69, oy + 3, ox + 97, oy + 77);
    centred(img, text, "PB", ox + 54, oy + 82, kSmallPx, kLabel);
    centred(img, text, "MOD", ox + 83, oy + 82, kSmallPx, kLabel);
}

void drawPorta(Image& img, Text& text)
{
    const int ox = 798, oy = 503;
    plate(img, text, 798, 503, 877, 586);
    rightAligned(img, text, "LEGATO", ox + 43, oy + 11, kSmallPx, kLabel);
    centred(img, text, "TIME", ox + 10 + kKnob / 2, oy + 34, kSmallPx, kLabel);
    centred(img, text, "MODE", ox + 63, oy + 34, kSmallPx, kLabel);
    centred(img, text, "NORMAL", ox + 63, oy + 62, kSmallPx, kLabel);
    centred(img, text, "PORTAMENTO", ox + 40, oy + 82, kSmallPx, kLabel);
}

// The order matters where panels overlap. The oscillator plate reaches down to row 138, while the
// mixer starts at 135 and the filter at 136, so these two must come later to keep their top edges.
// The wheel and portamento panels likewise cover the last two rows of the modulation panel, from
// 503.
void drawSections(Image& img, Text& text, int part)
{
    drawHeader(img, text);
    drawOscillators(img, text, part);
    drawFilter(img, text, part);
    drawMixer(img, text);
    drawModulation(img, text);
    drawWheels(img, text);
    drawPorta(img, text);
}

// Copies row by row, since the rows of a narrower cut are not contiguous in the source. Pixels are
// four bytes, rows follow each other without padding, and the index is widened to size_t before
// multiplying. The rectangle must lie inside the source, because it is not clipped. For the filter
// cut, row 0 starts at byte (136 * 907 + 30) * 4 = 493528.
Image crop(const Image& from, int l, int t, int w, int h)
{
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&img.rgba[size_t(y) * w * 4], &from.rgba[(size_t(t + y) * from.w + l) * 4], size_t(w) * 4);
    return img;
}

// ---- the controls' pictures ----

// A knob of the given size: a dark cap with a pointer, and a value arc from 135 to 405 degrees.
Image knobStrip(int size, int frames)
{
    Image img(size, size * frames, 0);
    const double c = size / 2.0;
    // The radii step inwards: value ring, then a gap of 1.5 pixels, then the cap. The ring is at
    // least 2 pixels thick so that small knobs keep a visible arc. Size 22 gives outer 10.5, inner
    // 8.5 and cap 7.
    const double outer = c - 0.5, inner = outer - std::max(2.0, size / 12.0), cap = inner - 1.5;
    for (int f = 0; f < frames; ++f) {
        // Runs from 0 in the first frame to exactly 1 in the last, so there must be at least two
        // frames. With 63 frames, frame 31 is exactly 0.5.
        const double v = double(f) / (frames - 1);
        // Image rows grow downwards, so angles turn clockwise: 135 degrees points to the lower
        // left, 270 straight up and 405 to the lower right. The middle frame therefore points up.
        const double angle = (135 + 270 * v) * M_PI / 180;
        const int oy = f * size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::sqrt(dx * dx + dy * dy);
                if (d > inner && d < outer) {
                    // atan2 gives -180 to 180. The two steps below shift that to 135 to 495, so
                    // the arc is one unbroken range and a plain comparison finds the lit part. A
                    // pixel at 30 degrees becomes 390 and lies on the arc; one at 60 becomes 420
                    // and falls into the gap at the bottom.
                    double a = std::atan2(dy, dx) * 180 / M_PI;
                    if (a < 0)
                        a += 360;
                    if (a < 135)
                        a += 360;
                    if (a <= 405) {
                        const bool lit = a <= 135 + 270 * v;
                        img.blend(x, oy + y, lit ? kAccent : Rgb{60, 64, 74}, 1);
                    }
                }
                const double capCover = disc(x, y, c, c, cap);
                // Lights the cap from above and slightly from the left. On a 22-pixel knob the
                // factor is about 1.37 at the top of the cap and 0.63 at the bottom, so the red
                // value of 70 goes from 96 to 43.
                const double shade = 1 - (dy + dx * 0.3) / (size * 0.85);
                img.blend(x, oy + y, Rgb{int(70 * shade), int(74 * shade), int(84 * shade)}, capCover);
                const double tip = cap - 2;
                const double dist = segment(x + 0.5, y + 0.5, c + std::cos(angle) * cap * 0.25,
                                            c + std::sin(angle) * cap * 0.25, c + std::cos(angle) * tip,
                                            c + std::sin(angle) * tip);
                // The pointer fades out with distance from its centre line: at size 22 it is full
                // on the line, half at 0.6 pixels and gone at 1.1. Multiplying by capCover keeps
                // it from spilling over the cap's edge.
                img.blend(x, oy + y, Rgb{250, 240, 225}, std::clamp(size / 20.0 - dist, 0.0, 1.0) * capCover);
            }
    }
    return img;
}

// One frame of a value display: a dark screen with a thin frame and drag marks at the right.
void lcdFrame(Image& img, int oy, int w, int h)
{
    img.fill(0, oy, w, oy + h, Rgb{6, 8, 10});
    img.fill(1, oy + 1, w - 1, oy + h - 1, kLcdBack);
    img.fill(1, oy + h - 2, w - 1, oy + h - 1, Rgb{60, 110, 100}, 0.35);
    // The marks are two small triangles, 1, 3 and 5 pixels wide from tip to base, pointing up and
    // down with row my free between them. They take columns w - 8 to w - 4, which is why the
    // strips below keep 9 pixels clear for them.
    const int mx = w - 6, my = oy + h / 2;
    for (int i = 0; i < 3; ++i) {
        img.fill(mx - i, my - 3 + i, mx + i + 1, my - 2 + i, kLcdInk, 0.45);
        img.fill(mx - i, my + 3 - i, mx + i + 1, my + 4 - i, kLcdInk, 0.45);
    }
}

// A value display with one frame per text, the text centred left of the drag marks.
Image lcdStrip(Text& text, int w, int h, const std::vector<std::string>& texts, int px)
{
    // The number of texts sets the strip's height, and a text's position in the list is its frame
    // number.
    Image img(w, h * static_cast<int>(texts.size()));
    for (size_t f = 0; f < texts.size(); ++f) {
        const int oy = static_cast<int>(f) * h;
        lcdFrame(img, oy, w, h);
        // Takes capitals as about 7/10 of px high and centres that height in the frame. With h =
        // 18 and px = 9 the letters count as 6 rows and the baseline is at row 12.
        const int baseline = oy + (h + px * 7 / 10) / 2;
        centred(img, text, texts[f].c_str(), (w - 9) / 2 + 1, baseline, px, kLcdInk);
    }
    return img;
}

std::vector<std::string> numbers(int first, int count, bool sign)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        char s[8];
        // The plus sign goes to positive values alone, so numbers(-7, 15, true) runs from "-7"
        // through "0" to "+7". The buffer holds 7 characters and snprintf cuts anything longer.
        std::snprintf(s, sizeof s, sign && first + i > 0 ? "+%d" : "%d", first + i);
        out.push_back(s);
    }
    return out;
}

// The wave of a display: a small curve of the shape, drawn in the left part of the frame.
double waveAt(const std::string& name, double t)
{
    // Keeps the fraction of t, so the curve repeats and t = 1 gives the same value as t = 0.
    // Results stay within -1 to 1, which lets the caller scale them by its amplitude.
    const double s = t - std::floor(t);
    if (name == "Sine")
        return std::sin(2 * M_PI * s);
    if (name == "Saw")
        return 1 - 2 * s;
    if (name == "Ramp")
        return 2 * s - 1;
    if (name == "Triangle")
        return s < 0.5 ? 4 * s - 1 : 3 - 4 * s;
    if (name == "Pulse")
        return s < 0.5 ? 1 : -1;
    if (name == "HPulse")
        return s < 0.25 ? 1 : -1;
    if (name == "QPulse")
        return s < 0.125 ? 1 : -1;
    // Climbs from 0 to 1 in the first quarter, then falls in a straight line: 8/3 * 0.75 = 2 takes
    // it down to -1 at the end of the period.
    if (name == "TriSaw")
        return s < 0.25 ? 4 * s : 1 - 8.0 / 3 * (s - 0.25);
    // Four flat steps, with values of about 0, 0.78, -0.78 and 0.02.
    if (name == "SmpHold")
        return std::sin(std::floor(s * 4) * 2.1) * 0.9;
    if (name == "Lorenz")
        return std::sin(2 * M_PI * s * 1.7) * std::cos(2 * M_PI * s * 0.6);
    // Noise and Random: a fixed jagged line.
    const int i = static_cast<int>(s * 12);
    // The remainder is 0 to 12, so the result spans -1 to 1, and with no random source the picture
    // is the same on every run. A name that matches none of the above also ends up here, without
    // an error.
    return ((i * 7919) % 13) / 6.0 - 1;
}

Image waveStrip(Text& text, int w, int h, const std::vector<std::string>& names)
{
    Image img(w, h * static_cast<int>(names.size()));
    const int iconW = 16;
    for (size_t f = 0; f < names.size(); ++f) {
        const int oy = static_cast<int>(f) * h;
        lcdFrame(img, oy, w, h);
        // The amplitude leaves 4 rows free above and below. A 20-row frame has its middle at row
        // 10 and its peaks at rows 4 and 16.
        const double mid = oy + h / 2.0, amp = h / 2.0 - 4;
        double py = mid - amp * waveAt(names[f], 0);
        for (int x = 0; x < iconW; ++x) {
            const double y = mid - amp * waveAt(names[f], (x + 1) / double(iconW));
            // Fills the column from the previous height to the new one, so a jump becomes a
            // vertical line instead of a gap. In a 20-row Pulse, column x = 7 reaches s = 0.5 and
            // is filled from row 4 to 16. The + 1 below keeps flat stretches one pixel high.
            const int y0 = static_cast<int>(std::min(py, y)), y1 = static_cast<int>(std::max(py, y));
            img.fill(4 + x, y0, 5 + x, y1 + 1, kLcdInk, 0.9);
            py = y;
        }
        // The name gets what is left between the curve and the drag marks: 64 - 9 - 22 = 33
        // pixels, centred at 38.
        const int textW = w - 9 - (iconW + 6);
        const int baseline = oy + (h + 5) / 2;
        centred(img, text, names[f].c_str(), iconW + 6 + textW / 2, baseline, 7, kLcdInk);
    }
    return img;
}

// A push button: grey when off, its face lit when on.
Image lampButton(int w, int h, Rgb lamp)
{
    Image img(w, h * 2);
    for (int f = 0; f < 2; ++f) {
        const int oy = f * h;
        img.fill(0, oy, w, oy + h, Rgb{16, 18, 22});
        // Frame 0 is off and frame 1 on. The highlight and shadow after this are translucent, so
        // they must follow the face colour.
        img.fill(1, oy + 1, w - 1, oy + h - 1, f ? lamp : Rgb{72, 76, 88});
        img.fill(1, oy + 1, w - 1, oy + 2, Rgb{255, 255, 255}, 0.3);
        img.fill(1, oy + h - 2, w - 1, oy + h - 1, Rgb{0, 0, 0}, 0.3);
    }
    return img;
}

// A small lever: left and unlit for 0, right and lit for 1.
Image lever(int w, int h)
{
    Image img(w, h * 2);
    for (int f = 0; f < 2; ++f) {
        const int oy = f * h;
        img.fill(0, oy, w, oy + h, Rgb{6, 8, 10});
        img.fill(1, oy + 1, w - 1, oy + h - 1, Rgb{30, 34, 42});
        // Both positions stay inside the one-pixel border. At width 26 the 13-pixel grip covers 1
        // to 13 when off and 12 to 24 when on.
        const int kx = f ? w - 1 - w / 2 : 1;
        img.fill(kx, oy + 1, kx + w / 2, oy + h - 1, f ? kAccent : Rgb{150, 156, 168});
        img.fill(kx, oy + 1, kx + w / 2, oy + 2, Rgb{255, 255, 255}, 0.4);
        img.fill(kx + w / 4, oy + 3, kx + w / 4 + 1, oy + h - 3, Rgb{0, 0, 0}, 0.4);
    }
    return img;
}

// The part select: two halves, the chosen part lit in its colour.
Image partSwitch(Text& text, int w, int h)
{
    Image img(w, h * 2);
    for (int f = 0; f < 2; ++f) {
        const int oy = f * h;
        img.fill(0, oy, w, oy + h, Rgb{6, 8, 10});
        for (int half = 0; half < 2; ++half) {
            // The halves leave a dark column between them: at width 44 the left one fills columns
            // 1 to 21 and the right one 23 to 42, with 22 as the divider.
            const int l = 1 + half * (w / 2), r = half ? w - 1 : w / 2;
            // The frame number equals the chosen part, so frame 0 lights A and frame 1 lights B.
            const bool lit = half == f;
            img.fill(l, oy + 1, r, oy + h - 1, lit ? kPartAccent[half] : Rgb{52, 56, 66});
            img.fill(l, oy + 1, r, oy + 2, Rgb{255, 255, 255}, 0.3);
            centred(img, text, half ? "B" : "A", (l + r) / 2, oy + h / 2 + 5, 13,
                    lit ? Rgb{20, 20, 24} : Rgb{150, 156, 168});
        }
    }
    return img;
}

Image faderHandle(int w, int h)
{
    Image img(w, h);
    img.fill(0, 0, w, h, Rgb{16, 18, 22});
    for (int y = 1; y < h - 1; ++y) {
        // Shades downwards from 211 in row 1 to 148 in row 8 of the 10-row handle. The value drops
        // below zero from row 25 on, so a much taller handle needs a gentler slope.
        const int g = 220 - 9 * y;
        img.fill(1, y, w - 1, y + 1, Rgb{g, g + 4, g + 12});
    }
    img.fill(1, h / 2 - 1, w - 1, h / 2 + 1, kAccent);
    return img;
}

// A level meter: ten segments, frame k lights the lowest k.
Image meterStrip(int w, int h, int frames)
{
    Image img(w, h * frames);
    // One frame is the empty meter, so 11 frames mean 10 segments, and frames must be at least 2.
    // The division drops any remainder, which would stay dark at the top; 100 / 10 fits exactly.
    const int segments = frames - 1, pitch = h / segments;
    for (int f = 0; f < frames; ++f) {
        const int oy = f * h;
        img.fill(0, oy, w, oy + h, Rgb{6, 8, 10});
        for (int s = 0; s < segments; ++s) {
            // Segments count upwards from the bottom. Segment 0 covers rows 91 to 98 of a 100-row
            // frame and segment 9 rows 1 to 8, with two dark rows between neighbours.
            const int bottom = oy + h - 1 - s * pitch, top = bottom - pitch + 2;
            // With ten segments the top one is red, the two below it yellow and the other seven
            // green. Unlit segments keep their colour at 0.14, so the scale shows even in frame 0.
            const Rgb on = s >= segments - 1 ? Rgb{255, 70, 50} : s >= segments - 3 ? Rgb{250, 210, 60}
                                                                                   : Rgb{90, 230, 120};
            const bool lit = s < f;
            img.fill(2, top, w - 2, bottom, on, lit ? 1.0 : 0.14);
        }
    }
    return img;
}

// A wheel seen edge-on: ridges that roll with the value and a white mark that climbs with it.
Image wheelStrip(int w, int h, int frames)
{
    Image img(w, h * frames);
    for (int f = 0; f < frames; ++f) {
        const double v = double(f) / (frames - 1);
        const int oy = f * h;
        img.fill(0, oy, w, oy + h, Rgb{6, 8, 10});
        for (int y = 1; y < h - 1; ++y) {
            // The curvature: rows near the ends are darker and closer together.
            const double a = (y - h / 2.0) / (h / 2.0);
            const double shade = 1 - 0.75 * a * a;
            // asin turns the row into an angle on the wheel, which crowds the ridges towards the
            // ends. Over the full range the phase moves by 12 whole ridges, about 0.19 per frame
            // with 63 frames, and a growing v rolls them upwards, the same way as the mark.
            const double phase = std::asin(std::clamp(a, -1.0, 1.0)) * 6 + v * 12;
            // fmod keeps the sign of its argument and the phase can go down to about -9.4. Adding
            // 100, a whole number of ridges, makes it positive without shifting the pattern.
            const bool ridge = std::fmod(phase + 100, 1.0) < 0.3;
            const int g = static_cast<int>((ridge ? 40 : 70) * shade) + 8;
            img.fill(2, oy + y, w - 2, oy + y + 1, Rgb{g, g + 2, g + 6});
        }
        // The mark is two rows high and stays clear of the frame. At height 70 it goes from row 65
        // at v = 0 to row 3 at v = 1, about one row per frame.
        const int markY = oy + 3 + static_cast<int>((1 - v) * (h - 8));
        img.fill(2, markY, w - 2, markY + 2, Rgb{250, 240, 225});
    }
    return img;
}

// Copy (arrow up) and paste (arrow down) arrows; the pressed frame is lit.
Image arrow(int w, int h, bool up)
{
    Image img(w, h * 2, 0);
    for (int f = 0; f < 2; ++f) {
        const int oy = f * h;
        img.fill(0, oy, w, oy + h, Rgb{20, 22, 28});
        const Rgb c = f ? Rgb{255, 230, 180} : kAccent;
        const int cx = w / 2;
        for (int row = 0; row < 4; ++row) {
            // The head is built from its tip, 2, 4, 6 and 8 pixels wide; for a down arrow the rows
            // are counted from the bottom. The stem then takes the rows the head leaves: with h =
            // 10, rows 5 to 8 going up and 1 to 4 going down.
            const int y = up ? oy + 1 + row : oy + h - 2 - row;
            img.fill(cx - row - 1, y, cx + row + 1, y + 1, c);
        }
        const int y0 = up ? oy + 5 : oy + 1, y1 = up ? oy + h - 1 : oy + h - 5;
        img.fill(cx - 1, y0, cx + 1, y1, c);
    }
    return img;
}

// The routing of a filter's input: the two parts' oscillators and the filter, with the wires
// that carry sound lit. Frames: own part only, both parts, none.
Image routingStrip(Text& text, int part, int w, int h)
{
    Image img(w, h * 3);
    const char own = part ? 'B' : 'A', other = part ? 'A' : 'B';
    for (int f = 0; f < 3; ++f) {
        const int oy = f * h;
        img.fill(0, oy, w, oy + h, Rgb{6, 8, 10});
        img.fill(1, oy + 1, w - 1, oy + h - 1, kLcdBack);
        const Rgb dim{50, 70, 72};
        // The frame order must match the texts of pictures 10015 and 10017: own part, both, none.
        // Own sound is on in the first two frames and the other part's in the middle one.
        const bool ownOn = f < 2, otherOn = f == 1;
        const int boxW = 14, boxH = 12;
        const int ownY = oy + 6, otherY = oy + h - 6 - boxH;
        const int fx = w - 4 - 18, fy = oy + h / 2 - 8;
        auto box = [&](int l, int t, int bw, int bh, bool on, const char* s) {
            frameRect(img, l, t, l + bw, t + bh, on ? kLcdInk : dim);
            centred(img, text, s, l + bw / 2, t + bh / 2 + 3, 8, on ? kLcdInk : dim);
        };
        const char ownText[2] = {own, 0}, otherText[2] = {other, 0};
        box(4, ownY, boxW, boxH, ownOn, ownText);
        box(4, otherY, boxW, boxH, otherOn, otherText);
        // The filter box follows ownOn because both frames with any input include the own part.
        // With no input it is dimmed and shows a dash.
        box(fx, fy, 18, 16, ownOn, f == 2 ? "-" : "F");
        // Wires: from each source's right edge to the filter's left edge.
        auto wire = [&](int y0, bool on) {
            const int x0 = 4 + boxW, x1 = fx;
            const int y1 = fy + 8;
            for (int x = x0; x < x1; ++x) {
                const double t = double(x - x0) / (x1 - x0);
                // t * t * (3 - 2 * t) is level at both ends, so the wire leaves the box and meets
                // the filter horizontally. In the 56 x 48 picture the own wire goes from row 12 to
                // 24 and passes row 18 halfway, at x = 26.
                const int y = static_cast<int>(y0 + (y1 - y0) * t * t * (3 - 2 * t));
                img.fill(x, y, x + 1, y + 1, on ? kAccent : dim);
            }
        };
        wire(ownY + boxH / 2, ownOn);
        wire(otherY + boxH / 2, otherOn);
    }
    return img;
}

}  // namespace

void DrawSectionPanels(Image& background, Text& text) { drawSections(background, text, 0); }

std::vector<Picture> SectionPictures(Text& text, const Image& background)
{
    // Works on a copy, because the caller still writes the background itself as picture 10001 with
    // part A's art.
    Image partB = background;
    drawSections(partB, text, 1);
    std::vector<Picture> out;
    // The number becomes the file name in main. A strip's frame count is fixed here, and knobs and
    // wheels use 63 frames so that one of them is the exact middle.
    out.push_back({10002, knobStrip(22, 63)});
    out.push_back({10004, faderHandle(18, 10)});
    out.push_back({10005, lcdStrip(text, 40, 18, numbers(-7, 15, true), 9)});
    out.push_back({10006, lcdStrip(text, 40, 18, numbers(-3, 7, true), 9)});
    out.push_back({10007, lampButton(22, 14, Rgb{110, 230, 140})});
    // The order of the names is the frame order, and the spelling also picks the curve in waveAt,
    // so a name cannot be reworded here alone.
    out.push_back({10008, waveStrip(text, 64, 20,
                                    {"Sine", "Saw", "Triangle", "Pulse", "HPulse", "QPulse", "TriSaw", "Noise"})});
    out.push_back({10010, lcdStrip(text, 40, 20, numbers(0, 9, false), 10)});
    out.push_back({10011, lcdStrip(text, 36, 22, numbers(0, 17, false), 11)});
    out.push_back({10012, partSwitch(text, 44, 22)});
    out.push_back({10013, lever(26, 14)});
    out.push_back({10014, lcdStrip(text, 52, 18, {"Bypass", "Lowpass", "Bandpass", "Highpass"}, 7)});
    out.push_back({10015, lcdStrip(text, 48, 18, {"A", "A+B", "None"}, 9)});
    out.push_back({10016, routingStrip(text, 0, 56, 48)});
    out.push_back({10017, lcdStrip(text, 48, 18, {"B", "B+A", "None"}, 9)});
    out.push_back({10018, routingStrip(text, 1, 56, 48)});
    // The rectangle is the oscillator plate's: 877 - 30 = 847 wide and 139 - 31 = 108 high. Its
    // last rows include the top edges of the filter and mixer panels painted over it, so the cut
    // has to come after the whole of drawSections.
    out.push_back({10019, crop(partB, 30, 31, 847, 108)});
    out.push_back({10020, crop(partB, 30, 136, 215, 118)});
    out.push_back({10022, meterStrip(16, 100, 11)});
    out.push_back({10047, waveStrip(text, 64, 18,
                                    {"Sine", "Saw", "Ramp", "Triangle", "Pulse", "HPulse", "QPulse", "TriSaw",
                                     "Lorenz", "SmpHold", "Random"})});
    // This list starts at 1, so frame 0 shows "1" and frame 23 shows "24".
    out.push_back({10048, lcdStrip(text, 36, 20, numbers(1, 24, false), 10)});
    out.push_back({10049, wheelStrip(24, 70, 63)});
    out.push_back({10058, arrow(12, 10, true)});
    out.push_back({10059, arrow(12, 10, false)});
    return out;
}

}  // namespace pravexart
