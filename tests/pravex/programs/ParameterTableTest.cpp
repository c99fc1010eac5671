/*
 * Parameter values are floats in one array, and these tests check the texts made from them: names,
 * units and value displays. The label and display functions take the whole array, since the sync
 * and free switches in it change how times and rates are shown. The helpers fill their buffers
 * with x beforehand, so that a terminator the function did not write itself would be noticed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "pravex/shell/programs/ParameterTable.h"
#include "pravex/shell/programs/ProgramBank.h"

using namespace OSTDIG;

namespace {

// A program's values with one or more set, everything else 0.
struct Values {
    float v[kNumParams] = {};
    // Returns the object so that several values can be set in one expression, also on a temporary.
    Values& set(int index, float value)
    {
        v[index] = value;
        return *this;
    }
};

std::string Display(const Values& values, int index, float tempo = 120.f)
{
    char text[64];
    std::memset(text, 'x', sizeof(text));
    GetParameterDisplay(index, values.v, tempo, text);
    EXPECT_LE(std::strlen(text), 8u) << "index " << index;
    return text;
}

std::string Label(const Values& values, int index)
{
    char text[16];
    std::memset(text, 'x', sizeof(text));
    GetParameterLabel(index, values.v, text);
    // Byte 8 must be zero even behind a short label such as dB, so ending the text earlier is not
    // enough.
    EXPECT_EQ(text[8], 0);
    return text;
}

}  // namespace

TEST(ParameterTable, NamesAreSortedAndFitTheirBuffer)
{
    EXPECT_STREQ(ParameterName(0), "AmpEnv A Attack");
    EXPECT_STREQ(ParameterName(68), "Main Volume");
    EXPECT_STREQ(ParameterName(93), "Osc A2 Detune");
    EXPECT_STREQ(ParameterName(128), "Osc B2 Wave");
    EXPECT_STREQ(ParameterName(149), "xArpHold01");
    EXPECT_STREQ(ParameterName(242), "zEQ Mode");
    EXPECT_STREQ(ParameterName(243), "");
    // Strict byte order also rules out equal names, with which the search by name below could give
    // another index. Capitals sort before small letters, which puts the names starting with x and
    // z last.
    for (int i = 1; i < kNumParams; ++i)
        EXPECT_LT(std::strcmp(ParameterName(i - 1), ParameterName(i)), 0) << i;
    char text[32];
    for (int i = 0; i < kNumParams; ++i) {
        std::memset(text, 'x', sizeof(text));
        GetParameterName(i, text);
        EXPECT_EQ(text[24], 0);
        EXPECT_STREQ(text, ParameterName(i));
        EXPECT_EQ(FindParameter(ParameterName(i)), i);
    }
}

TEST(ParameterTable, LabelsFollowSyncAndFree)
{
    Values off, on;
    on.set(kParamSync, 1.f);
    // Synced times and rates are shown as note lengths, so their unit disappears, while units such
    // as % or dB do not depend on sync.
    const struct { int index; const char* syncOff; const char* syncOn; } cases[] = {
        {8, "%", "%"},     {24, "dB", "dB"}, {42, "Hz", "Hz"}, {144, "ms", "ms"},
        {99, "deg", "deg"}, {0, "", ""},     {11, "s", ""},    {32, "s", ""},
        {133, "Hz", ""},   {61, "Hz", ""},   {66, "Hz", ""},   {242, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Label(off, c.index), c.syncOff) << c.index;
        EXPECT_EQ(Label(on, c.index), c.syncOn) << c.index;
    }
    // This switch gives index 61 its Hz back although sync is on; index 66 does not depend on it
    // and stays synced.
    on.set(kParamLfo1Free, 1.f);
    EXPECT_EQ(Label(on, 61), "Hz");
    EXPECT_EQ(Label(on, 66), "");
    // The label switches at 0.5 already, the text only above it.
    Values half;
    // Exactly 0.5 tells the two comparisons apart: the unit is gone, yet the text is still a
    // number without a slash.
    half.set(kParamSync, 0.5f).set(32, 0.8f);
    EXPECT_EQ(Label(half, 32), "");
    EXPECT_EQ(Display(half, 32).find('/'), std::string::npos);
    EXPECT_EQ(Display(half, kParamSync), "On");
}

TEST(ParameterTable, DisplayTexts)
{
    // Choices are found by cutting down to a step. At index 139, 0.1875 x 17 = 3.19 shows 3, and a
    // value just under 1/17 still shows 0. At 225, 27/32 already gives the last name and 26/32 the
    // one before. For the wave at 92, a negative value and NaN fall to the first choice.
    const struct { int index; float value; const char* text; } cases[] = {
        {92, 1.f, "Noise"},       {62, 1.f, "Random"},      {9, 1.f, "Chord"},
        {9, 0.999f, "Chord"},     {9, 0.89f, "Step"},       {225, 0.9f, "DistAmnt"},
        {225, 27.f / 32.f, "DistAmnt"}, {225, 26.f / 32.f, "LFO2Gain"}, {225, 0.f, "None"},
        {42, 0.f, "  1.00"},      {42, 0.5f, "146.16"},     {22, 1.f, "100.00:1"},
        {22, 0.f, "  1.00:1"},    {138, 2.f / 23.f, "3"},   {139, 0.1875f, "3"},
        {181, 100.f / 127.f, "100"}, {165, 0.5f, "0"},      {139, 1.f / 17.f - 0.001f, "0"},
        {0, 0.5f, "  5.00"},      {7, 1.f, " 10.00"},       {8, 0.25f, " 25.00"},
        {60, 0.f, "-10.00"},      {82, 1.f, "  1.00"},      {87, 0.5f, "180.00"},
        {14, 1.f, " 40.00"},      {21, 0.f, "  0.10"},      {23, 1.f, "500.00"},
        {24, 1.f, "-30.00"},      {38, 1.f, " 15.00"},      {144, 1.f, "200.00"},
        {85, 0.f, "-3"},          {85, 1.f, "3"},           {84, 0.f, "-7"},
        {90, 1.f, "8"},           {10, 1.f, "4"},           {13, 1.f, "16"},
        {29, 0.5f, "On"},         {83, 0.49f, "Off"},       {18, 0.4f, "Single"},
        {47, 0.2f, "24"},         {53, 0.7f, "12"},         {140, 0.f, "Slide"},
        {241, 1.f, "Part B"},     {242, 0.f, "1-Pole"},     {37, 0.7f, "Decimate"},
        {44, 0.5f, "A+B"},        {50, 1.f, "None"},        {46, 0.3f, "Lowpass"},
        {12, 0.f, "Key"},         {207, 1.f, "StepVlty"},   {67, 0.f, "Sine"},
        {92, -0.25f, "Sine"},     {92, NAN, "Sine"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Display(Values().set(c.index, c.value), c.index), c.text)
            << c.index << " at " << c.value;
    // Five digits before the point fill all eight characters.
    EXPECT_EQ(Display(Values().set(42, 1.f), 42).size(), 8u);
    EXPECT_EQ(Display(Values().set(41, 1.f), 41).size(), 8u);
}

TEST(ParameterTable, TimeTexts)
{
    Values sync;
    sync.set(kParamSync, 1.f);
    EXPECT_EQ(Display(Values(sync).set(32, 0.8f), 32), "1/4");
    EXPECT_EQ(Display(Values(sync).set(32, 0.f), 32), "1/64");
    EXPECT_EQ(Display(Values(sync).set(32, 1.f), 32), "1/2");
    // This one runs the other way from index 32: larger values give shorter notes.
    EXPECT_EQ(Display(Values(sync).set(11, 0.5f), 11), "1/8");
    EXPECT_EQ(Display(Values(sync).set(11, 0.f), 11), "1/1");
    EXPECT_EQ(Display(Values(sync).set(11, 1.f), 11), "1/64");
    EXPECT_EQ(Display(Values(sync).set(133, 0.2f), 133), "2/1");
    EXPECT_EQ(Display(Values(sync).set(61, 0.f), 61), "8/1D");
    EXPECT_EQ(Display(Values(sync).set(61, 1.f), 61), "1/256T");
    // Free-running LFOs count at 120 BPM whatever the host says.
    Values free(sync);
    free.set(kParamLfo1Free, 1.f);
    // 8/1D is 12 whole notes, 24 s at 120 BPM, so 1/24 = 0.04 Hz; 90 BPM would give 0.03. At the
    // other end, 1/256T lasts 2 / 256 x 2/3 = 0.0052 s, which is 192 Hz.
    EXPECT_EQ(Display(Values(free).set(61, 0.f), 61, 90.f), "  0.04");
    EXPECT_EQ(Display(Values(free).set(61, 1.f), 61, 90.f), "192.00");
    // Out of sync: seconds with three decimals at the host tempo.
    EXPECT_EQ(Display(Values().set(32, 0.f), 32, 120.f), " 0.031");
    // 1/64 lasts 0.015625 s at 240 BPM and shows as 0.015, cut and not rounded.
    EXPECT_EQ(Display(Values().set(32, 0.f), 32, 240.f), " 0.015");
}

TEST(ParameterTable, IntegerAndNumberFormatting)
{
    char text[16];
    // The sign takes one of the eight places, so the limit is 99999999 upwards but -9999999
    // downwards.
    const struct { int32_t value; const char* text; } cases[] = {
        {99999999, "99999999"}, {100000000, "Huge!"}, {-9999999, "-9999999"},
        {-10000000, "-Huge!"},  {0, "0"},
    };
    for (const auto& c : cases) {
        int2string(c.value, text, 8);
        EXPECT_STREQ(text, c.text);
    }
    float2string(1e30f, text, 8);
    EXPECT_EQ(std::strlen(text), 8u);
    // The replacement text obeys the given length as well.
    int2string(100000000, text, 3);
    EXPECT_STREQ(text, "Hug");
}

TEST(ParameterTable, InitProgramShowsItsSettings)
{
    CProgramBank bank;
    bank.InitProgram(0);
    const float* v = bank.Program(0).fParams;
    // Settings are checked through their display texts, which stay the same for a range of raw
    // values.
    auto show = [&](int index) {
        char text[16];
        GetParameterDisplay(index, v, 120.f, text);
        return std::string(text);
    };
    EXPECT_STREQ(bank.Program(0).szName, "Init");
    EXPECT_EQ(show(90), "1");
    EXPECT_EQ(show(102), "0");
    EXPECT_EQ(show(114), "0");
    EXPECT_EQ(show(126), "0");
    EXPECT_EQ(show(92), "Saw");
    EXPECT_EQ(show(116), "Saw");
    EXPECT_EQ(show(46), "Bypass");
    EXPECT_EQ(show(52), "Bypass");
    for (int i = 217; i <= 224; ++i)
        EXPECT_EQ(show(i), "Off") << i;
    EXPECT_EQ(show(139), "3");
    EXPECT_EQ(show(138), "3");
    EXPECT_EQ(show(148), "On");
    EXPECT_EQ(show(18), "Dual");
    EXPECT_EQ(show(181), "100");
    EXPECT_EQ(show(79), "  0.00");
    EXPECT_FLOAT_EQ(v[0], 0.005f);
    EXPECT_FLOAT_EQ(v[32], 0.8f);
    EXPECT_FLOAT_EQ(v[137], 0.5f);
}
