// Parameter routing: the special cases and the modulation-source switches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineRig.h"
#include "pravex/modules/CModVoiceManager.h"

using namespace patch;

namespace {

// The queued events of a module on one pin, in list order: {int value, float value}.
std::vector<std::pair<int, float>> Queued(CModule* m, const char* pinName)
{
    std::vector<std::pair<int, float>> out;
    const int pin = m->FindPin(pinName);
    int record = m->GetEventHead();
    for (int k = 0; k < m->GetEventCount(); ++k) {
        const PinEvent& e = m->GetEventRecord(record);
        if (e.pinIndex == pin)
            out.emplace_back(e.intValue, e.floatValue);
        record = e.next;
    }
    return out;
}

TEST(Routing, PitchOffsetsAndBendRangeReachTheirKnobs)
{
    struct Case {
        int index;
        float value;
        float knobValue;  // the knob's output after one block
    };
    const Case cases[] = {
        {85, 1.f, 0.3f},  {85, 0.f, -0.3f},  {85, 0.5f, 0.f},  {97, 6.5f / 7.f, 0.3f},
        {84, 1.f, 7.f / 120.f}, {108, 0.f, -7.f / 120.f}, {82, 0.5f, 0.f}, {118, 1.f, 1.f / 120.f},
        {121, 2.f / 7.f, -0.1f},
    };
    EngineRig rig;
    for (const Case& c : cases) {
        rig.Param(0, c.index, c.value);
        rig.Render(EngineRig::kBlock);
        EXPECT_NEAR(rig.patch->Knob(c.index)->GetValue(), c.knobValue, 1e-6f)
            << "parameter " << c.index << " at " << c.value;
    }

    // Bend range r semitones: the bend knob spans -r/120 .. r/120.
    const std::pair<float, int> ranges[] = {{1.f, 24}, {0.f, 1}, {2.f / 23.f, 3}};
    for (auto [value, semitones] : ranges) {
        rig.Param(0, 137, 1.f);
        rig.Param(0, 138, value);
        rig.Render(EngineRig::kBlock * 40);  // the bend knob glides
        EXPECT_NEAR(rig.patch->Knob(137)->GetValue(), float(semitones) / 120.f, 1e-6f)
            << "range " << value;
    }
}

TEST(Routing, VoiceManagerSettings)
{
    EngineRig rig;
    auto* voiceMan = rig.patch->As<CModVoiceManager>(nVoiceMan);
    const std::pair<float, int> polyphony[] = {
        {1.f, 16}, {1.f / 17.f - 1e-6f, 0}, {1.f / 17.f + 1e-6f, 1}, {0.5f, 8}, {0.f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {2.f, 16}};
    for (auto [value, voices] : polyphony) {
        rig.Param(0, 139, value);
        EXPECT_EQ(voiceMan->GetPolyphony(), voices) << "polyphony " << value;
    }
    const std::pair<float, int> porta[] = {{0.49f, 1}, {0.5f, 0}, {1.f, 0}, {0.f, 1}};
    for (auto [value, mode] : porta) {
        rig.Param(0, 140, value);
        EXPECT_EQ(voiceMan->GetPortaMode(), mode) << "porta mode " << value;
    }
    rig.Param(0, 139, 1.f);
    rig.Param(0, 80, 0.6f);
    EXPECT_EQ(voiceMan->GetMonoMode(), 1);
    rig.Param(0, 80, 0.4f);
    EXPECT_EQ(voiceMan->GetMonoMode(), 0);
}

TEST(Routing, SoloModeToEveryFilter)
{
    EngineRig rig;
    auto solo = [&](int voice) { return Queued(rig.patch->Module(nFilter, voice), "SoloMode"); };
    using Events = std::vector<std::pair<int, float>>;

    rig.Param(0, 241, 1.f);  // part B while solo is off: nothing
    EXPECT_EQ(solo(0), Events{});
    rig.Param(0, 147, 1.f);  // solo on with part B
    EXPECT_EQ(solo(0), (Events{{2, 0.f}}));
    EXPECT_EQ(solo(31), (Events{{2, 0.f}}));
    rig.Render(EngineRig::kBlock);
    rig.Param(5, 241, 0.f);  // part A
    EXPECT_EQ(solo(17), (Events{{1, 0.f}}));
    rig.Render(EngineRig::kBlock);
    rig.Param(0, 147, 0.f);  // solo off: both filters
    EXPECT_EQ(solo(3), (Events{{0, 0.f}}));
}

TEST(Routing, ModulationSectionsSwitchTheirSources)
{
    EngineRig rig;
    CModule* lfo1 = rig.patch->Module(nLFO, 0);
    CModule* lfo2 = rig.patch->Module(nLFO, 1);
    CModule* modEnv1 = rig.patch->Module(nADSR3, 31);
    CModule* arp = rig.patch->Module(nArp);
    using Events = std::vector<std::pair<int, float>>;
    for (int i = 197; i <= 216; ++i)
        rig.plugin.values[i] = 0.5f;
    for (int i : {207, 210, 213, 216})
        rig.plugin.values[i] = 0.f;
    rig.SendAll();
    rig.Render(EngineRig::kBlock);

    // ModMisc1A with source "LFO 1": a destination and an amount away from the centre.
    rig.Param(0, 207, 8.5f / 12.f);
    rig.Param(0, 233, 1.f / 32.f);
    EXPECT_EQ(Queued(lfo1, "OnOff"), Events{});
    rig.Param(0, 205, 0.8f);
    EXPECT_EQ(Queued(lfo1, "OnOff"), (Events{{1, 0.f}}));
    rig.Param(0, 205, 0.9f);  // still needed: nothing more
    EXPECT_EQ(Queued(lfo1, "OnOff"), (Events{{1, 0.f}}));
    rig.Render(EngineRig::kBlock);

    // The ModLFO1 section needs LFO 1 as well; centring Misc1A's amount keeps it on.
    rig.Param(0, 229, 4.f / 32.f);
    rig.Param(0, 201, 0.2f);
    rig.Param(0, 205, 0.5f);
    EXPECT_EQ(Queued(lfo1, "OnOff"), Events{});
    rig.Param(0, 201, 0.5f);
    EXPECT_EQ(Queued(lfo1, "OnOff"), (Events{{0, 0.f}}));
    EXPECT_EQ(Queued(lfo2, "OnOff"), Events{});
    rig.Render(EngineRig::kBlock);

    // Mod envelope 1 through its own section: all 32 instances; two slots that cancel count as
    // unused.
    rig.Param(0, 225, 1.f / 32.f);
    rig.Param(0, 226, 1.f / 32.f);
    rig.Param(0, 197, 0.75f);
    EXPECT_EQ(Queued(modEnv1, "OnOff"), (Events{{1, 0.f}}));
    rig.Render(EngineRig::kBlock);
    rig.Param(0, 198, 0.25f);
    EXPECT_EQ(Queued(modEnv1, "OnOff"), (Events{{0, 0.f}}));
    rig.Render(EngineRig::kBlock);

    // The step output for source "StepVlty" in ModMisc2B.
    rig.Param(0, 216, 1.f);
    rig.Param(0, 239, 3.f / 32.f);
    rig.Param(0, 214, 0.f);
    EXPECT_EQ(Queued(arp, "StepOnOff"), (Events{{1, 0.f}}));
    EXPECT_EQ(rig.engine->GetSectionState()[7], 11);
    EXPECT_EQ(rig.engine->GetSwitchState()[4], 1);
}

TEST(Routing, ChannelPressureAndPlainParametersGoToTheirKnob)
{
    EngineRig rig;
    rig.Midi(3, 0xD0, 127, 0);
    using Events = std::vector<std::pair<int, float>>;
    EXPECT_EQ(Queued(rig.patch->Knob(244), "Input1"), (Events{{0, 1.f}}));
    EXPECT_TRUE(rig.plugin.stored.empty());  // pressure is no program value
    rig.Param(7, 59, 0.25f);
    EXPECT_EQ(Queued(rig.patch->Knob(59), "Input1"), (Events{{0, 0.25f}}));
    // Out of range: ignored.
    rig.engine->SetModuleParameter(0, 243, 1.f);
    rig.engine->SetModuleParameter(0, -1, 1.f);
    rig.engine->SetModuleParameter(0, 246, 1.f);
    EXPECT_EQ(rig.patch->Knob(243)->GetEventCount(), 0);
}

}  // namespace
