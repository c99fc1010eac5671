// Engine event handling: notes, the sustain pedal, programs, bend, controllers and reset.
#include <gtest/gtest.h>

#include "EngineRig.h"
#include "pravex/modules/CModVoiceManager.h"

using namespace patch;

namespace {

using Keys = std::vector<std::pair<int, bool>>;

struct EventsTest : ::testing::Test {
    EventsTest()
    {
        rig.CleanSine();
        rig.SendAll();
        rig.Render(EngineRig::kBlock);
    }
    void On(int note, int velocity = 100) { rig.Midi(0, 0x90, note, velocity); }
    void Off(int note) { rig.Midi(0, 0x80, note, 0); }
    void Pedal(int value) { rig.Midi(0, 0xB0, 64, value); }
    Keys TakeKeys()
    {
        Keys k = rig.plugin.Keys();
        rig.plugin.editorMessages.clear();
        return k;
    }
    int HeldVoices() const
    {
        return rig.patch->As<CModVoiceManager>(nVoiceMan)->Held().Count();
    }

    EngineRig rig;
};

TEST_F(EventsTest, NotesReachVoicesAndEditors)
{
    On(60, 90);
    EXPECT_EQ(HeldVoices(), 1);
    ASSERT_EQ(rig.plugin.editorMessages.size(), 1u);
    EXPECT_EQ(rig.plugin.editorMessages[0].a, 60);
    EXPECT_EQ(rig.plugin.editorMessages[0].b, 90);
    EXPECT_TRUE(rig.plugin.editorMessages[0].flag);
    TakeKeys();
    rig.Midi(0, 0x93, 60, 0);  // velocity 0 on another channel: a note-off
    EXPECT_EQ(TakeKeys(), (Keys{{60, false}}));
    EXPECT_EQ(HeldVoices(), 0);
    EXPECT_EQ(rig.engine->GetNoteLog().GetCount(), 0);
}

TEST_F(EventsTest, SustainPedal)
{
    // Pedal down, key up, pedal up: one note-off when the pedal rises.
    On(60);
    Pedal(1);  // 1 counts as down
    Off(60);
    EXPECT_EQ(HeldVoices(), 1);
    TakeKeys();
    rig.Midi(17, 0xB0, 64, 0);
    EXPECT_EQ(TakeKeys(), (Keys{{60, false}}));
    EXPECT_EQ(HeldVoices(), 0);

    // Key up and down again under the pedal: two note-ons, no note-off, and nothing at
    // pedal-up for the key that is down again.
    On(62);
    Pedal(127);
    Off(62);
    On(62);
    Pedal(0);
    EXPECT_EQ(TakeKeys(), (Keys{{62, true}, {62, true}}));
    EXPECT_FALSE(rig.engine->GetSustain());

    // Pedal up while up: nothing.
    Pedal(0);
    EXPECT_TRUE(TakeKeys().empty());
}

TEST_F(EventsTest, NoteTheFullLogDroppedIsReleasedAtPedalUp)
{
    Pedal(127);
    for (int n = 20; n < 20 + 65; ++n)
        On(n);
    EXPECT_EQ(rig.engine->GetNoteLog().GetCount(), 64);
    for (int n = 20; n < 20 + 65; ++n)
        Off(n);
    TakeKeys();
    Pedal(0);
    const Keys keys = TakeKeys();
    EXPECT_EQ(keys.size(), 65u);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), std::make_pair(20, false)), 1);
    EXPECT_EQ(HeldVoices(), 0);
}

TEST_F(EventsTest, AllNotesOffAndAllSoundOff)
{
    Pedal(127);
    rig.Midi(0, 0xB0, 123, 0);  // empty log: nothing, pedal untouched
    EXPECT_TRUE(TakeKeys().empty());
    EXPECT_TRUE(rig.engine->GetSustain());

    On(60);
    On(64);
    Off(64);  // released under the pedal, still logged
    TakeKeys();
    rig.Midi(0, 0xB0, 123, 0);
    EXPECT_EQ(TakeKeys(), (Keys{{60, false}, {64, false}}));
    EXPECT_TRUE(rig.engine->GetSustain());

    On(67);
    rig.Render(EngineRig::kBlock * 4);
    TakeKeys();
    rig.Midi(0, 0xB0, 120, 0);
    EXPECT_EQ(TakeKeys(), (Keys{{67, false}}));
    float* l = nullptr;
    float* r = nullptr;
    rig.engine->GetOutputBuffers(&l, &r);
    for (int i = 0; i < EngineRig::kBlock; ++i)
        ASSERT_EQ(l[i], 0.f);
}

TEST_F(EventsTest, ProgramChangeAndBankSelect)
{
    struct Case {
        int current;
        int controller;  // -1 program change
        int value;
        std::vector<std::pair<int, int>> requests;
    };
    const Case cases[] = {
        {130, -1, 5, {{4, 133}}},  {130, 0, 2, {{4, 258}}},  {130, 0, 9, {{4, 2}}},
        {130, 0, 1, {}},           {130, 0, 4, {{4, 514}}},  {0, -1, 127, {{4, 127}}},
    };
    for (const Case& c : cases) {
        rig.plugin.programRequests.clear();
        rig.plugin.program = c.current;
        if (c.controller < 0)
            rig.Midi(4, 0xC0, c.value, 0);
        else
            rig.Midi(4, 0xB0, c.controller, c.value);
        EXPECT_EQ(rig.plugin.programRequests, c.requests) << c.controller << " " << c.value;
    }
}

TEST_F(EventsTest, PitchBendStoresAndRoutes)
{
    const std::pair<int, float> bends[] = {{64, 0.5f}, {127, 1.f}, {0, 0.f}, {32, 0.25f}};
    for (auto [d2, value] : bends) {
        rig.plugin.stored.clear();
        rig.Midi(0, 0xE0, 99, d2);  // the first data byte does not count
        ASSERT_EQ(rig.plugin.stored.size(), 1u);
        EXPECT_EQ(rig.plugin.stored[0], std::make_pair(137, value));
    }
}

TEST_F(EventsTest, LearnedControllersAndParameterEvents)
{
    // Default map: control change 7 drives "Main Volume".
    rig.Midi(0, 0xB0, 7, 127);
    ASSERT_EQ(rig.plugin.stored.size(), 1u);
    EXPECT_EQ(rig.plugin.stored[0], std::make_pair(68, 1.f));
    rig.Render(EngineRig::kBlock * 40);
    EXPECT_NEAR(rig.patch->Knob(68)->GetValue(), 2.f, 1e-5f);
    rig.plugin.stored.clear();
    rig.Midi(0, 0xB0, 2, 100);  // unassigned
    EXPECT_TRUE(rig.plugin.stored.empty());

    // In learn mode a parameter event becomes the target and still reaches its knob; the
    // controller that catches up is bound, and the engine reports learn mode off.
    CMidiLearn* learn = rig.engine->GetMidiLearn();
    rig.engine->SetLearnMode(true);
    rig.Param(0, 59, 0.5f);
    EXPECT_EQ(learn->GetLearnTarget(), 59);
    rig.Render(EngineRig::kBlock * 40);
    EXPECT_NEAR(rig.patch->Knob(59)->GetValue(), 0.25f, 1e-5f);
    rig.Midi(0, 0xB0, 2, 64);
    EXPECT_FALSE(learn->GetLearnMode());
    EXPECT_EQ(rig.plugin.learnMode, 0.f);
    ASSERT_FALSE(rig.plugin.notifications.empty());
    EXPECT_EQ(rig.plugin.notifications.back().code, 10);
    EXPECT_EQ(learn->Lookup(2, CMidiLearn::kTypeCC), 59);
    rig.plugin.stored.clear();
    rig.Midi(0, 0xB0, 2, 127);
    EXPECT_EQ(rig.plugin.stored, (std::vector<std::pair<int, float>>{{59, 1.f}}));
}

TEST_F(EventsTest, ResetReleasesLoggedNotesAndSilences)
{
    On(60);
    On(72);
    rig.Render(EngineRig::kBlock * 8);
    TakeKeys();
    rig.engine->Reset();
    EXPECT_EQ(TakeKeys(), (Keys{{60, false}, {72, false}}));
    EXPECT_EQ(rig.engine->GetNoteLog().GetCount(), 0);
    rig.Render(EngineRig::kBlock * 40);
    EXPECT_EQ(PeakOf(rig.left, rig.left.size() - EngineRig::kBlock, rig.left.size()), 0.f);
}

TEST_F(EventsTest, SendHeldNotesRepeatsTheLog)
{
    On(60, 10);
    On(61, 20);
    Off(60);
    TakeKeys();
    rig.engine->SendHeldNotes();
    ASSERT_EQ(rig.plugin.editorMessages.size(), 1u);
    EXPECT_EQ(rig.plugin.editorMessages[0].a, 61);
    EXPECT_EQ(rig.plugin.editorMessages[0].b, 20);
    EXPECT_TRUE(rig.plugin.editorMessages[0].flag);
}

}  // namespace
