#pragma once

#include <array>
#include <cstdint>

namespace sarn {

// The editor's layout table: one row of four words per control-table row, in frame pixels of the
// 840 x 610 background. Knobs give x, y (their size comes from their kind); the other controls
// left, top, right, bottom. The effect knobs and on-buttons are relative to their effect box.
// The editor and the artwork generator both read it, so labels and controls stay together.
constexpr int kEditorWidth = 840;
constexpr int kEditorHeight = 610;

constexpr std::array<std::array<int32_t, 4>, 357> buildEditorLayout()
{
    std::array<std::array<int32_t, 4>, 357> t{};
    auto at = [&t](int row, int32_t l, int32_t tp, int32_t r = 0, int32_t b = 0) { t[row] = {l, tp, r, b}; };
    // Oscillator 1 and 2: shape switch, coarse, fine, fat, wave display and its rocker.
    for (int o = 0; o < 2; ++o) {
        const int32_t dx = 310 * o, r = 5 * o;
        at(r + 0, 98 + dx, 58, 142 + dx, 109);
        at(r + 1, 150 + dx, 62);
        at(r + 2, 192 + dx, 62);
        at(r + 3, 236 + dx, 58);
        at(r + 4, 21 + dx, 89, 80 + dx, 110);
        at(335 + o, 84 + dx, 92);
    }
    at(32, 330, 128, 344, 139); // oscillator sync
    // Mixer: oscillator 3 shape and level, mix, noise colour and level.
    at(10, 12, 170, 52, 209);
    at(11, 60, 166);
    at(12, 104, 162);
    at(13, 154, 166);
    at(14, 198, 166);
    // Common: ring modulation, pulse width, FM, FM feedback.
    at(15, 446, 158);
    at(16, 487, 158);
    at(17, 528, 158);
    at(61, 569, 158);
    // Filter: type menu and rocker, cutoff, resonance, envelope amount, offset, key tracking, FM mode.
    at(126, 653, 91, 741, 111);
    at(342, 743, 93);
    at(28, 772, 50);
    at(29, 622, 118);
    at(30, 664, 118);
    at(31, 706, 118);
    at(26, 748, 118);
    at(111, 622, 176, 702, 192);
    // Envelopes: amplifier, filter, modulation; four knobs a row.
    for (int k = 0; k < 4; ++k) {
        at(18 + k, 56 + 48 * k, 232);
        at(22 + k, 56 + 48 * k, 304);
        at(57 + k, 56 + 48 * k, 376);
    }
    // Play: arpeggiator on, mono, keyboard/effect view toggle.
    at(115, 16, 448, 30, 459);
    at(127, 76, 448, 90, 459);
    at(345, 126, 446, 250, 465);
    // LFO 1..3: shape switch, rate, skew, fade in, sync, reset.
    for (int l = 0; l < 3; ++l) {
        const int32_t y = 212 + 64 * l, r = 33 + 9 * l;
        at(r + 0, 600, y + 12, 644, y + 63);
        at(r + 1, 650, y + 12);
        at(r + 2, 700, y + 16);
        at(r + 3, 742, y + 16);
        at(r + 4, 786, y + 18, 800, y + 29);
        at(r + 5, 786, y + 38, 800, y + 49);
    }
    // Master: volume, unison voices, spread, detune, glide.
    at(74, 604, 414);
    at(77, 656, 414);
    at(75, 708, 418);
    at(76, 750, 418);
    at(78, 792, 418);
    // Centre display: pane switch and pane backgrounds (both before the display's shift).
    at(343, 252, 181, 559, 199);
    at(122, 250, 202, 572, 410);
    at(123, 250, 202, 572, 410);
    // Patch pane.
    at(331, 266, 252, 550, 290);
    at(332, 552, 254, 566, 270);
    at(349, 568, 254, 582, 270);
    at(352, 270, 296, 360, 311);
    at(351, 370, 295, 478, 313);
    at(355, 486, 295, 532, 311);
    at(356, 536, 295, 582, 311);
    at(344, 256, 290, 536, 0);
    at(322, 256, 338, 396, 352);
    at(321, 256, 360, 340, 372);
    at(340, 342, 360, 424, 372);
    at(341, 430, 360, 520, 372);
    // Matrix panes: the sort button (the slot rows are placed by their kinds).
    at(353, 548, 232, 582, 246);
    // Arpeggiator pane: the preset menu (the rest is placed by the kinds).
    at(354, 420, 416, 582, 430);
    at(350, 251, 439, 584, 477);
    // Keyboard view: background, wheels, keyboard.
    at(112, 0, 479, 839, 609);
    at(346, 40, 515, 62, 589);
    at(113, 84, 515, 106, 589);
    at(347, 147, 504, 813, 609);
    // Effect boxes until laid out, and their knobs and on-buttons relative to the box.
    for (int k = 0; k < 6; ++k)
        at(323 + k, 10, 10, 10, 10);
    const int32_t x120[2] = {16, 65}, x160[3] = {11, 62, 113}, ys[2] = {26, 77};
    for (int k = 0; k < 4; ++k) {
        at(97 + k, x120[k % 2], ys[k / 2]);
        at(101 + k, x120[k % 2], ys[k / 2]);
        at(106 + k, x120[k % 2], ys[k / 2]);
    }
    for (int k = 0; k < 6; ++k) {
        at(79 + k, x160[k % 3], ys[k / 3]);
        at(85 + k, x160[k % 3], ys[k / 3]);
        at(91 + k, x160[k % 3], ys[k / 3]);
    }
    for (int r : {119, 120, 121})
        at(r, 96, 4, 112, 17);
    for (int r : {116, 117, 118})
        at(r, 136, 4, 152, 17);
    // Controls that are built and never seen.
    at(333, 0, 2780, 50, 2800);
    at(334, 0, 1540, 50, 1560);
    at(337, 0, 1156, 20, 1176);
    at(338, 0, 1500, 20, 1520);
    return t;
}

inline constexpr std::array<std::array<int32_t, 4>, 357> g_config = buildEditorLayout();

} // namespace sarn
