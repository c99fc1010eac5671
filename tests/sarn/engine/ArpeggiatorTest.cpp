// The arpeggiator clock on the engine directly: its notes reach a recording plug-in link at
// their frames.
#include "sarn/engine/SarnHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Sent {
    long frame; // absolute
    int status, note, velocity;
};

struct ArpLink : SarnPluginLink {
    SarnEngine* engine = nullptr;
    long blockStart = 0;
    std::vector<Sent> notes;
    void setParameter(int index, float v) override
    {
        if (index >= 0 && index < kNumPatchParams)
            engine->GetSoundBank()[0].param[index] = v;
        engine->ProcessEvent(index, v);
    }
    float getParameter(int index) override { return engine->GetSoundBank()[0].param[index]; }
    int32_t getProgram() override { return 0; }
    bool isOwnHost() override { return false; }
    void setEffectSlot(int, int) override {}
    void AddNote(int status, int note, int offset, int velocity) override
    {
        notes.push_back({blockStart + offset, status, note, velocity});
    }
};

// The Init Patch with the arpeggiator on, synced to sixteenths (rate 0.5) in `mode`.
struct Arp {
    std::unique_ptr<SarnEngine> e = sarntest::makeEngine();
    ArpLink link;
    long frame = 0;

    explicit Arp(int mode)
    {
        link.engine = e.get();
        e->m_pPlugin = &link;
        link.setParameter(115, 1.0f); // Arp On
        link.setParameter(114, 1.0f); // Arp Sync
        link.setParameter(71, 0.5f);
        link.setParameter(125, static_cast<float>(mode));
        e->SetTempo(120.0);
    }
    ~Arp() { e->m_pPlugin = nullptr; }

    // Holds key at frame 100 of the next block (restarting the clock when no key was held).
    void press(int key, int velocity = 100)
    {
        uint8_t held[128];
        e->ArpKeysAt(100, held);
        bool any = false;
        for (uint8_t v : held)
            any = any || v != 0;
        e->SetArpKey(100, key, velocity, !any);
    }
    void run(long frames)
    {
        for (long done = 0; done < frames; done += 512) {
            link.blockStart = frame;
            e->ProcessArp(512);
            frame += 512;
        }
    }
    std::vector<Sent> ons() const
    {
        std::vector<Sent> r;
        for (const Sent& s : link.notes)
            if (s.status == 0x90)
                r.push_back(s);
        return r;
    }
};

TEST(Arpeggiator, SyncedStepsFallEverySixteenthFromTheKeysFrame)
{
    Arp arp(0);
    for (int k = 0; k < 8; ++k)
        arp.link.setParameter(256 + k, 1.0f / 128.0f + 1e-4f); // every step plays the key
    arp.press(60);
    arp.run(6 * 5513);
    const std::vector<Sent> on = arp.ons();
    ASSERT_GE(on.size(), 6u);
    for (size_t j = 0; j < 6; ++j) {
        EXPECT_EQ(on[j].frame, 100 + static_cast<long>(std::ceil(5512.5 * j))) << j;
        EXPECT_EQ(on[j].note, 60);
    }
    // Each new step first ends the sounding note.
    int offs = 0;
    for (const Sent& s : arp.link.notes)
        offs += s.status == 0x80 && s.frame == on[1].frame && s.note == 60;
    EXPECT_EQ(offs, 1);
    EXPECT_FLOAT_EQ(arp.e->m_pArpNote[0], 1.0f / 128.0f + 1e-4f);
}

TEST(Arpeggiator, ChordModeSendsEveryHeldKeyPerStep)
{
    Arp arp(3);
    arp.press(60);
    arp.press(64);
    arp.press(67);
    arp.run(2 * 5513);
    // Init pattern: step 1 plays, step 2 rests.
    ASSERT_GE(arp.link.notes.size(), 6u);
    const int order[3] = {67, 64, 60};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(arp.link.notes[k].status, 0x90);
        EXPECT_EQ(arp.link.notes[k].note, order[k]);
        EXPECT_EQ(arp.link.notes[k].frame, 100);
        EXPECT_EQ(arp.link.notes[3 + k].status, 0x80);
        EXPECT_EQ(arp.link.notes[3 + k].note, order[k]);
        EXPECT_EQ(arp.link.notes[3 + k].frame, 100 + 5513);
    }
}

TEST(Arpeggiator, OneShotStopsAfterOnePassUntilANewFirstKey)
{
    Arp arp(2);
    ASSERT_EQ(arp.e->m_nArpSteps, 8);
    arp.press(60);
    arp.run(3 * 8 * 5513); // three passes' time
    const std::vector<Sent> on = arp.ons();
    ASSERT_EQ(on.size(), 4u); // steps 1, 3, 5, 7
    EXPECT_LT(on.back().frame, 100 + 8 * 5513);
    // Release everything, press again: the pattern restarts.
    arp.e->SetArpKey(0, 60, 0);
    arp.press(62);
    const long restart = arp.frame;
    arp.run(2 * 5513); // steps 1 and 3 of the new pass
    const std::vector<Sent> again = arp.ons();
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again[4].note, 62);
    EXPECT_EQ(again[4].frame, restart + 100);
}

TEST(Arpeggiator, VoiceModeAlternatesKeysAndTiesHold)
{
    Arp arp(1);
    for (int k = 0; k < 8; ++k)
        arp.link.setParameter(256 + k, k == 5 ? 1.0f : 1.0f / 128.0f + 1e-4f); // step 6 ties
    arp.press(60);
    arp.press(64);
    arp.run(7 * 5513); // steps 1..8 (step 6 a tie)
    const std::vector<Sent> on = arp.ons();
    ASSERT_EQ(on.size(), 7u);
    const int expect[7] = {60, 64, 60, 64, 60, 64, 60};
    for (int j = 0; j < 7; ++j)
        EXPECT_EQ(on[j].note, expect[j]) << j;
    // The tie sends nothing at step 6: the note of step 5 sounds until step 7.
    for (const Sent& s : arp.link.notes)
        EXPECT_NE(s.frame, 100 + static_cast<long>(std::ceil(5512.5 * 5)));
}

TEST(Arpeggiator, HeldKeyChangesTakeEffectAtTheirFramesInTheOrderTheyCame)
{
    Arp arp(0);
    SarnEngine& e = *arp.e;
    uint8_t held[128];
    // On one frame the later change wins; a frame beyond the block counts on into the next.
    e.SetArpKey(300, 60, 90);
    e.SetArpKey(200, 60, 100);
    e.SetArpKey(300, 60, 0);
    e.SetArpKey(700, 64, 80);
    e.ArpKeysAt(199, held);
    EXPECT_EQ(held[60], 0);
    e.ArpKeysAt(250, held);
    EXPECT_EQ(held[60], 100);
    e.ArpKeysAt(300, held);
    EXPECT_EQ(held[60], 0);
    EXPECT_EQ(e.m_nArpHeldVel[60], 0) << "applied before the clock reaches its frame";
    e.ProcessArp(512);
    EXPECT_EQ(e.m_nArpHeldVel[60], 0);
    EXPECT_EQ(e.m_nArpHeldVel[64], 0);
    e.ArpKeysAt(187, held);
    EXPECT_EQ(held[64], 0);
    e.ArpKeysAt(188, held);
    EXPECT_EQ(held[64], 80);
    e.PassArpKeys(512);
    EXPECT_EQ(e.m_nArpHeldVel[64], 80);

    // More changes than the list holds: the earliest take effect early, none is lost, the last
    // of each key stands.
    for (int k = 0; k < 3 * SarnEngine::kArpKeyChanges; ++k)
        e.SetArpKey(k, 20 + k % 100, k < 2 * SarnEngine::kArpKeyChanges ? 1 + k % 127 : 0);
    e.SetArpKey(9000, 1, 5);
    e.ArpKeysAt(8191, held);
    EXPECT_EQ(held[1], 0);
    for (int note = 20; note < 120; ++note)
        EXPECT_EQ(held[note], 0) << note;
    e.ProcessArp(8192);
    e.ProcessArp(8192);
    EXPECT_EQ(e.m_nArpHeldVel[1], 5);
    EXPECT_EQ(e.m_nArpKeyChanges, 0);
    // A reset forgets the changes not yet due.
    e.SetArpKey(100, 70, 100);
    e.Reset();
    e.ProcessArp(512);
    EXPECT_EQ(e.m_nArpHeldVel[70], 0);
}

TEST(Arpeggiator, AFirstKeyPlaysOnItsFrameWhenTheChangesAfterItOverfillTheList)
{
    Arp arp(0);
    arp.link.setParameter(256, 1.0f / 128.0f); // step 1 plays the lowest key
    arp.e->SetArpKey(0, 60, 100, true);
    // A higher key pressed and released over and over behind it.
    for (int k = 0; k < 2 * SarnEngine::kArpKeyChanges; ++k)
        arp.e->SetArpKey(1 + k / 4, 90, k % 2 ? 0 : 50);
    arp.run(512);
    const std::vector<Sent> on = arp.ons();
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on[0].frame, 0);
    EXPECT_EQ(on[0].note, 60);
}

TEST(Arpeggiator, VelocityReadsHalfAfterAReset)
{
    // A step's fingering sets the arpeggiator's velocity, which the global matrix reads as "Arp
    // Vel"; a reset puts it back to 0.5. Slot 1 sends it to the delay LFO's depth (v x a^4, a = 1).
    Arp arp(0);
    arp.link.setParameter(256, 1.0f / 128.0f); // step 1 plays the key
    arp.link.setParameter(288, 0.9f);          // at velocity 0.9
    arp.link.setParameter(128, 9.0f);          // Arp Vel
    arp.link.setParameter(160, 1.0f);
    arp.link.setParameter(192, 46.0f); // LFO 2*FXDly
    arp.press(60);
    arp.run(1024);
    ASSERT_FALSE(arp.ons().empty());
    arp.e->EvaluateMM();
    EXPECT_NEAR(arp.e->m_globLfo.depth, 0.9, 1e-6);
    arp.e->Reset();
    arp.e->EvaluateMM();
    EXPECT_NEAR(arp.e->m_globLfo.depth, 0.5, 1e-6);
}

} // namespace
