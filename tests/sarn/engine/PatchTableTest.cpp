/*
 * Pins the patch data and parameter texts to exact values: the byte layout of a preset record, row
 * names, Init Patch defaults, modulation vocabularies and the strings SetString writes. The table
 * tests read global data. The SetString tests each build an engine, and two of them load
 * parameters through ProcessEvent first, because some texts come from the engine's state and not
 * from the value passed in.
 */
#include "sarn/engine/Patch.h"
#include "sarn/engine/SarnEngine.h"
#include "sarn/engine/SetString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(PatchTable, RecordAndRowLayouts)
{
    EXPECT_EQ(sizeof(preset), 1840u);
    EXPECT_EQ(offsetof(preset, comment), 32u);
    // The 1,328 bytes from here to the record's end hold at most 332 four-byte values, fewer than
    // the 357 rows of g_CtlInf, so not every row index is valid for param.
    EXPECT_EQ(offsetof(preset, param), 512u);
    EXPECT_EQ(sizeof(CtlInf), 72u);
    EXPECT_EQ(g_CtlInf.size(), 357u);
}

// Several probes sit at the ends of numbered runs, such as ModSrc1 at 144 and ModSrc8 at 144 + 7 =
// 151, so a missing or extra row shows up as a shifted name.
TEST(PatchTable, ParameterNames)
{
    const struct {
        int index;
        const char* name;
    } cases[] = {
        {0, "Osc 1 Shape"},    {5, "Osc 2 Shape"},       {28, "Filter Cutoff"},
        {44, "LFO 2 Skew"},    {56, "LFO 3 Reset"},       {64, "Voice 3"},
        {74, "Volume"},        {78, "Glide"},             {106, "FX EQ-2 Type"},
        {109, "FX EQ-2 Gain"}, {110, "Reserved"},         {111, "FM Mode"},
        {144, "ModSrc1"},      {151, "ModSrc8"},          {191, "ModAmt16"},
        {287, "Arp32"},        {319, "ArpFinger32"},      {328, "Effect order - slot 6"},
        {346, "FX Select"},    {356, "FXBLoad"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(g_CtlInf[c.index].name, c.name) << "row " << c.index;
}

} // namespace

namespace {

struct TextCase {
    int index;
    float v;
    const char* text;
};

TEST(SetString, ValueTexts)
{
    auto engine = std::make_unique<SarnEngine>();
    engine->ProcessEvent(77, 0.0f); // one unison voice
    // LFO rates use an exponential scale: 0.5 between 0.1 and 100 Hz is sqrt(0.1 * 100) = 3.16,
    // shown as 3.2 Hz. The gain of parameter 104 is linear: (0.25 - 0.5) * 20 = -5.0 dB.
    const TextCase cases[] = {
        {0, 0.0f, "Saw"},          {0, 1.0f, "Wavetbl"},      {5, 0.5f, "Pulse"},
        {1, 0.75f, "+18"},         {1, 0.5f, "0"},            {1, 0.0f, "-36"},
        {2, 0.5f, "0.0 ct"},       {2, 1.0f, "100.0 ct"},     {3, 0.5f, "50 %"},
        {10, 1.0f, "Triangle"},    {10, 0.5f, "Pulse"},       {31, 0.0f, "-100 %"},
        {31, 0.75f, "+50 %"},      {33, 1.0f, "S+H"},         {34, 0.5f, "3.2 Hz"},
        {36, 0.0f, "Off"},         {36, 1.0f, "10.00 s"},     {73, 1.0f, "+75 %"},
        {77, 0.9f, "1 voice"},     {79, 1.0f, "Chorus II"},   {79, 0.0f, "4-Stage-Ph"},
        {80, 0.0f, "0.05 Hz"},     {85, 0.13f, "Ping-Pong"},  {86, 0.5f, "0"},
        {86, 1.0f, "+64"},         {89, 0.36f, "1/4"},        {90, 1.0f, "1/64T"},
        {91, 0.5f, "Room"},        {93, 0.0f, "0.5 s"},       {95, 0.0f, "0 ms"},
        {95, 0.5f, "50 ms"},       {96, 0.5f, "100 Hz"},      {97, 0.0f, "LP+Crunch"},
        {97, 1.0f, "LP+Clip"},     {98, 1.0f, "20000 Hz"},    {101, 0.5f, "Lo Shelf"},
        {101, 1.0f, "Hi Shelf"},   {102, 0.5f, "316 Hz"},     {103, 0.5f, "1.0"},
        {104, 0.5f, "+0.0 dB"},    {104, 0.25f, "-5.0 dB"},   {104, 1.0f, "+10.0 dB"},
        {109, 0.0f, "-10.0 dB"},   {200, 0.5f, "50 %"},       {328, 0.25f, "25 %"},
    };
    for (const TextCase& c : cases) {
        char text[64] = "unchanged";
        SetString(c.index, text, c.v, engine.get(), sizeof text);
        EXPECT_STREQ(text, c.text) << "parameter " << c.index << " at " << c.v;
    }
}

TEST(SetString, TextsThatReadEngineState)
{
    auto engine = std::make_unique<SarnEngine>();
    char text[64];
    engine->ProcessEvent(77, 1.0f);
    // The count comes from parameter 77 as the engine holds it; the 0.0 passed here has no effect.
    SetString(77, text, 0.0f, engine.get(), sizeof text);
    EXPECT_STREQ(text, "8 voices");
    // A synced LFO shows its note length; LFO 2's switch does not affect LFO 1's text.
    engine->ProcessEvent(46, 1.0f);
    SetString(34, text, 0.5f, engine.get(), sizeof text);
    EXPECT_STREQ(text, "3.2 Hz");
    SetString(43, text, 0.5f, engine.get(), sizeof text);
    EXPECT_STREQ(text, "1/2");
    // The distortion colour's range follows the type: high-pass types reach 2 kHz.
    engine->ProcessEvent(97, 0.125f);
    SetString(98, text, 1.0f, engine.get(), sizeof text);
    EXPECT_STREQ(text, "2000 Hz");
}

TEST(SetString, LeavesArpTextsAndBoundsEveryText)
{
    auto engine = std::make_unique<SarnEngine>();
    char text[64] = "kept";
    SetString(71, text, 0.3f, engine.get(), sizeof text);
    EXPECT_STREQ(text, "kept");
    SetString(72, text, 0.3f, engine.get(), sizeof text);
    EXPECT_STREQ(text, "kept");
    // Values from a damaged chunk: every text stays inside its buffer and terminated.
    const float odd[] = {-1.0f, 1e30f, -1e30f, std::nanf(""), 2.0f};
    for (int i = 0; i < 130; ++i)
        for (float v : odd) {
            // SetString is told 8 bytes while the array has 12, so a write past the limit lands on
            // the 'x' at index 8.
            char small[12];
            std::memset(small, 'x', sizeof small);
            // Where SetString writes nothing, this keeps strlen from running through the
            // unterminated fill.
            small[0] = '\0';
            SetString(i, small, v, engine.get(), 8);
            EXPECT_EQ(small[8], 'x') << "parameter " << i;
            EXPECT_LT(std::strlen(small), 8u) << "parameter " << i;
        }
}

TEST(PatchTable, InitPatchDefaults)
{
    EXPECT_STREQ(initpatch.name, "Init Patch");
    const struct {
        int index;
        float v;
    } cases[] = {{1, 0.5f},     {19, 0.505f},  {28, 1.0f},   {74, 0.365001f}, {110, 0.5f},
                 {128, 1.0f},   {160, 1.0f},   {161, 0.5f},  {191, 0.5f},     {192, 3.0f},
                 {262, 0.01f},  {321, 0.140001f}, {0, 0.0f}, {27, 0.0f},      {323, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(initpatch.param[c.index], c.v) << "parameter " << c.index;
}

TEST(PatchTable, Vocabularies)
{
    EXPECT_STREQ(allsource[6].text, "Const");
    EXPECT_EQ(allsource[6].id, 7);
    EXPECT_STREQ(alldest[33].text, "Mod Relase");
    // Bit n stands for layer n + 1: layers 1, 3 and 5 give 1 + 4 + 16 = 0x15.
    EXPECT_EQ(voiceMASK[15], 0x15); // "1+3+5"
    EXPECT_EQ(voiceMASK[18], 0x0C); // "3+4"
    EXPECT_EQ(voiceMASK[26], 0xAA);
    for (const VocabRow& r : voicecombos)
        EXPECT_GE(r.id, 0);
    int separators = 0;
    for (const VocabRow& r : allfilters)
        separators += r.id == 111;
    EXPECT_EQ(separators, 3);
    // The destinations are ids 0..96 without 40 and 56, each once.
    bool seen[97] = {};
    for (const VocabRow& r : alldest) {
        // The two range checks must end the test on failure, since a bad id would index outside
        // seen below.
        ASSERT_GE(r.id, 0);
        ASSERT_LT(r.id, 97);
        EXPECT_FALSE(seen[r.id]) << r.id;
        seen[r.id] = true;
    }
    EXPECT_FALSE(seen[40]);
    EXPECT_FALSE(seen[56]);
}

} // namespace
