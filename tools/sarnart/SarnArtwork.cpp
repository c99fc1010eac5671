// Draws the pictures of SarnWyx's editor and writes them as bmp%05d.png into the folder given.
// The places of the labels come from the editor's layout table, so the panel always matches the
// controls built on it:
//   114 panel 840 x 610 with section titles and labels     112 knob strip, 65 frames of 44 x 45
//   113, 134 knob strips, 63 frames of 35 x 36              116 on/off lamp, 2 frames of 14 x 11
//   117, 118 three- and four-position switches (12 wide)     119 pane switch, 4 frames of 307 x 18
//   120 rocker, 3 frames of 7 x 17                           121 wheel, 91 frames of 22 x 74
//   122, 123 matrix and patch panes 320 x 208                125 keyboard/effect toggle 2 x 124 x 19
//   126, 127 key strips (11 and 8 pixels wide, 104 high)    130 bank switch, 3 frames of 90 x 15
//   131 info button, 2 frames of 333 x 38                    135 keyboard view 839 x 130
//   137 step marker 9 x 10                                   138..143 effect boxes 120/160 x 130
#include <cstdio>
#include <string>
#include <vector>

#include "sarn/engine/Patch.h"
#include "sarn/editor/EditorLayout.h"
#include "tools/artkit/ArtKit.h"

namespace {

using artkit::Font;
using artkit::Image;
using artkit::Rgb;

constexpr Rgb kPanel{38, 42, 50};
constexpr Rgb kPanelTop{56, 62, 74};
constexpr Rgb kBox{30, 33, 40};
constexpr Rgb kBoxEdge{74, 82, 96};
constexpr Rgb kLabel{206, 212, 222};
constexpr Rgb kTitle{236, 170, 74};
// The three LCD colours are shared by panel() and both pane pictures, so the bare display painted
// on the panel has the same ground as the panes laid over it.
constexpr Rgb kLcd{176, 200, 170};
constexpr Rgb kLcdInk{24, 40, 28};
constexpr Rgb kLcdLine{140, 166, 136};
constexpr Rgb kField{18, 20, 24};

// Indexed by control row. Columns 0 to 3 are used as left, top, right and bottom, in pixels of the
// whole frame, so a picture of one part subtracts its own origin first.
const auto& L = sarn::g_config;

// Kind 0 uses the 44 pixel strip and the other kinds the 35 pixel ones. The sides given to
// knobStrip() in main() must agree, because panel() centres the knob labels by this size.
int knobSize(int kind) { return kind == 0 ? 44 : 35; }

// ---- Knob strips ----------------------------------------------------------------------------------

// A strip of frames of one knob turning from 135 degrees through 270 degrees clockwise, on a
// transparent ground. bipolar: the arc lights from the top centre.
Image knobStrip(int side, int frameH, int frames, Rgb cap, Rgb pointer, bool bipolar) {
    // Callers pass a frameH one larger than side, so the disc leaves a spare transparent row at
    // the foot of each frame and neighbouring frames do not touch.
    Image img(side, frameH * frames, Rgb{0, 0, 0}, 0);
    const double c = side / 2.0, ro = side / 2.0 - 0.5;
    for (int f = 0; f < frames; ++f) {
        const int oy = f * frameH;
        // The turn runs from 0 in the first frame to 1 in the last, so at least two frames are
        // needed; one would divide zero by zero. With 65 frames, frame 32 gives 0.5 and points
        // straight up.
        const double v = double(f) / (frames - 1);
        img.disc(c, c, ro, Rgb{16, 18, 22}, oy);
        // The value arc around the cap.
        const double a0 = 135.0, a1 = 135.0 + 270.0 * v, mid = 270.0;
        // Angles grow clockwise because y runs downward: 135 is lower left, 270 the top and 405
        // lower right. Dots one degree apart form the ring. At v = 0.5 a bipolar knob lights just
        // the dot at 270, while a unipolar one lights the left half.
        for (double a = 135.0; a <= 405.0; a += 1.0) {
            const bool lit = bipolar ? (a >= std::min(mid, a1) && a <= std::max(mid, a1)) : a <= a1;
            const double rad = a * M_PI / 180.0;
            const double x = c + std::cos(rad) * (ro - 2.2), y = c + std::sin(rad) * (ro - 2.2);
            img.disc(x, y, 1.3, lit ? pointer : Rgb{52, 58, 68}, oy);
        }
        (void)a0;
        // The lighter disc goes down first and the cap covers it 0.6 pixels lower, which leaves a
        // rim that is thicker at the top. The cap's channels must stay at 225 or below for the
        // added 30 to fit a byte.
        img.disc(c, c, ro - 5.0, Rgb{cap.r + 30, cap.g + 30, cap.b + 30}, oy);
        img.disc(c, c + 0.6, ro - 6.0, cap, oy);
        // The same angle formula as the end of the arc, so pointer and ring agree. The line stops
        // at ro - 6.5, just inside the cap.
        const double rad = (135.0 + 270.0 * v) * M_PI / 180.0;
        img.line(c + std::cos(rad) * 2.0, c + std::sin(rad) * 2.0, c + std::cos(rad) * (ro - 6.5),
                 c + std::sin(rad) * (ro - 6.5), 2.0, Rgb{240, 240, 236}, oy);
    }
    return img;
}

// ---- Buttons and switches -------------------------------------------------------------------------

Image lamp() {
    Image img(14, 22, kBox);
    for (int f = 0; f < 2; ++f) {
        const int oy = f * 11;
        img.box(0, oy, 14, oy + 11, Rgb{12, 12, 14}, Rgb{90, 96, 108});
        // Frame 0 is the dark lamp and frame 1 the lit one, which also gets a small highlight in
        // its upper left corner.
        img.fill(2, oy + 2, 12, oy + 9, f ? Rgb{250, 160, 50} : Rgb{70, 44, 24});
        if (f) img.fill(3, oy + 3, 8, oy + 5, Rgb{255, 220, 150});
    }
    return img;
}

// A lever in a slot, one frame a position; frames of frameH, positions spread over posH.
Image leverSwitch(int positions, int frameH, int posH) {
    Image img(12, frameH * positions, kBox);
    for (int f = 0; f < positions; ++f) {
        const int oy = f * frameH;
        img.box(3, oy + 1, 9, oy + posH - 1, kField, kBoxEdge);
        // Integer division drops the remainder, so the handles may stop short of the slot's end.
        // For 4 positions over 51 pixels the step is 49 / 4 = 12 and the handles start at 1, 13,
        // 25 and 37. lever() repeats this formula to place the names, so change both together.
        const int step = (posH - 2) / positions;
        const int y = oy + 1 + step * f;
        img.fill(0, y, 12, y + step, Rgb{196, 200, 208});
        img.fill(1, y + step / 2 - 1, 11, y + step / 2 + 1, kTitle);
    }
    return img;
}

// Tabs of one switch: one frame a selected tab.
Image tabs(Font& font, int w, int h, const std::vector<std::pair<std::string, int>>& parts, int textPx) {
    // The number of tabs is also the number of frames, since frame f shows tab f selected.
    const int n = static_cast<int>(parts.size());
    Image img(w, h * n, kPanel);
    for (int f = 0; f < n; ++f) {
        const int oy = f * h;
        for (int t = 0; t < n; ++t) {
            // Each part holds its text and its left edge, and a tab ends where the next begins, so
            // the parts must be in ascending order. With edges 0, 40, 138, 248 and width 307, the
            // third tab covers 138 to 248 and the last one 248 to 307.
            const int x0 = parts[t].second, x1 = t + 1 < n ? parts[t + 1].second : w;
            const bool on = t == f;
            img.box(x0, oy, x1, oy + h, on ? Rgb{84, 92, 108} : kBox, on ? kTitle : kBoxEdge);
            font.draw(img, parts[t].first, (x0 + x1) / 2, oy + h / 2 + textPx / 2 - 1, textPx,
                      on ? Rgb{255, 236, 200} : Rgb{150, 156, 166});
        }
    }
    return img;
}

// Frame 0 lights the upper arrow, frame 1 neither and frame 2 the lower one. Each box fills 16 of
// its frame's 17 rows, leaving a line of ground between frames.
Image rocker() {
    Image img(7, 51, kBox);
    for (int f = 0; f < 3; ++f) {
        const int oy = f * 17;
        img.box(0, oy, 7, oy + 16, kField, kBoxEdge);
        const Rgb up = f == 0 ? kTitle : kLabel, down = f == 2 ? kTitle : kLabel;
        for (int r = 0; r < 3; ++r) {
            // Row r is 2r + 1 pixels wide, giving 1, 3 and 5. The upper arrow widens downward from
            // row 3 and the lower one upward from row 12, so they point away from each other.
            img.fill(3 - r, oy + 3 + r, 4 + r, oy + 4 + r, up);
            img.fill(3 - r, oy + 12 - r, 4 + r, oy + 13 - r, down);
        }
    }
    return img;
}

Image wheel() {
    const int frames = 91, fh = 74, w = 22;
    Image img(w, frames * fh, kField);
    for (int f = 0; f < frames; ++f) {
        const int oy = f * fh;
        // Frames run against the value: frame 0 is 1 and frame 90 is 0.
        const double v = 1.0 - f / 90.0;  // frame 0 shows the value 1
        for (int y = 0; y < fh; ++y) {
            // Half a sine wave over the height makes the middle bright and both ends dark, which
            // reads as a cylinder. The grey level g runs from 41 at the edges to 109 in the
            // middle.
            const double shade = std::sin(M_PI * (y + 0.5) / fh);
            const int g = int(40 + 70 * shade);
            for (int x = 2; x < w - 2; ++x) img.set(x, oy + y, Rgb{g, g + 4, g + 10});
        }
        // Ridges that move with the value, and the marker.
        for (int k = -10; k < 20; ++k) {
            const double y = std::fmod(k * 6.0 + (1.0 - v) * 60.0, 80.0) - 3.0;
            // The ridges shift by 60 pixels over the whole strip, two thirds of a pixel a frame,
            // and fmod wraps them at 80. Those outside rows 1 to 72 are skipped, otherwise they
            // would be painted into the neighbouring frames.
            if (y < 1 || y > fh - 2) continue;
            for (int x = 3; x < w - 3; ++x) img.blend(x, oy + int(y), Rgb{20, 22, 26}, 0.6);
        }
        // The marker's top runs from row 4 at value 1 to row 69 at value 0. It is three rows high,
        // so it stays inside the 74 row frame.
        const int my = int(4 + (1.0 - v) * (fh - 9));
        img.fill(3, oy + my, w - 3, oy + my + 3, kTitle);
    }
    return img;
}

// ---- The keyboard ---------------------------------------------------------------------------------

// One pixel of an octave drawn 133 x 104, at octave x within 0..132: which key it shows and how.
Rgb keyPixel(int x, int y, const bool held[12]) {
    // Semitones counted from C. Black key j starts 13 pixels into white key j, and the -1 stands
    // for the gap between E and F, where no black key lies.
    static const int blackOf[6] = {1, 3, -1, 6, 8, 10};
    static const int whiteOf[7] = {0, 2, 4, 5, 7, 9, 11};
    // Black keys are tested first because they lie over the white ones in the top 65 rows. A miss
    // falls through to the white key beneath.
    if (y < 65)
        for (int j = 0; j < 6; ++j)
            if (blackOf[j] >= 0 && x >= 13 + 19 * j && x < 22 + 19 * j) {
                const bool h = held[blackOf[j]];
                // The two side columns and the lowest row are 18 darker and outline the key. Rows
                // 59 to 64 use a lighter grey for the front face of a key that is up.
                const int edge = (x == 13 + 19 * j || x == 21 + 19 * j || y == 64) ? -18 : 0;
                const int g = (y > 58 ? 56 : 28) + edge;
                return h ? Rgb{200 + edge, 110 + edge, 30} : Rgb{g, g, g + 6};
            }
    // A white key takes 19 columns: 18 of key and one dividing line. Seven of them make the 133
    // pixels of an octave.
    if (x % 19 == 18) return Rgb{60, 60, 64};
    const int w = std::min(x / 19, 6);
    const bool h = held[whiteOf[w]];
    // The last five rows darken by 14 each, up to 70 on row 103. The smallest channel, 100 on a
    // held key, still ends at 30.
    const int bottom = y > 98 ? (y - 98) * 14 : 0;
    return h ? Rgb{250 - bottom, 186 - bottom, 100 - bottom} : Rgb{238 - bottom, 238 - bottom, 232 - bottom};
}

// A strip of `width` pixels of the octave from octave x `x0`, with the two keys it shows set.
void keyStrip(Image& img, int dx, int x0, int width, int keyA, bool heldA, int keyB, bool heldB) {
    // Keys that are not named stay up, and -1 means that there is no second key. Keys must be 0 to
    // 11, and x0 + width may not pass 133, the end of the octave that keyPixel() knows.
    bool held[12] = {};
    if (keyA >= 0) held[keyA] = heldA;
    if (keyB >= 0) held[keyB] = heldB;
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < width; ++x) img.set(dx + x, y, keyPixel(x0 + x, y, held));
}

// 126: strips 11 wide: 0 white up, 11 white held (like octave x 0..10); pattern "black then white"
// (like octave x 19..29): 22 both up, 33 black held, 44 white held, 55 both held.
Image keys126() {
    // Octave x 19 to 21 still belongs to black key 1 in the upper rows and the rest to white key
    // 2, so this one cut shows both keys and needs the four up and held combinations.
    Image img(66, 104, kField);
    keyStrip(img, 0, 0, 11, 0, false, -1, false);
    keyStrip(img, 11, 0, 11, 0, true, -1, false);
    keyStrip(img, 22, 19, 11, 1, false, 2, false);
    keyStrip(img, 33, 19, 11, 1, true, 2, false);
    keyStrip(img, 44, 19, 11, 1, false, 2, true);
    keyStrip(img, 55, 19, 11, 1, true, 2, true);
    return img;
}

// 127: strips 8 wide: 0 white up, 8 white held (like octave x 49..56); pattern "white then black"
// (like octave x 11..18): 16 both up, 24 black held, 32 white held, 40 both held.
Image keys127() {
    // Octave x 49 to 56 lies in the gap without a black key, so white key 4 shows there at full
    // height. The cut at 11 to 18 holds the right edge of white key 0 and the first columns of
    // black key 1.
    Image img(48, 104, kField);
    keyStrip(img, 0, 49, 8, 4, false, -1, false);
    keyStrip(img, 8, 49, 8, 4, true, -1, false);
    keyStrip(img, 16, 11, 8, 0, false, 1, false);
    keyStrip(img, 24, 11, 8, 0, false, 1, true);
    keyStrip(img, 32, 11, 8, 0, true, 1, false);
    keyStrip(img, 40, 11, 8, 0, true, 1, true);
    return img;
}

// Layout row 112 gives the size and origin of the picture. The keys and wheels have frame
// coordinates of their own, hence the subtraction of bg throughout.
Image keyboardView(Font& font) {
    const auto& bg = L[112];
    const int w = bg[2] - bg[0], h = bg[3] - bg[1];
    Image img(w, h, kPanel);
    img.gradient(0, 0, w, h, Rgb{44, 48, 58}, Rgb{28, 30, 36});
    img.fill(0, 0, w, 1, kBoxEdge);
    const auto& kb = L[347];
    const bool none[12] = {};
    // Five octaves of 133 pixels make the 665 used for the red strip below. The keys are drawn
    // with none held.
    for (int o = 0; o < 5; ++o)
        for (int y = 0; y < 104; ++y)
            for (int x = 0; x < 133; ++x) img.set(kb[0] - bg[0] + 133 * o + x, kb[1] - bg[1] + y, keyPixel(x, y, none));
    img.fill(kb[0] - bg[0] - 2, kb[1] - bg[1] - 3, kb[0] - bg[0] + 665 + 2, kb[1] - bg[1], Rgb{120, 30, 30});
    for (int r : {346, 113}) {
        const auto& c = L[r];
        img.box(c[0] - bg[0] - 3, c[1] - bg[1] - 3, c[2] - bg[0] + 3, c[3] - bg[1] + 3, kField, kBoxEdge);
        font.draw(img, r == 346 ? "PITCH" : "MOD", (c[0] + c[2]) / 2 - bg[0], c[3] - bg[1] + 14, 9, kLabel);
    }
    font.draw(img, "WHEELS", 73, 22, 9, kTitle);
    return img;
}

// ---- The panes of the centre display --------------------------------------------------------------

// The centre display's rectangle in frame pixels (the pane backgrounds after their shift).
struct Area {
    int l, t, r, b;
};
// The right edge moves by 12 but the left by 14, so the area is two pixels narrower than its
// layout row. The panes and the panel's LCD take their rectangle from here and therefore cover
// each other exactly.
Area paneArea() {
    const auto& p = L[123];
    return Area{p[0] + 14, p[1] + 28, p[2] + 12, p[3] + 28};
}

Image patchPane(Font& font, Font& bold) {
    const Area a = paneArea();
    Image img(a.r - a.l, a.b - a.t, kLcd);
    img.frame(0, 0, img.w, img.h, kLcdLine);
    bold.draw(img, "PATCH", 6, 14, 10, kLcdInk, -1);
    // Turns a layout row from frame pixels into pixels of this picture.
    auto rel = [&](int row, int& x0, int& y0, int& x1, int& y1) {
        x0 = L[row][0] - a.l;
        y0 = L[row][1] - a.t;
        x1 = L[row][2] - a.l;
        y1 = L[row][3] - a.t;
    };
    int x0, y0, x1, y1;
    // Previous and next program.
    for (int r : {332, 349}) {
        rel(r, x0, y0, x1, y1);
        img.box(x0, y0, x1, y1, Rgb{150, 176, 146}, kLcdInk);
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        // Four columns 1, 3, 5 and 7 pixels high form a triangle. Row 332 starts with the tip on
        // the left and points left; row 349 mirrors it.
        for (int k = 0; k < 4; ++k) {
            const int xx = r == 332 ? cx - 2 + k : cx + 2 - k;
            img.fill(xx, cy - k, xx + 1, cy + k + 1, kLcdInk);
        }
    }
    for (int r : {355, 356}) {
        rel(r, x0, y0, x1, y1);
        img.box(x0, y0, x1, y1, Rgb{150, 176, 146}, kLcdInk);
        font.draw(img, r == 355 ? "PATCH" : "BANK", x0 + 4, y1 - 4, 9, kLcdInk, -1);
        for (int k = 0; k < 3; ++k) img.fill(x1 - 10 + k, y0 + 6 + k, x1 - 4 - k, y0 + 7 + k, kLcdInk);
    }
    // The comment box's edge.
    const int cl = L[344][0] + 14 - a.l, ct = L[344][1] + 28 - a.t, cr = L[344][2] + 12 - a.l, cb = L[344][1] + 70 - a.t;
    // Drawn one pixel outside the box so that the line does not fall on the text area. The box is
    // always 42 pixels high (70 - 28), counted from its top and not from the row's own bottom.
    img.frame(cl - 1, ct - 1, cr + 1, cb + 1, kLcdLine);
    // Rules between the rows.
    for (int x = 6; x < img.w - 6; ++x) img.set(x, 61, kLcdLine);
    return img;
}

Image matrixPane(Font& font, Font& bold) {
    const Area a = paneArea();
    Image img(a.r - a.l, a.b - a.t, kLcd);
    img.frame(0, 0, img.w, img.h, kLcdLine);
    // The heading sits 4 pixels above frame y 249, where the rows of 15 pixels begin. This y and
    // the x values of the column headings are literal frame coordinates, so a change in the layout
    // table does not move them.
    const int y = 249 - 4 - a.t;
    bold.draw(img, "MOD", 6, y, 9, kLcdInk, -1);
    font.draw(img, "SOURCE", 306 - a.l, y, 9, kLcdInk, -1);
    font.draw(img, "AMOUNT", 369 - a.l + 28, y, 9, kLcdInk);
    font.draw(img, "DESTINATION", 427 - a.l, y, 9, kLcdInk, -1);
    font.draw(img, "VOICES", 509 - a.l, y, 9, kLcdInk, -1);
    for (int x = 4; x < img.w - 4; ++x) img.set(x, y + 2, kLcdLine);
    // Twelve dotted rules, from frame y 260 to 425, each near the foot of its row.
    for (int k = 0; k < 12; ++k)
        for (int x = 6; x < 40; x += 2) img.set(x, 249 + 15 * k + 11 - a.t, kLcdLine);
    const auto& s = L[353];
    img.box(s[0] - a.l, s[1] - a.t, s[2] - a.l, s[3] - a.t, Rgb{150, 176, 146}, kLcdInk);
    font.draw(img, "SORT", (s[0] + s[2]) / 2 - a.l, s[3] - a.t - 3, 9, kLcdInk);
    return img;
}

Image marker() {
    Image img(9, 10, kLcd);
    for (int y = 0; y < 10; ++y) {
        // Since 2y - 9 is odd, rows y and 9 - y get the same length. The widths come out as 1, 2,
        // 4, 5, 7, 7, 5, 4, 2, 1, a triangle pointing right that just fits the 9 columns.
        const int len = 5 - std::abs(2 * y - 9) / 2;
        img.fill(1, y, 1 + std::max(0, len * 7 / 5), y + 1, Rgb{180, 30, 20});
    }
    return img;
}

// ---- The effect boxes -----------------------------------------------------------------------------

struct FxBox {
    const char* name;
    int width;
    // The knobs occupy consecutive layout rows starting at firstRow; onRow is the row of the lamp
    // beside "ON".
    int firstRow, knobs, onRow;
};
// The order is part of the output: main() saves entry t as picture 138 + t.
const FxBox kFx[6] = {{"DISTORTION", 120, 97, 4, 119}, {"EQ-1", 120, 101, 4, 120}, {"EQ-2", 120, 106, 4, 121},
                      {"PHASER / CHORUS", 160, 79, 6, 116}, {"DELAY", 160, 85, 6, 117},
                      {"REVERB", 160, 91, 6, 118}};

// Upper-cases what follows the last space, or the whole name if it has none. "Delay Time" would
// give "TIME", which is enough since the box title already names the effect.
std::string lastWord(const char* name) {
    std::string s = name;
    const size_t p = s.rfind(' ');
    std::string w = p == std::string::npos ? s : s.substr(p + 1);
    // toupper() is undefined for negative values, so the char goes through unsigned char first.
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return w;
}

Image fxBox(Font& font, Font& bold, const FxBox& fx) {
    Image img(fx.width, 130, kPanel);
    img.gradient(1, 1, fx.width - 1, 129, Rgb{48, 52, 62}, Rgb{32, 35, 42});
    img.frame(0, 0, fx.width, 130, kBoxEdge);
    bold.draw(img, fx.name, 6, 14, 10, kTitle, -1);
    for (int k = 0; k < fx.knobs; ++k) {
        // Unlike the panel's controls, the effect rows are used without subtracting an origin:
        // their coordinates already count from the corner of the box. 17 is half of a 35 pixel
        // knob.
        const auto& p = L[fx.firstRow + k];
        font.draw(img, lastWord(g_CtlInf[fx.firstRow + k].name), p[0] + 17, p[1] + 35 + 10, 8, kLabel);
    }
    font.draw(img, "ON", L[fx.onRow][0] - 3, L[fx.onRow][1] + 10, 8, kLabel, 1);
    return img;
}

// ---- The panel ------------------------------------------------------------------------------------

struct Section {
    const char* title;
    int x0, y0, x1, y1;
};
// Frame coordinates set by hand, not taken from the layout table. An empty title gives a box
// without a heading.
const Section kSections[] = {
    {"OSCILLATOR 1", 6, 40, 304, 152}, {"OSCILLATOR 2", 310, 40, 608, 152}, {"FILTER", 614, 40, 834, 208},
    {"MIXER", 6, 154, 250, 214},       {"", 256, 154, 430, 206},             {"", 436, 154, 608, 206},
    {"ENVELOPES", 6, 218, 254, 424},   {"PLAY", 6, 428, 254, 476},           {"LFO", 594, 212, 834, 404},
    {"MASTER", 594, 406, 834, 476},
};

// One row number serves two tables: the layout for the place and g_CtlInf for the knob's kind.
struct RowLabel {
    int row;
    const char* text;
};
const RowLabel kLabels[] = {
    {1, "COARSE"}, {2, "FINE"},   {3, "FAT"},     {6, "COARSE"},  {7, "FINE"},    {8, "FAT"},
    {11, "OSC 3"}, {12, "MIX"},   {13, "COLOUR"}, {14, "NOISE"},  {15, "RING MOD"},   {16, "PW"},
    {17, "OSC FM"}, {61, "FM FBK"}, {28, "CUTOFF"}, {29, "RESO"},   {30, "ENV"},    {31, "OFFSET"},
    {26, "KEY"},   {18, "A"},     {19, "D"},      {20, "S"},      {21, "R"},      {22, "A"},
    {23, "D"},     {24, "S"},     {25, "R"},      {57, "A"},      {58, "D"},      {59, "S"},
    {60, "R"},     {34, "RATE"},  {35, "SKEW"},   {36, "FADE"},   {43, "RATE"},   {44, "SKEW"},
    {45, "FADE"},  {52, "RATE"},  {53, "SKEW"},   {54, "FADE"},   {74, "VOLUME"}, {77, "VOICES"},
    {75, "SPREAD"}, {76, "DETUNE"}, {78, "GLIDE"},
};

// Text to the right of a small control.
const RowLabel kSideLabels[] = {
    {32, "SYNC"}, {115, "ARP"}, {127, "MONO"}, {37, "SYNC"}, {38, "RESET"}, {46, "SYNC"},
    {47, "RESET"}, {55, "SYNC"}, {56, "RESET"},
};

// Writes the names beside a lever picture, at the heights leverSwitch() gives its handles. They
// line up as long as the row is as high as the posH used for the picture. For 51 pixels and 4
// names the text is at 10, 22, 34 and 46 below the row's top.
void lever(Image& img, Font& font, int row, const std::vector<const char*>& names) {
    const auto& r = L[row];
    const int n = static_cast<int>(names.size());
    const int posH = r[3] - r[1];
    for (int k = 0; k < n; ++k)
        font.draw(img, names[k], r[0] + 15, r[1] + 1 + (posH - 2) / n * k + (posH - 2) / n / 2 + 3, 8, kLabel, -1);
}

// Paints from back to front: grounds and section boxes first, then labels and dark fields, since
// later drawing covers earlier.
Image panel(Font& font, Font& bold) {
    Image img(sarn::kEditorWidth, sarn::kEditorHeight, kPanel);
    img.gradient(0, 0, img.w, 36, kPanelTop, kPanel);
    img.fill(0, 36, img.w, 37, kTitle);
    bold.draw(img, "SarnWyx", 14, 28, 22, Rgb{240, 240, 244}, -1);
    font.draw(img, "WAVETABLE SYNTHESIZER", 136, 27, 10, kTitle, -1);
    font.draw(img, "MERIDEL AUDIO", img.w - 16, 27, 10, kLabel, 1);
    for (const Section& s : kSections) {
        img.box(s.x0, s.y0, s.x1, s.y1, kBox, kBoxEdge);
        if (*s.title) bold.draw(img, s.title, s.x0 + 6, s.y0 + 11, 9, kTitle, -1);
    }
    // Rows of the envelopes and the LFOs.
    const char* envs[3] = {"AMP", "FILTER", "MOD"};
    // The offsets 0, 4 and 39 select rows 18, 22 and 57, the attack knob of each envelope, whose
    // height places the name.
    for (int k = 0; k < 3; ++k) bold.draw(img, envs[k], 12, L[18 + (k == 1 ? 4 : k == 2 ? 39 : 0)][1] + 22, 9, kLabel, -1);
    for (int l = 0; l < 3; ++l) {
        const char t[2] = {static_cast<char>('1' + l), 0};
        bold.draw(img, t, 826, L[33 + 9 * l][1] + 46, 12, kTitle, 1);
        // The three LFOs are nine layout rows apart: their levers are rows 33, 42 and 51.
        lever(img, font, 33 + 9 * l, {"SAW", "PULSE", "SINE", "S+H"});
        if (l > 0)
            for (int x = 598; x < 830; ++x) img.set(x, L[33 + 9 * l][1] - 8, kBoxEdge);
    }
    lever(img, font, 0, {"SAW", "PULSE", "SINE", "WAVE"});
    lever(img, font, 5, {"SAW", "PULSE", "SINE", "WAVE"});
    lever(img, font, 10, {"SAW", "PULSE", "TRI"});
    // Knob labels centred under the knobs.
    for (const RowLabel& l : kLabels) {
        const int size = knobSize(g_CtlInf[l.row].kind);
        font.draw(img, l.text, L[l.row][0] + size / 2, L[l.row][1] + size + 9, 8, kLabel);
    }
    for (const RowLabel& l : kSideLabels) font.draw(img, l.text, L[l.row][2] + 4, L[l.row][3] - 2, 8, kLabel, -1);
    // Wave displays, their rockers, the filter and FM menus on dark fields.
    for (int r : {4, 9}) {
        const auto& w = L[r];
        img.box(w[0] - 2, w[1] - 2, w[2] + 2, w[3] + 2, kField, kBoxEdge);
        font.draw(img, "WAVE", (w[0] + w[2]) / 2, w[1] - 6, 8, kLabel);
    }
    for (int r : {126, 111}) {
        const auto& m = L[r];
        img.box(m[0] - 2, m[1], m[2] + 2, m[3], kField, kBoxEdge);
    }
    font.draw(img, "TYPE", (L[126][0] + L[126][2]) / 2, L[126][1] - 5, 8, kLabel);
    font.draw(img, "FM MODE", L[111][2] + 6, L[111][3] - 4, 8, kLabel, -1);
    // Unison voice numbers.
    for (int k = 0; k < 8; ++k) {
        const char t[2] = {static_cast<char>('1' + k), 0};
        const auto& b = L[62 + k];
        (void)b;
        // The digits stand 15 pixels apart: the formula gives 296 for the first and 401 for the
        // eighth, and adding 7 centres them at 303 and 408.
        const int x = 15 * (62 + k) - 634;
        font.draw(img, t, x + 7, 184, 8, kLabel);
    }
    bold.draw(img, "UNISON VOICES", 343, 204, 9, kTitle);
    // The centre display: the LCD under the panes (the arpeggiator pane shows it bare).
    const Area a = paneArea();
    img.box(a.l - 3, a.t - 3, a.r + 3, a.b + 3, Rgb{20, 22, 26}, kBoxEdge);
    img.fill(a.l, a.t, a.r, a.b, kLcd);
    // This heading and the rule below it belong to the arpeggiator view, which has no pane picture
    // and shows the panel itself.
    bold.draw(img, "ARPEGGIATOR", a.l + 6, a.t + 14, 10, kLcdInk, -1);
    for (int x = a.l + 4; x < a.r - 4; ++x) img.set(x, 380, kLcdLine);
    // The keyboard strip's ground (its pictures cover it).
    img.fill(0, 479, img.w, img.h, Rgb{24, 26, 30});
    return img;
}

// Two frames, one above the other: the closed button with its hint, then the open state with
// "close".
Image info(Font& font, Font& bold) {
    const auto& r = L[350];
    const int w = r[2] - r[0], h = r[3] - r[1];
    Image img(w, 2 * h, kPanel);
    img.box(0, 0, w, h, kBox, kBoxEdge);
    bold.draw(img, "SarnWyx", 10, 24, 14, kTitle, -1);
    font.draw(img, "wavetable synthesizer  -  click for info", 84, 23, 9, kLabel, -1);
    img.box(0, h, w, 2 * h, Rgb{22, 24, 30}, kTitle);
    font.draw(img, "close", w - 8, h + 23, 9, kLabel, 1);
    return img;
}

bool save(const Image& img, const std::string& dir, int number) {
    // The name brings its own slash, so dir is given without one. Number 114 becomes
    // "/bmp00114.png".
    char name[32];
    std::snprintf(name, sizeof name, "/bmp%05d.png", number);
    if (img.write(dir + name)) return true;
    std::fprintf(stderr, "sarn_artwork: cannot write %s%s\n", dir.c_str(), name);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sarn_artwork OUTDIR FONTDIR\n");
        return 2;
    }
    const std::string dir = argv[1], fonts = argv[2];
    Font font(fonts + "/DejaVuSans.ttf"), bold(fonts + "/DejaVuSans-Bold.ttf");
    // Stops before anything is written, because most of the pictures carry text.
    if (!font.ok || !bold.ok) {
        std::fprintf(stderr, "sarn_artwork: cannot load the fonts from %s\n", fonts.c_str());
        return 1;
    }
    bool ok = true;
    // With &= the call on the right always runs, so one failed picture does not keep the others
    // from being written; the exit code still reports it.
    ok &= save(panel(font, bold), dir, 114);
    ok &= save(knobStrip(44, 45, 65, Rgb{70, 76, 88}, kTitle, false), dir, 112);
    ok &= save(knobStrip(35, 36, 63, Rgb{66, 72, 84}, kTitle, false), dir, 113);
    ok &= save(knobStrip(35, 36, 63, Rgb{66, 72, 84}, Rgb{110, 190, 240}, true), dir, 134);
    ok &= save(matrixPane(font, bold), dir, 122);
    ok &= save(patchPane(font, bold), dir, 123);
    ok &= save(keyboardView(font), dir, 135);
    ok &= save(lamp(), dir, 116);
    ok &= save(leverSwitch(3, 39, 39), dir, 117);
    // A 51 pixel slot in a 52 pixel frame leaves one row of ground at the bottom.
    ok &= save(leverSwitch(4, 52, 51), dir, 118);
    ok &= save(tabs(bold, 307, 18, {{"PATCH", 0}, {"MATRIX 1-12", 40}, {"MATRIX 13-24", 138}, {"ARP", 248}}, 9), dir,
               119);
    ok &= save(tabs(bold, 90, 15, {{"A", 0}, {"B", 30}, {"C", 60}}, 9), dir, 130);
    ok &= save(tabs(bold, 124, 19, {{"KEYBOARD", 0}, {"EFFECTS", 66}}, 9), dir, 125);
    ok &= save(info(font, bold), dir, 131);
    ok &= save(rocker(), dir, 120);
    ok &= save(wheel(), dir, 121);
    ok &= save(keys126(), dir, 126);
    ok &= save(keys127(), dir, 127);
    ok &= save(marker(), dir, 137);
    for (int t = 0; t < 6; ++t) ok &= save(fxBox(font, bold, kFx[t]), dir, 138 + t);
    return ok ? 0 : 1;
}
