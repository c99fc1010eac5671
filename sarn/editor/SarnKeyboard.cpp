#include "sarn/editor/SarnKeyboard.h"

#include "sarn/editor/SarnEditorActions.h"
#include "sarn/plugin/VstSynth.h"

namespace {

constexpr int kOctaves = 5;
constexpr int kOctaveWidth = 133;
constexpr int kKeyHeight = 104;
constexpr int kWhiteKeys[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kBlackKeys[6] = {1, 3, -1, 6, 8, 10}; // column 2 holds no key
constexpr int kKeyboardRow = 347;

// The velocity of a click at y on a black (divisor 68) or white (102) key, 0 above the keys.
int keyVelocity(int y, int divisor, int yShift)
{
    const int q = 127 * (y - yShift) - 63627;
    if (q < -(divisor - 1))
        return 0;
    const int v = q / divisor;
    return v > 127 ? 127 : v;
}

// One vertical strip of an octave: where it starts, its width, its picture and the keys that
// choose its source column.
struct Strip {
    int start, width, picture, first, second;
};
// first only: 0 up, width held. first white, second black: pattern A; first black, second
// white: pattern B.
constexpr Strip kStrips[14] = {
    {0, 11, 126, 0, -1},  {11, 8, 127, 0, 1},   {19, 11, 126, 1, 2},  {30, 8, 127, 2, 3},
    {38, 11, 126, 3, 4},  {49, 8, 127, 4, -1},  {57, 11, 126, 5, -1}, {68, 8, 127, 5, 6},
    {76, 11, 126, 6, 7},  {87, 8, 127, 7, 8},   {95, 11, 126, 8, 9},  {106, 8, 127, 9, 10},
    {114, 11, 126, 10, 11}, {125, 8, 127, 11, -1},
};

int stripSource(const Strip& s, bool first, bool second)
{
    if (s.second < 0)
        return first ? s.width : 0;
    if (s.picture == 127) // white then black
        return first ? (second ? 40 : 32) : (second ? 24 : 16);
    return first ? (second ? 55 : 33) : (second ? 44 : 22); // black then white
}

} // namespace

CKeyboardCtrl::CKeyboardCtrl(const CRect& size, SarnEditorActions* editor, long tag)
    : CKnob(size, editor, tag, nullptr, nullptr), editor(editor)
{
}

int CKeyboardCtrl::getHoverKey(const CPoint& where)
{
    // The key geometry belongs to a keyboard at (147, 504); another place moves it along.
    const int dx = static_cast<int>(size.left) - 147;
    const int dy = static_cast<int>(size.top) - 504;
    const int x = static_cast<int>(where.h) - dx;
    const int y = static_cast<int>(where.v) - dy;
    for (int o = 0; o < kOctaves; ++o) {
        const int X = 146 + kOctaveWidth * o;
        for (int j = 0; j < 6; ++j)
            if (x >= X + 13 + 19 * j && x < X + 23 + 19 * j && y < 569) {
                m_nVelocity = keyVelocity(y, 68, 0);
                if (kBlackKeys[j] >= 0)
                    return 12 * o + kBlackKeys[j];
            }
        for (int w = 0; w < 7; ++w)
            if (x >= X + 19 * w && x < X + 19 * w + 19) {
                m_nVelocity = keyVelocity(y, 102, 0);
                return 12 * o + kWhiteKeys[w];
            }
    }
    return SarnEditorActions::kNumKeys - 1;
}

CMouseEventResult CKeyboardCtrl::onMouseDown(CPoint& where, const long&)
{
    m_nPressedKey = getHoverKey(where);
    if (m_nPressedKey >= 0 && m_nPressedKey < SarnEditorActions::kNumKeys && editor)
        editor->KeyAttack(m_nPressedKey, m_nVelocity);
    return kMouseEventHandled;
}

CMouseEventResult CKeyboardCtrl::onMouseUp(CPoint&, const long&)
{
    if (m_nPressedKey >= 0 && m_nPressedKey < SarnEditorActions::kNumKeys && editor)
        editor->KeyRelease(m_nPressedKey);
    m_nPressedKey = -1;
    return kMouseEventHandled;
}

CMouseEventResult CKeyboardCtrl::onMouseMoved(CPoint&, const long&) { return kMouseEventHandled; }

void CKeyboardCtrl::draw(CDrawContext* context)
{
    if (editor)
        for (int o = 0; o < kOctaves; ++o) {
            bool show = false;
            for (int k = 12 * o; k < 12 * o + 12; ++k)
                if (editor->keyRedraw(k) || editor->keyHeld(k))
                    show = true;
            if (!show)
                continue;
            for (int k = 12 * o; k < 12 * o + 12; ++k)
                editor->takeKeyRedraw(k);
            octave(context, o);
        }
    setDirty(false);
}

void CKeyboardCtrl::update(CDrawContext* context) { draw(context); }

void CKeyboardCtrl::octave(CDrawContext* context, int o)
{
    CBitmap* pictures[2] = {editor->picture(126), editor->picture(127)};
    for (const Strip& s : kStrips) {
        CBitmap* pic = pictures[s.picture == 126 ? 0 : 1];
        if (!pic)
            continue;
        const bool first = editor->keyHeld(12 * o + s.first);
        const bool second = s.second >= 0 && editor->keyHeld(12 * o + s.second);
        const CCoord left = size.left + kOctaveWidth * o + s.start;
        CRect r(left, size.top, left + s.width, size.top + kKeyHeight);
        pic->draw(context, r, CPoint(stripSource(s, first, second), 0));
    }
}

// ---- the editor's side ----

void SarnEditorActions::KeyAttack(int key, int velocity)
{
    if (key < 0 || key >= kNumKeys)
        return;
    m_held[key].store(true, std::memory_order_relaxed);
    m_redraw[key].store(true, std::memory_order_relaxed);
    if (m_plugin)
        m_plugin->AddLiveNote(0x90, key + kFirstKeyNote, 0, velocity);
    if (CControl* k = control(kKeyboardRow))
        k->invalid();
}

void SarnEditorActions::KeyRelease(int key)
{
    if (key < 0 || key >= kNumKeys)
        return;
    m_held[key].store(false, std::memory_order_relaxed);
    m_redraw[key].store(true, std::memory_order_relaxed);
    if (m_plugin)
        m_plugin->AddLiveNote(0x80, key + kFirstKeyNote, 0, 64);
    if (CControl* k = control(kKeyboardRow))
        k->invalid();
}

void SarnEditorActions::PressKeyFromEngine(int note, bool held)
{
    if (!editorFrame() || note < kFirstKeyNote || note >= kFirstKeyNote + kNumKeys)
        return;
    m_held[note - kFirstKeyNote].store(held, std::memory_order_relaxed);
    m_redraw[note - kFirstKeyNote].store(true, std::memory_order_relaxed);
}

void SarnEditorActions::KbUpdate()
{
    if (CControl* k = control(kKeyboardRow))
        k->setDirty(true);
}

bool SarnEditorActions::takeKeyRedraw(int key)
{
    return key >= 0 && key < kNumKeys && m_redraw[key].exchange(false, std::memory_order_relaxed);
}
