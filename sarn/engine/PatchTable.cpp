/*
 * Builds the control table and the default record from constexpr functions, and spells out the
 * vocabularies as literal rows. Builder writes table rows by index, and buildInitPatch lays a
 * sparse list of defaults over a zeroed record. A VocabRow is identified by its id, which in
 * several tables differs from its row, while a TextRow has no id and is known by its position.
 * Patch.h must be included here, since its extern declarations give these const objects external
 * linkage.
 */
#include "sarn/engine/Patch.h"

// The control table, the default record and the vocabularies, all constant-initialised so that
// any static initialiser may read them.

namespace {

// Copies at most cap - 1 characters and fills the rest with zeros, so nothing from an earlier text
// remains: "Osc FM" in 32 bytes is 6 characters and 26 zeros. Longer text is cut without an error.
constexpr void copyText(char* dst, int cap, const char* src)
{
    int i = 0;
    for (; src[i] != '\0' && i < cap - 1; ++i)
        dst[i] = src[i];
    for (; i < cap; ++i)
        dst[i] = '\0';
}

// Appends n to the text already in dst. Digits that do not fit before the final zero are dropped,
// and n must be 0 or more.
constexpr void appendNumber(char* dst, int cap, int n)
{
    int len = 0;
    while (len < cap && dst[len] != '\0')
        ++len;
    char digits[12] = {};
    int k = 0;
    // Digits come out lowest first and are written back in reverse: 16 is held as '6', '1' and
    // appended as "16". Testing after the body lets 0 give one digit.
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (k > 0 && len < cap - 1)
        dst[len++] = digits[--k];
    if (len < cap)
        dst[len] = '\0';
}

struct Builder {
    std::array<CtlInf, kNumCtlRows> rows{};

    constexpr void set(int i, const char* name, int pane, int kind, int steps)
    {
        CtlInf& r = rows[i];
        for (int k = 0; k < 4; ++k)
            r.rect[k] = 0;
        r.reserved4 = 0;
        r.pane = pane;
        r.kind = kind;
        r.reserved7 = 0;
        r.steps = steps;
        r.flag = 0;
        copyText(r.name, 32, name);
    }
    // name + number, for runs such as "Voice 1".."Voice 8".
    constexpr void setNumbered(int i, const char* stem, int n, int pane, int kind, int steps)
    {
        set(i, stem, pane, kind, steps);
        appendNumber(rows[i].name, 32, n);
    }
    // Copies finished rows, so the source rows have to be set first. Names are copied too and need
    // their number changed afterwards.
    constexpr void copyRun(int to, int from, int count)
    {
        for (int k = 0; k < count; ++k)
            rows[to + k] = rows[from + k];
    }
};

// Sets each index from 0 to 356 once. The numbers after each name are pane, kind and steps; with 3
// steps, a value of 0.5 gives 1.5, which truncates to choice 1.
constexpr std::array<CtlInf, kNumCtlRows> buildCtlInf()
{
    Builder b;
    // Host parameters 0..110 (the rows of the switchable effect and arpeggiator panes carry
    // pane flag 1).
    b.set(0, "Osc 1 Shape", 0, 3, 3);
    b.set(1, "Osc 1 Coarse", 0, 36, 128);
    b.set(2, "Osc 1 Fine", 0, 36, 128);
    b.set(3, "Osc 1 Fat", 0, 0, 128);
    b.set(4, "Osc 1 Wave", 0, 8, 128);
    b.set(5, "Osc 2 Shape", 0, 3, 3);
    b.set(6, "Osc 2 Coarse", 0, 36, 128);
    b.set(7, "Osc 2 Fine", 0, 36, 128);
    b.set(8, "Osc 2 Fat", 0, 0, 128);
    b.set(9, "Osc 2 Wave", 0, 8, 128);
    b.set(10, "Osc 3 Shape", 0, 13, 2);
    b.set(11, "Osc 3 Level", 0, 12, 128);
    b.set(12, "Osc Mix", 0, 0, 128);
    b.set(13, "Noise Colour", 0, 12, 128);
    b.set(14, "Noise Level", 0, 12, 128);
    b.set(15, "Osc Common RM", 0, 12, 128);
    b.set(16, "Osc Common PW", 0, 12, 128);
    b.set(17, "Osc FM", 0, 12, 128);
    b.set(18, "Amp Attack", 0, 12, 128);
    b.set(19, "Amp Decay", 0, 12, 128);
    b.set(20, "Amp Sustain", 0, 12, 128);
    b.set(21, "Amp Release", 0, 12, 128);
    b.set(22, "Filter Attack", 0, 12, 128);
    b.set(23, "Filter Decay", 0, 12, 128);
    b.set(24, "Filter Sustain", 0, 12, 128);
    b.set(25, "Filter Release", 0, 12, 128);
    b.set(26, "Filter Keytrack", 0, 12, 128);
    b.set(27, "Filter Reserved", 0, 9, 1);
    b.set(28, "Filter Cutoff", 0, 0, 128);
    b.set(29, "Filter Resonance", 0, 12, 128);
    b.set(30, "Filter Env Amt", 0, 12, 128);
    b.set(31, "Filter Offset", 0, 36, 128);
    b.set(32, "Osc Sync", 0, 1, 1);
    b.set(33, "LFO 1 Shape", 0, 3, 3);
    b.set(34, "LFO 1 Rate", 0, 0, 128);
    b.set(35, "LFO 1 Skew", 0, 12, 128);
    b.set(36, "LFO 1 Fade In", 0, 12, 128);
    b.set(37, "LFO 1 Sync", 0, 1, 1);
    b.set(38, "LFO 1 Reset", 0, 1, 1);
    // These rows hold places: dropping them would shift the parameter numbers that follow, which
    // records and the host share.
    for (int i = 39; i <= 41; ++i)
        b.set(i, "Reserved", 0, 9, 128);
    // Rows 33 to 38 land on 42 to 47 here and on 51 to 56 below, which keeps the LFOs 9 indices
    // apart.
    b.copyRun(42, 33, 6);
    for (int i = 48; i <= 50; ++i)
        b.set(i, "Reserved", 0, 9, 128);
    b.copyRun(51, 33, 6);
    for (int k = 0; k < 6; ++k) {
        // Position 4 is the digit in "LFO 1 Shape"; with a longer or shorter stem this would
        // overwrite another character.
        b.rows[42 + k].name[4] = '2';
        b.rows[51 + k].name[4] = '3';
    }
    b.set(57, "Mod Attack", 0, 12, 128);
    b.set(58, "Mod Decay", 0, 12, 128);
    b.set(59, "Mod Sustain", 0, 12, 128);
    b.set(60, "Mod Release", 0, 12, 128);
    b.set(61, "FM Feedback", 0, 12, 128);
    for (int k = 0; k < 8; ++k)
        b.setNumbered(62 + k, "Voice ", k + 1, 0, 35, k < 2 ? 128 : 1);
    b.set(70, "Arp Range", 0, 12, 128);
    b.set(71, "Arp Rate", 1, 39, 128);
    b.set(72, "Arp Length", 1, 41, 128);
    b.set(73, "Arp Swing", 1, 40, 128);
    b.set(74, "Volume", 0, 0, 128);
    b.set(75, "Voice Spread", 0, 12, 128);
    b.set(76, "Voice Detune", 0, 12, 128);
    b.set(77, "Voices", 0, 0, 128);
    b.set(78, "Glide", 0, 12, 128);
    b.set(79, "FX Phaser Type", 1, 12, 128);
    b.set(80, "FX Phaser Rate", 1, 12, 128);
    b.set(81, "FX Phaser Freq", 1, 12, 128);
    b.set(82, "FX Phaser Fbk", 1, 12, 128);
    b.set(83, "FX Phaser Amt", 1, 12, 128);
    b.set(84, "FX Phaser Depth", 1, 12, 128);
    b.set(85, "FX Delay Type", 1, 12, 1);
    b.set(86, "FX Delay Colour", 1, 36, 1);
    b.set(87, "FX Delay Feedbk", 1, 12, 1);
    b.set(88, "FX Delay Amt", 1, 12, 1);
    b.set(89, "FX Delay Rate-L", 1, 12, 1);
    b.set(90, "FX Delay Rate-R", 1, 12, 1);
    b.set(91, "FX Reverb Type", 1, 12, 1);
    b.set(92, "FX Reverb Damp", 1, 12, 1);
    b.set(93, "FX Reverb Decay", 1, 12, 1);
    b.set(94, "FX Reverb Amt", 1, 12, 1);
    b.set(95, "FX Reverb Predly", 1, 12, 1);
    b.set(96, "FX Reverb Locut", 1, 12, 128);
    b.set(97, "FX Dist Type", 1, 12, 1);
    b.set(98, "FX Dist Colour", 1, 12, 1);
    b.set(99, "FX Dist Drive", 1, 12, 1);
    b.set(100, "FX Dist Amt", 1, 12, 1);
    b.set(101, "FX EQ-1 Type", 1, 12, 1);
    b.set(102, "FX EQ-1 Freq", 1, 12, 1);
    b.set(103, "FX EQ-1 Q", 1, 12, 1);
    b.set(104, "FX EQ-1 Gain", 1, 36, 1);
    b.set(105, "Reserved", 1, 9, 1);
    b.copyRun(106, 101, 4);
    // Position 6 is the digit in "FX EQ-1 Type", so rows 106 to 109 become the second band's.
    for (int k = 0; k < 4; ++k)
        b.rows[106 + k].name[6] = '2';
    b.set(110, "Reserved", 1, 9, 1);

    // Patch parameters beyond the host's range.
    b.set(111, "FM Mode", 0, 44, 1);
    b.set(112, "FX", 0, 33, 128);
    b.set(113, "mWheel", 0, 15, 128);
    b.set(114, "Arp Sync", 1, 43, 1);
    b.set(115, "Arp On", 0, 1, 1);
    b.set(116, "FX Phaser On", 1, 1, 1);
    b.set(117, "FX Delay On", 1, 1, 1);
    b.set(118, "FX Reverb On", 1, 1, 1);
    b.set(119, "FX Dist On", 1, 1, 1);
    b.set(120, "FX EQ-1 On", 1, 1, 1);
    b.set(121, "FX EQ-2 On", 1, 1, 1);
    b.set(122, "MatrixBG21", 1, 33, 1);
    b.set(123, "PatchBG1", 0, 33, 1);
    b.set(124, "MatrixBG2", 1, 33, 1);
    b.set(125, "Arp Mode", 1, 42, 2);
    b.set(126, "Filter Type", 0, 30, 20);
    b.set(127, "Mono Mode", 0, 1, 1);
    // Each run of 32 rows carries the 16 slot names twice.
    for (int k = 0; k < 32; ++k) {
        // Row 145 has k = 17 and gets the number 17 % 16 + 1 = 2, the same name as row 129.
        b.setNumbered(128 + k, "ModSrc", k % 16 + 1, 1, 18, 128);
        b.setNumbered(160 + k, "ModAmt", k % 16 + 1, 1, 19, 128);
        b.setNumbered(192 + k, "ModDst", k % 16 + 1, 1, 20, 128);
        b.setNumbered(224 + k, "ModVoc", k % 16 + 1, 1, 21, 128);
        // The two arpeggiator runs do not wrap: their numbers go from 1 to 32, so row 287 is
        // "Arp32".
        b.setNumbered(256 + k, "Arp", k + 1, 1, 24, 1);
        b.setNumbered(288 + k, "ArpFinger", k + 1, 1, 26, 1);
    }
    b.set(320, "Arp Steps", 1, 25, 1);
    b.set(321, "Poly", 0, 23, 128);
    b.set(322, "PatchCategory", 0, 47, 128);
    for (int k = 0; k < 6; ++k)
        b.setNumbered(323 + k, "Effect order - slot ", k + 1, 1, 51, 1);

    // Editor-only controls; the index is the control tag.
    b.set(329, "Osc 1 Wave", 0, 17, 128);
    b.set(330, "Osc 2 Wave", 0, 17, 128);
    b.set(331, "Preset", 0, 6, 128);
    b.set(332, "PresetLeft", 0, 16, 128);
    b.set(333, "AMP ADSR", 0, 10, 128);
    b.set(334, "FLT ADSR", 0, 10, 128);
    b.set(335, "PresetUpDown", 0, 16, 128);
    b.set(336, "PresetUpDown", 0, 16, 128);
    b.set(337, "Switch Panes", 1, 22, 128);
    b.set(338, "Switch Panes", 1, 22, 128);
    b.set(339, "FX", 0, 9, 128);
    b.set(340, "BendUp", 0, 28, 128);
    b.set(341, "BendDn", 0, 29, 128);
    b.set(342, "FiltUpDown", 0, 16, 128);
    b.set(343, "FX Select", 0, 32, 2);
    b.set(344, "FX Select", 0, 34, 2);
    b.set(345, "FX Select", 0, 37, 2);
    // Patch.h addresses this row as kPitchWheel, and its kind 15 is that of "mWheel" at 113. Rows
    // 343 to 347 share one name, so a name does not identify a row.
    b.set(346, "FX Select", 0, 15, 128);
    b.set(347, "FX Select", 0, 38, 128);
    b.set(348, "Preset", 0, 9, 128);
    b.set(349, "PresetRght", 0, 16, 128);
    b.set(350, "Url", 0, 11, 128);
    b.set(351, "CAT", 0, 46, 128);
    b.set(352, "BNK", 0, 48, 128);
    b.set(353, "Matrix Sort", 1, 45, 128);
    b.set(354, "Arp Mode", 1, 49, 2);
    b.set(355, "FXPLoad", 0, 50, 128);
    b.set(356, "FXBLoad", 0, 50, 2);
    return b.rows;
}

struct Value {
    int index;
    float v;
};

// The non-zero defaults; every other value is 0.
constexpr Value kInitValues[] = {
    {1, 0.5f}, {2, 0.5f}, {6, 0.5f}, {7, 0.5f}, {16, 0.5f}, {19, 0.505f}, {20, 1.0f},
    {23, 0.495f}, {24, 1.0f}, {28, 1.0f}, {31, 0.5f}, {33, 0.666667f}, {34, 0.5f}, {35, 0.5f},
    {42, 0.666667f}, {43, 0.5f}, {44, 0.5f}, {51, 0.666667f}, {52, 0.5f}, {53, 0.5f}, {58, 0.5f},
    {71, 0.65f}, {72, 0.5f}, {73, 0.5f}, {74, 0.365001f}, {81, 0.505f}, {83, 1.0f}, {86, 0.505f},
    {88, 0.5f}, {89, 0.5f}, {90, 0.515f}, {92, 0.51f}, {93, 0.58f}, {94, 0.505f}, {98, 1.0f},
    {99, 0.5f}, {100, 1.0f}, {102, 0.5f}, {103, 0.5f}, {104, 0.5f}, {105, 0.5f}, {107, 0.5f},
    {108, 0.5f}, {109, 0.5f}, {110, 0.5f}, {114, 1.0f}, {128, 1.0f}, {160, 1.0f}, {192, 3.0f},
    {256, 0.007815f}, {258, 0.007815f}, {260, 0.007815f}, {262, 0.01f}, {288, 0.5f},
    {320, 0.230003f}, {321, 0.140001f},
};

constexpr preset buildInitPatch()
{
    preset p{};
    copyText(p.name, 32, "Init Patch");
    for (int i = 0; i < kNumRecordParams; ++i)
        p.param[i] = 0.0f;
    // Some defaults sit just above a step: 0.666667 at the LFO shapes times 3 steps is 2.000001,
    // choice 2, where 0.666666 would truncate to 1.
    for (const Value& v : kInitValues)
        p.param[v.index] = v.v;
    // Starts at 161 so that the first amount, at 160, keeps its 1.0. An entry for 161 to 191 in
    // the list would be overwritten here.
    for (int i = 161; i <= 191; ++i)
        p.param[i] = 0.5f;
    return p;
}

} // namespace

// const alone does not force constant initialisation: if buildCtlInf stopped being a constant
// expression, this could still compile and be filled at start-up, too late for static initialisers
// that run earlier.
const std::array<CtlInf, kNumCtlRows> g_CtlInf = buildCtlInf();
const preset initpatch = buildInitPatch();

// Row order is not id order: row 6 holds id 7, "Const". The default record's 1 at kModSrc is
// "Velocity" here. Leaving out a row without changing the declared size would add a zeroed one, a
// second id 0.
const VocabRow allsource[26] = {
    {0, "---"}, {1, "Velocity"}, {2, "Note #"}, {3, "MWheel"}, {4, "PWheel"}, {5, "ATouch"},
    {7, "Const"}, {6, "Random"}, {8, "Arp Note"}, {9, "Arp Vel"}, {10, "Breath"}, {11, "Foot"},
    {12, "Expr"}, {13, "LFO 1"}, {14, "LFO 2"}, {15, "LFO 3"}, {16, "LFO1*MW"}, {17, "LFO2*MW"},
    {18, "LFO3*MW"}, {19, "LFO1*AT"}, {20, "LFO2*AT"}, {21, "LFO3*AT"}, {24, "Voice #"},
    {25, "Mod Env"}, {23, "Filter Env"}, {22, "Amp Env"},
};

// The ids run to 96 over 95 rows, with no 40 and no 56, so an id can lie past the end of the table
// and a search can find nothing. "MM Amount n" has id 60 + n, from 61 to 84.
const VocabRow alldest[95] = {
    {0, "---"}, {11, "Osc 1 Semi"}, {12, "Osc 2 Semi"}, {47, "Osc 1 Fine"}, {48, "Osc 2 Fine"},
    {49, "Osc 1 Fat"}, {50, "Osc 2 Fat"}, {15, "Osc 1 Wave"}, {16, "Osc 2 Wave"},
    {32, "Osc 1 Phase"}, {33, "Osc 2 Phase"}, {53, "Osc 1 KeyTrk"}, {54, "Osc 2 KeyTrk"},
    {93, "Osc 2 OneShot"}, {37, "Osc 3 Level"}, {87, "Osc 3 Phase"}, {8, "Osc Mix"},
    {27, "Noise Level"}, {89, "Noise Colour"}, {25, "Pulse Width"}, {14, "Ring Mod"},
    {30, "FM 1"}, {52, "FM 2"}, {91, "FM Depth"}, {5, "Filter Cutoff"}, {26, "Filter Reso"},
    {6, "Filter Env"}, {92, "Filter KeyTrk"}, {13, "Filter Type"}, {51, "Filter Offset"},
    {57, "Mod Attack"}, {58, "Mod Decay"}, {59, "Mod Sustain"}, {60, "Mod Relase"},
    {21, "Filter Attack"}, {22, "Filter Decay"}, {23, "Filter Sustain"}, {24, "Filter Release"},
    {85, "Spike Hard"}, {55, "Spike Soft"}, {17, "Amp Attack"}, {31, "Amp Hold"},
    {18, "Amp Decay"}, {19, "Amp Sustain"}, {20, "Amp Release"}, {96, "Breath Curve"},
    {94, "MWheel Curve"}, {95, "Velocity Curve"}, {34, "LFO 1 Rate"}, {35, "LFO 2 Rate"},
    {36, "LFO 3 Rate"}, {43, "LFO 1 Phase"}, {44, "LFO 2 Phase"}, {45, "LFO 3 Phase"},
    {39, "LFO 1*Semi"}, {9, "LFO 1*Fine"}, {38, "LFO 1*PW"}, {10, "LFO 2*Cutoff"},
    {42, "LFO 2*EnvAmt"}, {46, "LFO 2*FXDly"}, {28, "LFO 3*Amp"}, {29, "LFO 3*Pan"},
    {41, "LFO 3*Comb"}, {61, "MM Amount 1"}, {62, "MM Amount 2"}, {63, "MM Amount 3"},
    {64, "MM Amount 4"}, {65, "MM Amount 5"}, {66, "MM Amount 6"}, {67, "MM Amount 7"},
    {68, "MM Amount 8"}, {69, "MM Amount 9"}, {70, "MM Amount 10"}, {71, "MM Amount 11"},
    {72, "MM Amount 12"}, {73, "MM Amount 13"}, {74, "MM Amount 14"}, {75, "MM Amount 15"},
    {76, "MM Amount 16"}, {77, "MM Amount 17"}, {78, "MM Amount 18"}, {79, "MM Amount 19"},
    {80, "MM Amount 20"}, {81, "MM Amount 21"}, {82, "MM Amount 22"}, {83, "MM Amount 23"},
    {84, "MM Amount 24"}, {1, "Pitch Semi"}, {2, "Pitch Fine"}, {86, "FX Dry/Wet"},
    {7, "Detune"}, {90, "Pan Spread"}, {4, "Pan"}, {88, "Level (dB)"}, {3, "Volume"},
};

// Rows 0 to 14 match their ids, but row 15 holds id 18, "3+4". The id, not the row, selects the
// entry in voiceMASK.
const VocabRow voicecombos[27] = {
    {0, "---"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}, {7, "7"}, {8, "8"},
    {9, "1+2"}, {10, "1+3"}, {11, "1+4"}, {12, "1+5"}, {13, "2+3"}, {14, "2+4"}, {18, "3+4"},
    {19, "5+6"}, {20, "7+8"}, {21, "1+2+3"}, {15, "1+3+5"}, {16, "2+3+4"}, {17, "2+4+6"},
    {23, "3+4+5"}, {22, "4+5+6"}, {24, "4+6+8"}, {25, "Odd"}, {26, "Even"},
};

// Bit v - 1 stands for voice v: id 15, "1+3+5", is 1 + 4 + 16 = 0x15. Id 0 sets 16 bits, which
// include the eight numbered voices. Changing an id in voicecombos means moving its mask here.
const int32_t voiceMASK[27] = {
    0xFFFF, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x03, 0x05, 0x09, 0x11, 0x06,
    0x0A, 0x15, 0x0E, 0x2A, 0x0C, 0x30, 0xC0, 0x07, 0x38, 0x1C, 0xA8, 0x55, 0xAA,
};

// The three "-" rows split the list into groups of 4, 5, 4 and 5. Their id 111 repeats and so does
// not identify a row, while the other ids run from 0 to 17 once each.
const VocabRow allfilters[21] = {
    {0, "Lowpass 12dB"}, {1, "Lowpass 24dB"}, {17, "LP Ladder 12dB"}, {7, "LP Ladder 24dB"},
    {111, "-"}, {8, "LP24 -> LP12"}, {9, "BP12 -> LP12"}, {10, "BS12 -> LP12"},
    {11, "HP12 -> LP12"}, {3, "Comb -> LP24"}, {111, "-"}, {2, "LP12+Dist"},
    {4, "LP12+Bitcrush"}, {6, "LP12+Follow"}, {5, "LP24+Saturation"}, {111, "-"},
    {16, "LP/BP/HP Sweep"}, {12, "LP12/LP12 Split"}, {13, "BP12/LP12 Split"},
    {14, "BS12/LP12 Split"}, {15, "HP12/LP12 Split"},
};

// The first row is id 3; id 0, "Mode: Simple", is the fifth.
const VocabRow arpmodes[7] = {
    {3, "Mode: Chord"}, {6, "Mode: Duophonic"}, {5, "Mode: Dynamic"}, {4, "Mode: Modulation"},
    {0, "Mode: Simple"}, {2, "Mode: One Shot"}, {1, "Mode: Voice 2/4/6/8"},
};

// Ids start at 1, so id n is row n - 1, and the 0 that the default record holds at kCategory
// matches no row.
const VocabRow categories1[13] = {
    {1, "Category: Arpeggiated"}, {2, "Category: Bass"}, {3, "Category: Chords"},
    {4, "Category: Drums"}, {5, "Category: Keys"}, {6, "Category: Leads"},
    {7, "Category: Mallet"}, {8, "Category: Pads"}, {9, "Category: Plucked"},
    {10, "Category: Sound Effects"}, {11, "Category: Synth"}, {12, "Category: Textures"},
    {13, "Category: Wind"},
};

// Shares its ids with categories1, so the two must stay in step though the wording differs: id 5
// is "Category: Keys" there and "Keyboards" here.
const VocabRow categories2[13] = {
    {1, "Arpeggiated"}, {2, "Bass"}, {3, "Chords"}, {4, "Drums"}, {5, "Keyboards"},
    {6, "Leads"}, {7, "Mallets"}, {8, "Pads"}, {9, "Plucked"}, {10, "Sound Effects"},
    {11, "Synths"}, {12, "Textures"}, {13, "Wind"},
};

// Eight lengths in threes, starred, plain and T, so the plain one of group i is row 3 * i + 1:
// "1/4" is group 2, row 7.
const TextRow arplengths[24] = {
    {"1/1*"}, {"1/1"}, {"1/1T"}, {"1/2*"}, {"1/2"}, {"1/2T"}, {"1/4*"}, {"1/4"},
    {"1/4T"}, {"1/8*"}, {"1/8"}, {"1/8T"}, {"1/16*"}, {"1/16"}, {"1/16T"}, {"1/32*"},
    {"1/32"}, {"1/32T"}, {"1/64*"}, {"1/64"}, {"1/64T"}, {"1/128*"}, {"1/128"}, {"1/128T"},
};

// Starts three lengths earlier than arplengths, so a text found in both is 9 rows further down
// here: "1/4" is row 16.
const TextRow ddlengths[27] = {
    {"8/1*"}, {"8/1"}, {"8/1T"}, {"4/1*"}, {"4/1"}, {"4/1T"}, {"2/1*"}, {"2/1"}, {"2/1T"},
    {"1/1*"}, {"1/1"}, {"1/1T"}, {"1/2*"}, {"1/2"}, {"1/2T"}, {"1/4*"}, {"1/4"}, {"1/4T"},
    {"1/8*"}, {"1/8"}, {"1/8T"}, {"1/16*"}, {"1/16"}, {"1/16T"}, {"1/32*"}, {"1/32"},
    {"1/32T"},
};

// Rows 7 and 8 both read "Diffuse", so a text cannot be turned back into its row.
const TextRow fxTypes[16] = {
    {"Simple"}, {"Ping-Pong"}, {"PP 75%"}, {"PP 50%"}, {"PP 25%"}, {"PP 10%"},
    {"Multi-Tap"}, {"Diffuse"}, {"Diffuse"}, {"[Res4]"}, {"[Res5]"}, {"[Res6]"},
    {"[Res7]"}, {"[Res8]"}, {"[Res9]"}, {"[Res10]"},
};

const TextRow fxTypesRvb[5] = {
    {"Diffuse-1"}, {"Diffuse-2"}, {"Room"}, {"Hall"}, {"Cathedral"},
};

// As in the other TextRow tables, a text over 15 characters does not compile, because the
// terminating zero needs the 16th byte.
const TextRow fxPhaserTypes[7] = {
    {"4-Stage-Ph"}, {"6-Stage-Ph"}, {"8-Stage-Ph"}, {"Flanger+"}, {"Flanger-"}, {"Chorus I"},
    {"Chorus II"},
};
