#include "sarn/engine/Patch.h"
#include "sarn/engine/SarnEngine.h"
#include "sarn/engine/SetString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(PatchTable, RecordAndRowLayouts)
{
    EXPECT_EQ(sizeof(preset), 1840u);
    EXPECT_EQ(offsetof(preset, comment), 32u);
    EXPECT_EQ(offsetof(preset, param), 512u);
    EXPECT_EQ(sizeof(CtlInf), 72u);
    EXPECT_EQ(g_CtlInf.size(), 357u);
}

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
