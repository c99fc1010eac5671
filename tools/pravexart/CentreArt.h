// Pictures of the keyboard, the centre display with its pages, and the filter-control panel.
// Included by pravexart.cpp after its drawing primitives (Image, Text, disc, segment), inside
// its unnamed namespace:
//   10009 small dark knob (63 frames of 32 x 32), 10021 large dark knob (63 frames of 44 x 44)
//   10023-10030 page tabs (2 frames of 72 x 15), 10031 LED switch (2 frames of 14 x 14)
//   10032-10039 page backgrounds (arpeggiator, seven effects) at their page sizes
//   10040 display knob (63 frames of 36 x 36), 10041 black key (2 frames of 12 x 48)
//   10042-10046 white keys (2 frames of 19 or 18 x 79), 10050 octave knob (4 frames of 24 x 24)
//   10051 wrap knob (17 frames of 24 x 24), 10052 step-group switch (2 frames of 36 x 12)
//   10053 step hold (2 frames of 18 x 10), 10054 step transpose bar (48 frames of 18 x 11)
//   10055 step velocity bar (127 frames of 18 x 11), 10056/10057 copy and paste arrows and
//   10060/10061 program arrows (2 frames of 12 x 9), 10062-10065 bank buttons (2 frames of 15 x 14)
//   10066 rename switch (2 frames of 12 x 14), 10067 about page (192 x 123)
//   10068 web link button (2 frames of 142 x 14), 10073 EQ mode switch (2 frames of 36 x 12)
// centreBackground draws the display and the filter-control labels into the background.

struct Picture {
    int id;
    Image img;
};

constexpr Rgb kLcd{182, 200, 192};
constexpr Rgb kLcdDeep{160, 178, 172};
constexpr Rgb kLcdInk{70, 75, 130};
constexpr Rgb kLcdLit{110, 230, 140};
constexpr Rgb kBar{28, 32, 44};

// A knob filmstrip: value arc from 135 to 405 degrees, a shaded cap and a pointer; with
// stepDots, a dot at each step position.
Image knobFrames(int size, int frames, Rgb track, Rgb lit, Rgb cap, Rgb pointer, bool stepDots)
{
    Image img(size, size * frames, 0);
    const double c = size / 2.0, outer = size / 2.0 - 0.5, inner = outer - std::max(2.0, size / 12.0);
    const double capR = inner - std::max(1.5, size / 14.0);
    for (int f = 0; f < frames; ++f) {
        const double v = frames > 1 ? double(f) / (frames - 1) : 0;
        const double angle = (135 + 270 * v) * M_PI / 180;
        const int oy = f * size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::sqrt(dx * dx + dy * dy);
                if (!stepDots && d > inner && d < outer) {
                    double a = std::atan2(dy, dx) * 180 / M_PI;
                    if (a < 0)
                        a += 360;
                    if (a < 135)
                        a += 360;
                    if (a <= 405)
                        img.blend(x, oy + y, a <= 135 + 270 * v ? lit : track, 1);
                }
                const double cover = disc(x, y, c, c, capR);
                const double shade = 1 - (dy + dx * 0.3) / (size * 0.9);
                img.blend(x, oy + y,
                          Rgb{std::clamp(int(cap.r * shade), 0, 255), std::clamp(int(cap.g * shade), 0, 255),
                              std::clamp(int(cap.b * shade), 0, 255)},
                          cover);
                const double tip = capR - 1.5;
                const double dist = segment(x + 0.5, y + 0.5, c + std::cos(angle) * tip * 0.3,
                                            c + std::sin(angle) * tip * 0.3, c + std::cos(angle) * tip,
                                            c + std::sin(angle) * tip);
                img.blend(x, oy + y, pointer, std::clamp(size / 18.0 + 0.6 - dist, 0.0, 1.0) * cover);
            }
        if (stepDots)
            for (int s = 0; s < frames; ++s) {
                const double a = (135 + 270 * double(s) / (frames - 1)) * M_PI / 180;
                const double px = c + std::cos(a) * (outer - 1.2), py = c + std::sin(a) * (outer - 1.2);
                for (int y = int(py) - 2; y <= int(py) + 2; ++y)
                    for (int x = int(px) - 2; x <= int(px) + 2; ++x)
                        img.blend(x, oy + y, s <= f ? lit : track, disc(x, y, px, py, 1.3));
            }
    }
    return img;
}

Image lcdKnob(int size, int frames, bool stepDots)
{
    return knobFrames(size, frames, Rgb{146, 164, 162}, kLcdInk, Rgb{222, 232, 228}, kLcdInk, stepDots);
}

Image darkKnob(int size)
{
    return knobFrames(size, 63, Rgb{60, 64, 74}, kAccent, Rgb{76, 80, 92}, Rgb{250, 240, 225}, false);
}

// Two frames of a box with a centred label: off (outlined) and on (filled).
Image labelButton(Text& text, int w, int h, const char* label, int px, Rgb face, Rgb ink, Rgb litFace,
                  Rgb litInk)
{
    Image img(w, h * 2);
    for (int f = 0; f < 2; ++f) {
        const int oy = f * h;
        img.fill(0, oy, w, oy + h, f ? litInk : ink);
        img.fill(1, oy + 1, w - 1, oy + h - 1, f ? litFace : face);
        if (label && *label)
            text.draw(img, label, w / 2, oy + h / 2 + px * 7 / 20, px, f ? litInk : ink, true);
    }
    return img;
}

Image ledSwitch()
{
    Image img(14, 28, 0);
    for (int f = 0; f < 2; ++f)
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 14; ++x) {
                img.blend(x, f * 14 + y, kLcdInk, disc(x, y, 7, 7, 6));
                img.blend(x, f * 14 + y, f ? Rgb{230, 70, 60} : kLcdDeep, disc(x, y, 7, 7, 4.6));
                if (f)
                    img.blend(x, f * 14 + y, Rgb{255, 220, 200}, disc(x, y, 5.8, 5.6, 1.6));
            }
    return img;
}

// A key: a released frame and a pressed (lit) frame.
Image key(int w, int h, bool black)
{
    Image img(w, h * 2, 0);
    for (int f = 0; f < 2; ++f) {
        const int oy = f * h;
        if (black) {
            img.fill(0, oy, w, oy + h, Rgb{8, 8, 10});
            const Rgb top = f ? Rgb{200, 120, 40} : Rgb{52, 52, 58};
            img.fill(1, oy, w - 1, oy + h - (f ? 3 : 5), top);
            img.fill(2, oy, w - 2, oy + h - (f ? 5 : 8), f ? kAccent : Rgb{34, 34, 40});
        } else {
            img.fill(0, oy, w - 1, oy + h, f ? Rgb{255, 196, 120} : Rgb{236, 236, 230});
            for (int y = 0; y < h; ++y)
                img.fill(0, oy + y, w - 1, oy + y + 1, Rgb{0, 0, 0}, 0.10 * y / h);
            img.fill(0, oy + h - (f ? 2 : 4), w - 1, oy + h, f ? Rgb{210, 140, 60} : Rgb{190, 190, 184});
            img.fill(w - 1, oy, w, oy + h, Rgb{60, 60, 66});
        }
    }
    return img;
}

// Bars of a step: bipolar from the centre (transpose) or from the left (velocity).
Image stepBars(int frames, bool bipolar)
{
    constexpr int w = 18, h = 11;
    Image img(w, h * frames);
    for (int f = 0; f < frames; ++f) {
        const int oy = f * h;
        img.fill(0, oy, w, oy + h, kLcdInk);
        img.fill(1, oy + 1, w - 1, oy + h - 1, Rgb{214, 226, 220});
        const double v = double(f) / (frames - 1);
        if (bipolar) {
            const int centre = w / 2, end = 1 + int(std::lround(v * (w - 2)));
            img.fill(std::min(centre, end), oy + 3, std::max(centre, end), oy + h - 3, kLcdInk);
            img.fill(centre, oy + 1, centre + 1, oy + h - 1, Rgb{150, 60, 60});
        } else {
            img.fill(1, oy + 2, 1 + int(std::lround(v * (w - 2))), oy + h - 2, kLcdInk);
        }
    }
    return img;
}

// Small triangle arrows (up or down), two frames.
Image arrow(Rgb face, Rgb ink, bool up)
{
    constexpr int w = 12, h = 9;
    Image img(w, h * 2, 0);
    for (int f = 0; f < 2; ++f) {
        const int oy = f * h;
        img.fill(0, oy, w, oy + h, f ? ink : face);
        for (int r = 0; r < 4; ++r) {
            const int y = up ? 2 + r : 6 - r;
            img.fill(6 - r - 1, oy + y, 6 + r + 1, oy + y + 1, f ? face : ink);
        }
    }
    return img;
}

Image renameSwitch()
{
    Image img(12, 28);
    for (int f = 0; f < 2; ++f) {
        const int oy = f * 14;
        img.fill(0, oy, 12, oy + 14, f ? kLcdLit : Rgb{64, 68, 80});
        const Rgb ink = f ? Rgb{10, 30, 14} : Rgb{200, 206, 220};
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 12; ++x)
                img.blend(x, oy + y, ink, std::clamp(1.4 - segment(x + 0.5, y + 0.5, 3, 11, 9, 3), 0.0, 1.0));
        img.fill(2, oy + 11, 5, oy + 12, ink);
    }
    return img;
}

// A page background: the display's colour with its labels (centred at x, baseline y).
struct PageLabel {
    const char* text;
    int x, y;
};

Image page(Text& text, int w, int h, std::initializer_list<PageLabel> labels)
{
    Image img(w, h);
    img.fill(0, 0, w, h, kLcd);
    for (const PageLabel& l : labels)
        text.draw(img, l.text, l.x, l.y, 8, kLcdInk, true);
    return img;
}

// The face of a menu on a page (the menus draw only their text).
struct Box {
    int l, t, r, b;
};

Image withMenuBoxes(Image img, std::initializer_list<Box> boxes)
{
    for (const Box& box : boxes) {
        const int r[4] = {box.l, box.t, box.r, box.b};
        img.fill(r[0], r[1], r[2], r[3], kLcdInk, 0.7);
        img.fill(r[0] + 1, r[1] + 1, r[2] - 1, r[3] - 1, Rgb{214, 226, 220});
        for (int k = 0; k < 3; ++k)
            img.fill(r[2] - 9 + k, r[1] + 5 + k, r[2] - 4 - k, r[1] + 6 + k, kLcdInk);
    }
    return img;
}

// The label under a 36-pixel knob at (left, top).
PageLabel under(const char* t, int left, int top) { return PageLabel{t, left + 18, top + 45}; }

Image aboutPage(Text& text)
{
    Image img(192, 123);
    img.fill(0, 0, 192, 123, kLcd);
    img.fill(6, 6, 186, 7, kLcdInk, 0.5);
    text.draw(img, "PRAVEX 1", 96, 32, 18, kLcdInk, true);
    text.draw(img, "DEMO", 96, 46, 10, kLcdInk, true);
    text.draw(img, "Polyphonic synthesizer", 96, 64, 9, kLcdInk, true);
    text.draw(img, "by OstrumDigital", 96, 78, 9, kLcdInk, true);
    img.fill(6, 88, 186, 89, kLcdInk, 0.5);
    return img;
}

void centreBackground(Image& img, Text& text)
{
    constexpr int L = 274, T = 153, R = 629, B = 335;
    img.fill(L, T, R, B, kLcd);
    // The preset bar: bank buttons, rename switch, preset menu and program arrows.
    img.fill(L + 4, T + 4, L + 351, T + 27, kBar);
    img.fill(L + 87, T + 6, L + 330, T + 25, Rgb{44, 50, 66});
    // The options button (the menu draws no face of its own).
    img.fill(L + 10, T + 30, L + 92, T + 47, kLcdInk);
    img.fill(L + 11, T + 31, L + 91, T + 46, Rgb{214, 226, 220});
    text.draw(img, "OPTIONS", L + 45, T + 42, 9, kLcdInk, true);
    for (int r = 0; r < 3; ++r)
        img.fill(L + 79 + r, T + 36 + r, L + 86 - r, T + 37 + r, kLcdInk);
    // The page area.
    img.fill(L + 100, T + 47, L + 351, T + 48, kLcdInk, 0.6);

    // The filter-control panel's labels (its title strip is the panel's).
    constexpr int FL = 30, FT = 257;
    text.draw(img, "CUTOFF", FL + 42, FT + 87, 8, kInk, true);
    text.draw(img, "RESO", FL + 101, FT + 87, 8, kInk, true);
    text.draw(img, "KEY TRACK", FL + 168, FT + 87, 8, kInk, true);
    text.draw(img, "WARM", FL + 150, FT + 26, 8, kInk, true);
}

std::vector<Picture> centrePictures(Text& text)
{
    std::vector<Picture> out;
    out.push_back({10009, darkKnob(32)});
    out.push_back({10021, darkKnob(44)});
    static const char* const kTabs[8] = {"ARPEGGIO", "DISTORT", "PHASER", "CHORUS",
                                         "EQ",       "DELAY",   "REVERB", "COMPRESS"};
    for (int p = 0; p < 8; ++p)
        out.push_back({10023 + p, labelButton(text, 72, 15, kTabs[p], 8, Rgb{200, 214, 208}, kLcdInk, kLcdInk,
                                              Rgb{230, 240, 236})});
    out.push_back({10031, ledSwitch()});
    out.push_back({10032, withMenuBoxes(page(text, 230, 114,
                               {{"MODE", 22, 15}, {"VELO", 22, 38}, under("TIME", 136, 6), under("GATE", 186, 6),
                                {"OCT", 24, 63}, {"WRAP", 82, 63}, {"STEPS", 148, 72}, {"HOLD", 28, 85},
                                {"TRANSP", 28, 97}, {"VELO", 28, 109}}),
                               {{46, 4, 126, 18}, {46, 27, 126, 41}})});
    out.push_back({10033, withMenuBoxes(page(text, 138, 96,
                                             {{"TYPE", 18, 13}, under("AMOUNT", 21, 34), under("DRY/WET", 89, 34)}),
                                        {{37, 2, 117, 16}})});
    out.push_back({10034, page(text, 230, 126,
                               {under("CENTER", 10, 8), under("SPREAD", 67, 8), under("L/R OFS", 124, 8),
                                under("WIDTH", 181, 8), under("LFO RATE", 10, 67), under("LFO GAIN", 67, 67),
                                under("FEEDBK", 124, 67), under("DRY/WET", 181, 67)})});
    out.push_back({10035, page(text, 215, 120,
                               {under("DELAY", 0, 6), under("RATE", 57, 6), under("DEPTH", 114, 6),
                                {"MODE", 192, 38}, under("FEEDBK", 0, 65), under("WIDTH", 87, 65),
                                under("DRY/WET", 171, 65)})});
    out.push_back({10036, page(text, 230, 100,
                               {{"MODE", 50, 15}, under("BASS", 2, 38), under("FREQ", 59, 38),
                                under("TREBLE", 116, 38), under("FREQ", 173, 38)})});
    out.push_back({10037, page(text, 236, 120,
                               {under("TIME L", 0, 6), under("TIME R", 48, 6), under("LO CUT", 96, 6),
                                under("HI CUT", 144, 6), {"PING", 213, 40}, under("SMEAR", 0, 65),
                                under("SPREAD", 48, 65), under("FEEDBK", 96, 65), under("WIDTH", 144, 65),
                                under("DRY/WET", 192, 65)})});
    out.push_back({10038, page(text, 195, 125,
                               {under("PREDELAY", 37, 7), under("DAMP", 108, 7), under("SIZE", 3, 64),
                                under("WIDTH", 73, 64), under("DRY/WET", 145, 64)})});
    out.push_back({10039, page(text, 222, 70,
                               {under("RATIO", 1, 8), under("THRESH", 58, 8), under("ATTACK", 115, 8),
                                under("RELEASE", 172, 8)})});
    out.push_back({10040, lcdKnob(36, 63, false)});
    out.push_back({10041, key(12, 48, true)});
    out.push_back({10042, key(19, 79, false)});
    out.push_back({10043, key(18, 79, false)});
    out.push_back({10044, key(19, 79, false)});
    out.push_back({10045, key(18, 79, false)});
    out.push_back({10046, key(19, 79, false)});
    out.push_back({10050, lcdKnob(24, 4, true)});
    out.push_back({10051, lcdKnob(24, 17, true)});
    {
        Image group(36, 24);
        for (int f = 0; f < 2; ++f) {
            const int oy = f * 12;
            group.fill(0, oy, 36, oy + 12, kLcdInk);
            group.fill(1, oy + 1, 35, oy + 11, Rgb{214, 226, 220});
            group.fill(f ? 18 : 1, oy + 1, f ? 35 : 18, oy + 11, kLcdInk);
            text.draw(group, "1-8", 9, oy + 9, 7, f ? kLcdInk : Rgb{230, 240, 236}, true);
            text.draw(group, "9-16", 27, oy + 9, 7, f ? Rgb{230, 240, 236} : kLcdInk, true);
        }
        out.push_back({10052, std::move(group)});
    }
    out.push_back({10053, labelButton(text, 18, 10, nullptr, 0, Rgb{214, 226, 220}, kLcdInk, kLcdInk, kLcdInk)});
    out.push_back({10054, stepBars(48, true)});
    out.push_back({10055, stepBars(127, false)});
    out.push_back({10056, arrow(kLcd, kLcdInk, true)});
    out.push_back({10057, arrow(kLcd, kLcdInk, false)});
    out.push_back({10060, arrow(Rgb{64, 68, 80}, Rgb{200, 206, 220}, false)});
    out.push_back({10061, arrow(Rgb{64, 68, 80}, Rgb{200, 206, 220}, true)});
    for (int b = 0; b < 4; ++b) {
        const char digit[2] = {static_cast<char>('1' + b), 0};
        out.push_back({10062 + b, labelButton(text, 15, 14, digit, 9, Rgb{64, 68, 80}, Rgb{190, 196, 210}, kLcdLit,
                                              Rgb{10, 30, 14})});
    }
    out.push_back({10066, renameSwitch()});
    out.push_back({10067, aboutPage(text)});
    out.push_back({10068, labelButton(text, 142, 14, "www.example.com", 9, Rgb{214, 226, 220}, kLcdInk, kLcdInk,
                                      Rgb{230, 240, 236})});
    out.push_back({10073, labelButton(text, 36, 12, "PEAK", 7, Rgb{214, 226, 220}, kLcdInk, kLcdInk,
                                      Rgb{230, 240, 236})});
    return out;
}

bool writePictures(const std::string& dir, const std::vector<Picture>& pictures)
{
    for (const Picture& p : pictures) {
        char name[32];
        std::snprintf(name, sizeof name, "/bmp%05d.png", p.id);
        if (!p.img.write(dir + name)) {
            std::fprintf(stderr, "pravexart: cannot write %s%s\n", dir.c_str(), name);
            return false;
        }
    }
    return true;
}
