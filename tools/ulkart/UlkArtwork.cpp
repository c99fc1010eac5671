// Draws the pictures of UlkPoly's editor and writes them as bmp%05d.png into the folder given,
// with the labels set in the bold font given:
//   128 panel (680 x 360), with the section titles and the controls' labels
//   129 knob strip, 51 frames of 33 x 33          130, 138 MIDI learn buttons, 2 frames of 28 x 14
//   131 slider handle 19 x 10                     132 slider body 19 x 80
//   133 metal button, 2 frames of 22 x 14         134-136 colour buttons, 2 frames of 20 x 30
//   137 four-position switch, 4 frames of 60 x 16
// The editor leaves out the colour key of the strips: black in 129 and 134-136, (13, 10, 19) in
// 137. Their edges are blended against the panel's colour, so no fringe shows.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/artkit/ArtKit.h"

namespace {

using artkit::Font;
using artkit::Image;
using artkit::Rgb;

constexpr Rgb kPanel{34, 30, 46};
constexpr Rgb kPanelDark{25, 20, 36};
constexpr Rgb kLabel{214, 210, 226};
constexpr Rgb kTitle{240, 196, 96};
constexpr Rgb kKey0{0, 0, 0};
constexpr Rgb kKey137{13, 10, 19};

// ---- The panel ----------------------------------------------------------------------------------

struct Label {
    const char* text;
    int x, y;  // centre, baseline
};

// Label positions follow the editor's control layout (controls' left and top corners there).
const Label kLabels[] = {
    // Upper row: voice, chorus, LFO, oscillators.
    {"VELO", 62 + 10, 198}, {"VOICES", 110 + 14, 130}, {"PANIC", 110 + 10, 180},
    {"1", 169 + 10, 151}, {"2", 192 + 10, 151},
    {"RATE", 243 + 10, 198}, {"DELAY", 270 + 10, 206}, {"TRIG", 314 + 11, 143},
    {"WAVE", 300 + 14, 193}, {"CLOCK", 329 + 14, 201},
    {"LFO", 368 + 10, 198}, {"PW", 395 + 10, 198}, {"MODE", 433 + 11, 143}, {"MAN PW", 433 + 11, 179},
    {"SQR", 468 + 10, 151}, {"SAW", 491 + 10, 151}, {"SUB", 514 + 10, 151},
    {"SUB", 561 + 10, 198}, {"NOISE", 612 + 10, 198},
    // Lower row: mod wheel, master, filter, envelope.
    {"DCO", 65 + 10, 339}, {"VCO", 92 + 10, 339},
    {"TUNE", 128 + 16, 254}, {"VOLUME", 173 + 16, 254}, {"TRANSPOSE", 138 + 30, 298},
    {"MIDI LEARN", 165, 346},
    {"LOW CUT", 243 + 10, 339}, {"CUTOFF", 284 + 10, 347}, {"RESO", 311 + 10, 339},
    {"BIAS", 338 + 11, 293}, {"ENV", 361 + 10, 339}, {"LFO", 388 + 10, 347}, {"KEY", 415 + 10, 339},
    {"GATE", 453 + 11, 293}, {"LEVEL", 484 + 10, 339},
    {"A", 530 + 10, 339}, {"D", 557 + 10, 339}, {"S", 584 + 10, 339}, {"R", 611 + 10, 339},
};

struct Section {
    const char* title;
    int x0, x1, y;  // extent and the title's baseline
};

const Section kSections[] = {
    {"VOICE", 50, 150, 96},   {"CHORUS", 160, 222, 96},   {"LFO", 234, 362, 96},
    {"OSCILLATORS", 362, 646, 96}, {"WHEEL", 50, 118, 237}, {"MASTER", 122, 222, 237},
    {"FILTER", 234, 444, 237}, {"ENVELOPE", 444, 646, 237},
};

Image panel(Font& font) {
    Image img(680, 360, kPanel);
    img.gradient(0, 0, 680, 64, Rgb{58, 50, 78}, Rgb{36, 31, 50});
    img.fill(0, 64, 680, 66, Rgb{240, 196, 96});
    font.draw(img, "UlkPoly", 28, 44, 30, kTitle, -1);
    font.draw(img, "SIX-VOICE POLYPHONIC SYNTHESIZER", 652, 40, 11, kLabel, 1);
    // Two recessed rows that hold the controls.
    img.box(44, 80, 652, 212, Rgb{29, 25, 40}, Rgb{70, 64, 90});
    img.box(44, 222, 652, 352, Rgb{29, 25, 40}, Rgb{70, 64, 90});
    for (const Section& s : kSections) {
        const int tw = font.width(s.title, 9);
        const int cx = (s.x0 + s.x1) / 2;
        font.draw(img, s.title, cx, s.y, 9, kTitle);
        for (int x = s.x0 + 4; x < cx - tw / 2 - 4; ++x) img.set(x, s.y - 4, Rgb{110, 96, 70});
        for (int x = cx + tw / 2 + 4; x < s.x1 - 4; ++x) img.set(x, s.y - 4, Rgb{110, 96, 70});
    }
    for (const Label& l : kLabels) font.draw(img, l.text, l.x, l.y, 8, kLabel);
    return img;
}

// ---- Control strips -----------------------------------------------------------------------------

Image knobStrip() {
    const int frames = 51, side = 33;
    Image img(side, side * frames, kKey0);
    for (int f = 0; f < frames; ++f) {
        const int oy = f * side;
        const double cx = 16.5, cy = 16.5;
        // Blend the disc against the panel, then key out what lies outside it.
        Image disc(side, side, Rgb{29, 25, 40});
        disc.disc(cx, cy, 15.5, Rgb{150, 146, 166});
        disc.disc(cx, cy, 13.5, Rgb{58, 54, 74});
        disc.disc(cx, cy - 1, 11.5, Rgb{78, 74, 98});
        const double angle = (135.0 + 270.0 * f / (frames - 1)) * M_PI / 180.0;
        for (double t = 4; t <= 12; t += 0.25) {
            const double px = cx + std::cos(angle) * t, py = cy + std::sin(angle) * t;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const double d = std::hypot(x + 0.5 - px, y + 0.5 - py);
                    if (d < 1.6) disc.blend(x, y, kTitle, 1.6 - d);
                }
        }
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if (dx * dx + dy * dy > 16.3 * 16.3) continue;
                const uint8_t* p = &disc.rgba[(size_t(y) * side + x) * 4];
                Rgb c{p[0], p[1], p[2]};
                if (c.r == 0 && c.g == 0 && c.b == 0) c.b = 1;  // inside the disc, never the key
                img.set(x, oy + y, c);
            }
    }
    return img;
}

// Two frames stacked: off on top, on below. A lamp shows the state.
Image twoFrameButton(int w, int h, Rgb body, Rgb lampOn, bool keyed, Font* font = nullptr,
                     const char* letter = nullptr) {
    Image img(w, h * 2, keyed ? kKey0 : kPanelDark);
    for (int f = 0; f < 2; ++f) {
        const int oy = f * h;
        img.gradient(1, oy + 1, w - 1, oy + h - 1, Rgb{body.r + 40, body.g + 40, body.b + 40}, body);
        for (int x = 1; x < w - 1; ++x) {
            img.set(x, oy, Rgb{200, 196, 214});
            img.set(x, oy + h - 1, Rgb{14, 12, 20});
        }
        for (int y = 1; y < h - 1; ++y) {
            img.set(0, oy + y, Rgb{170, 166, 184});
            img.set(w - 1, oy + y, Rgb{14, 12, 20});
        }
        if (!keyed) {
            img.set(0, oy, kPanelDark);
            img.set(w - 1, oy, kPanelDark);
        }
        const Rgb lamp = f ? lampOn : Rgb{lampOn.r / 4, lampOn.g / 4, lampOn.b / 4};
        if (font && letter) {
            // A lamp at the left, the button's letter at the right.
            img.fill(4, oy + h / 2 - 2, 10, oy + h / 2 + 2, lamp);
            font->draw(img, letter, w - 9, oy + h - 3, 9, f ? Rgb{255, 255, 255} : kLabel);
            continue;
        }
        const int lw = std::max(4, w / 2), lh = std::max(3, h / 5);
        img.fill((w - lw) / 2, oy + (h - lh) / 2, (w + lw) / 2, oy + (h + lh) / 2, lamp);
    }
    return img;
}

Image sliderBody() {
    Image img(19, 80, Rgb{29, 25, 40});
    for (int y = 4; y < 76; ++y) {
        img.set(8, y, Rgb{10, 8, 14});
        img.set(9, y, Rgb{10, 8, 14});
        img.set(10, y, Rgb{80, 74, 100});
    }
    for (int i = 0; i <= 10; ++i) {
        const int y = 6 + i * 68 / 10;
        const int len = i % 5 == 0 ? 5 : 3;
        for (int x = 0; x < len; ++x) {
            img.set(x + 1, y, Rgb{120, 112, 140});
            img.set(17 - x, y, Rgb{120, 112, 140});
        }
    }
    return img;
}

Image sliderHandle() {
    Image img(19, 10, Rgb{14, 12, 20});
    img.gradient(1, 1, 18, 9, Rgb{226, 222, 236}, Rgb{130, 126, 146});
    for (int x = 2; x < 17; ++x) img.set(x, 4, kTitle), img.set(x, 5, Rgb{150, 110, 40});
    return img;
}

Image switchStrip() {
    const int w = 60, h = 16;
    Image img(w, h * 4, kKey137);
    for (int f = 0; f < 4; ++f) {
        const int oy = f * h;
        img.box(0, oy + 1, w, oy + h - 1, Rgb{20, 16, 30}, Rgb{110, 104, 130});
        for (int p = 0; p < 4; ++p) {
            const int x0 = 3 + p * 14;
            const Rgb c = p == f ? kTitle : Rgb{60, 54, 76};
            img.fill(x0, oy + 4, x0 + 12, oy + h - 4, c);
        }
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER FONT.ttf\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    Font font(argv[2]);
    if (!font.ok) {
        std::fprintf(stderr, "%s: cannot read the font %s\n", argv[0], argv[2]);
        return 1;
    }
    struct Picture {
        int id;
        Image image;
    };
    const Picture pictures[] = {
        {128, panel(font)},
        {129, knobStrip()},
        {130, twoFrameButton(28, 14, Rgb{70, 66, 86}, Rgb{255, 70, 60}, false, &font, "M")},
        {131, sliderHandle()},
        {132, sliderBody()},
        {133, twoFrameButton(22, 14, Rgb{110, 110, 120}, Rgb{255, 80, 60}, false)},
        {134, twoFrameButton(20, 30, Rgb{150, 90, 30}, Rgb{255, 200, 90}, true)},
        {135, twoFrameButton(20, 30, Rgb{40, 120, 70}, Rgb{120, 255, 150}, true)},
        {136, twoFrameButton(20, 30, Rgb{40, 80, 150}, Rgb{120, 190, 255}, true)},
        {137, switchStrip()},
        {138, twoFrameButton(28, 14, Rgb{70, 66, 86}, Rgb{90, 200, 255}, false, &font, "G")},
    };
    for (const Picture& p : pictures) {
        char name[32];
        std::snprintf(name, sizeof name, "/bmp%05d.png", p.id);
        if (!p.image.write(out + name)) {
            std::fprintf(stderr, "%s: cannot write %s%s\n", argv[0], out.c_str(), name);
            return 1;
        }
    }
    return 0;
}
