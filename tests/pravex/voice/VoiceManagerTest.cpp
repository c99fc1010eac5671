/*
 * Feeds notes to the voice manager and checks which voice plays, when its gate moves and how its
 * pitch glides. A VoiceRig takes On and Off events at frame offsets within the coming block, Block
 * or Blocks renders them, and gate, pitch and env then hold one growing trace per voice. The held,
 * released and free lists change as soon as an event is given, while the traces need a rendered
 * block. Trace indexes count from the start, so tests add rig.frame to an offset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pravex/voice/VoiceRig.h"

namespace {

class VoiceManagerAtRate : public ::testing::TestWithParam<float> {};

TEST(VoiceManager, PitchAndVelocityValues)
{
    EXPECT_EQ(CModVoiceManager::PitchOf(69), 0.5f);
    // An octave is 0.1 of pitch, so 57 and 81 lie one step either side of 69.
    EXPECT_FLOAT_EQ(CModVoiceManager::PitchOf(57), 0.4f);
    EXPECT_FLOAT_EQ(CModVoiceManager::PitchOf(81), 0.6f);
    EXPECT_FLOAT_EQ(CModVoiceManager::VelocityOf(127), 1.f);
}

TEST(VoiceManager, HeldVoicesNeverExceedTheLimitAndTheOldestIsStolen)
{
    for (int limit : {1, 4, 16}) {
        SCOPED_TRACE(limit);
        // The rig has 32 voices, more than the polyphony limit can reach, so a stealing note can
        // start on a fresh voice while the stolen one is still fading.
        VoiceRig rig(44100.f, 32);
        rig.vm->SetPolyphony(0, limit);
        // Note i arrives at frame i, which gives every theft a frame of its own.
        for (int i = 0; i < limit + 3; ++i)
            rig.On(i, 40 + i);
        rig.Block();
        ASSERT_EQ(rig.vm->Held().Count(), limit);
        for (int k = 0; k < limit; ++k)  // the newest notes, oldest first
            EXPECT_EQ(rig.vm->Record(rig.vm->Held().At(k)).note, 40 + 3 + k);
        // The three stolen voices were gated off at the stealing note's frame.
        for (int i = 0; i < 3; ++i) {
            const int v = i;  // voices are taken in order from a fresh free list
            EXPECT_FALSE(rig.vm->Held().Contains(v));
            EXPECT_EQ(rig.gate[size_t(v)].back(), 0.f);
            // Note limit + i steals voice i on its own frame: with a limit of 4, the fifth note
            // gates off voice 0 at frame 4.
            EXPECT_EQ(rig.gate[size_t(v)][size_t(limit + i)], 0.f);
        }
    }
}

TEST(VoiceManager, PolyphonyIsClampedToItsRange)
{
    VoiceRig rig(44100.f, 32);
    // The accepted range is 0 to 16, and values outside it are pulled to the nearer end.
    rig.vm->SetPolyphony(0, 40);
    EXPECT_EQ(rig.vm->GetPolyphony(), 16);
    rig.vm->SetPolyphony(0, -3);
    EXPECT_EQ(rig.vm->GetPolyphony(), 0);
}

TEST_P(VoiceManagerAtRate, StolenVoiceFadesOutFromTheStealingNotesFrame)
{
    const float rate = GetParam();
    VoiceRig rig(rate, 32, true);
    rig.Envelope(0.f, 0.f, 1.f, 0.5f);
    rig.vm->SetPolyphony(0, 2);
    rig.On(0, 60);
    rig.On(0, 64);
    rig.Blocks(4);
    // The absolute frame where the coming block starts, taken before rendering moves it on.
    const int start = int(rig.frame);
    rig.On(10, 67);
    const int fade = rig.adsr->GetInstance(0)->GetFadeLength();
    // The fade lasts 0.03 s, which is 1323 frames at 44100 Hz and 1440 at 48000 Hz.
    EXPECT_EQ(fade, int(0.03f * rate));
    rig.Blocks((fade + 200) / 64 + 1);

    const auto& stolen = rig.env[0];
    const size_t t = size_t(start + 10);
    EXPECT_EQ(stolen[t - 1], 1.f);
    EXPECT_GT(stolen[t], 0.99f);
    // Halfway through, the level should be near one half; the wide bounds leave the exact curve
    // open.
    EXPECT_GT(stolen[t + size_t(fade) / 2], 0.3f);
    EXPECT_LT(stolen[t + size_t(fade) / 2], 0.7f);
    // The level may not rise during the fade, so a click or a restarted envelope would fail here.
    for (size_t i = t; i < t + size_t(fade); ++i)
        ASSERT_LE(stolen[i + 1], stolen[i]) << "frame " << i;
    EXPECT_EQ(stolen[t + size_t(fade) + 2], 0.f);
    // The other held voice keeps sounding; the new note starts on a third voice at frame 10.
    EXPECT_EQ(rig.env[1].back(), 1.f);
    EXPECT_EQ(rig.gate[2][t - 1], 0.f);
    EXPECT_EQ(rig.gate[2][t], 1.f);
    EXPECT_EQ(rig.vm->Record(2).note, 67);
}

TEST(VoiceManager, ReleasedVoicesAreStolenBeforeHeldOnes)
{
    VoiceRig rig(44100.f, 32);
    rig.vm->SetPolyphony(0, 4);
    for (int n : {60, 62, 64})
        rig.On(0, n);
    rig.On(1, 65);
    rig.Off(5, 65);  // voice 3 sounds its release
    rig.Block();
    ASSERT_EQ(rig.vm->Released().Count(), 1);
    // Three held voices and one released voice fill the limit of 4, so this note must end voice 3
    // and leave the held ones alone.
    rig.On(7, 67);
    rig.Block();
    EXPECT_EQ(rig.vm->Held().Count(), 4);
    EXPECT_EQ(rig.vm->Released().Count(), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(rig.vm->Record(k).note, 60 + 2 * k);
    EXPECT_EQ(rig.vm->Record(4).note, 67);  // not the voice being killed
    // A killed voice goes to the end of the free list and is therefore the last to be reused.
    EXPECT_EQ(rig.vm->Free().At(rig.vm->Free().Count() - 1), 3);

    // Four released voices: the next note kills the oldest and starts on another voice.
    VoiceRig all(44100.f, 32);
    all.vm->SetPolyphony(0, 4);
    for (int n : {60, 62, 64, 65}) {
        all.On(0, n);
        all.Off(4, n);
    }
    all.Block();
    all.On(0, 70);
    all.Block();
    // Voice 0 was released first, so it is the one killed; the new note takes voice 4, the first
    // unused one.
    EXPECT_EQ(all.vm->Released().Count(), 3);
    EXPECT_EQ(all.vm->Record(4).note, 70);
    EXPECT_EQ(all.vm->Free().At(all.vm->Free().Count() - 1), 0);
}

TEST(VoiceManager, SameKeyTwiceReleasesTheFirstVoiceOneFrameEarlier)
{
    VoiceRig rig(44100.f, 32);
    rig.On(20, 60);
    // The first voice must drop its gate at frame 39, before the same key starts voice 1 at frame
    // 40.
    rig.On(40, 60);
    rig.Block();
    EXPECT_EQ(rig.gate[0][19], 0.f);
    EXPECT_EQ(rig.gate[0][20], 1.f);
    EXPECT_EQ(rig.gate[0][38], 1.f);
    EXPECT_EQ(rig.gate[0][39], 0.f);
    EXPECT_EQ(rig.gate[1][39], 0.f);
    EXPECT_EQ(rig.gate[1][40], 1.f);
    // At offset 0 the release goes at 0 and the new note moves to frame 1.
    rig.On(0, 60);
    rig.Block();
    // Index 64 is frame 0 of the second block.
    EXPECT_EQ(rig.gate[1][64], 0.f);
    EXPECT_EQ(rig.gate[2][64], 0.f);
    EXPECT_EQ(rig.gate[2][65], 1.f);
    EXPECT_EQ(rig.vm->Held().Count(), 1);
}

TEST(VoiceManager, NotesStartAndReleaseAtTheirEventFrames)
{
    VoiceRig rig(48000.f, 32);
    rig.On(13, 72, 64);
    rig.Off(50, 72);
    rig.Block();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(rig.gate[0][size_t(i)], (i >= 13 && i < 50) ? 1.f : 0.f) << i;
    EXPECT_EQ(rig.pitch[0][13], CModVoiceManager::PitchOf(72));
    // Pitch is written on the note's own frame, not at the start of the block.
    EXPECT_EQ(rig.pitch[0][12], 0.f);
    EXPECT_FLOAT_EQ(ModuleBench::Buffer(rig.notes->GetModule(0), "Velocity")[13], 64.f / 127.f);
}

TEST_P(VoiceManagerAtRate, PortamentoGlidesLinearlyOverItsLength)
{
    const float rate = GetParam();
    VoiceRig rig(rate, 32);
    rig.Portamento(0, 0.5f);
    rig.On(0, 57);  // held, so the next note slides ("Normal" porta mode)
    rig.Block();
    const size_t t0 = size_t(rig.frame) + 10;
    rig.On(10, 69);
    // The time is 3 * x^5 seconds. For 0.5 that is 0.09375 s, or 4134 whole frames at 44100 Hz and
    // 4500 at 48000 Hz.
    const double length = 3.0 * std::pow(0.5, 5) * rate;  // 3/32 s
    rig.Blocks(int(length) / 64 + 3);
    const auto& p = rig.pitch[1];
    EXPECT_EQ(p[t0 - 1], 0.f);
    for (double k : {0.0, length / 4, length / 2, 3 * length / 4}) {
        const size_t i = t0 + size_t(k);
        // single-precision steps accumulate to about 1e-4 over a few thousand frames
        EXPECT_NEAR(p[i], 0.4 + 0.1 * (std::floor(k) + 1.0) / length, 1e-4) << "step " << k;
    }
    const size_t steps = size_t(length);
    EXPECT_NE(p[t0 + steps - 1], 0.5f);  // still stepping
    // Exact equality is meant: the glide ends on the target itself and not on the sum of its
    // rounded steps.
    EXPECT_EQ(p[t0 + steps], 0.5f);
    EXPECT_EQ(p.back(), 0.5f);
    // A note after all keys are released does not slide.
    rig.Off(0, 57);
    rig.Off(0, 69);
    rig.Block();
    const size_t t1 = size_t(rig.frame);
    rig.On(0, 60);
    rig.Block();
    EXPECT_EQ(rig.pitch[2][t1], CModVoiceManager::PitchOf(60));
}

TEST(VoiceManager, SlidePortaModeGlidesEveryNoteButTheFirst)
{
    VoiceRig rig(44100.f, 32);
    rig.vm->SetPortaMode(1);
    rig.Portamento(0, 0.3f);
    rig.On(0, 60);
    // The key is up before the next note arrives, which in the default mode would prevent the
    // slide.
    rig.Off(30, 60);
    rig.Block();
    EXPECT_EQ(rig.pitch[0][0], CModVoiceManager::PitchOf(60));
    const size_t t = size_t(rig.frame);
    rig.On(0, 72);
    rig.Block();
    // The glide of 321 frames covers an octave, so its first frame is still within a semitone of
    // note 60.
    EXPECT_LT(rig.pitch[1][t], CModVoiceManager::PitchOf(61));  // glides up from note 60
    EXPECT_GT(rig.pitch[1][t], CModVoiceManager::PitchOf(60));
}

TEST(VoiceManager, MonoLegatoGlidesOnOneVoiceAndBack)
{
    VoiceRig rig(44100.f, 32);
    rig.vm->SetMonoMode(0, 1);
    rig.Portamento(0, 0.3f);  // 3 * 0.3^5 * 44100 = 321.5 frames
    rig.On(0, 60);
    rig.Blocks(2);
    const size_t press = size_t(rig.frame) + 5;
    rig.On(5, 64);
    rig.Blocks(8);
    EXPECT_EQ(rig.vm->Held().Count(), 1);
    EXPECT_EQ(rig.vm->Held().At(0), 0);
    const auto& p = rig.pitch[0];
    // Frame 160 is about half of the 321, so the pitch should be near note 62; by frame 330 it has
    // arrived.
    EXPECT_GT(p[press + 160], CModVoiceManager::PitchOf(61));
    EXPECT_LT(p[press + 160], CModVoiceManager::PitchOf(63));
    EXPECT_EQ(p[press + 330], CModVoiceManager::PitchOf(64));
    const size_t release = size_t(rig.frame);
    // Key 60 is still down, so releasing 64 glides back to it on the same voice.
    rig.Off(0, 64);
    rig.Blocks(8);
    EXPECT_LT(p[release + 160], CModVoiceManager::PitchOf(63));
    EXPECT_EQ(p[release + 330], CModVoiceManager::PitchOf(60));
    // The gate never fell: no retrigger.
    for (size_t i = 0; i < rig.gate[0].size(); ++i)
        ASSERT_EQ(rig.gate[0][i], 1.f) << i;
    const size_t last = size_t(rig.frame) + 3;
    rig.Off(3, 60);
    rig.Block();
    EXPECT_EQ(rig.gate[0][last - 1], 1.f);
    EXPECT_EQ(rig.gate[0][last], 0.f);
    // Voice 1 stays silent throughout: the second key did not start a voice of its own.
    for (float g : rig.gate[1])
        ASSERT_EQ(g, 0.f);
}

TEST(VoiceManager, LoweringThePolyphonyStealsTheOldestHeldVoices)
{
    VoiceRig rig(44100.f, 32);
    rig.vm->SetPolyphony(0, 8);
    for (int i = 0; i < 5; ++i)
        rig.On(0, 60 + i);
    rig.On(1, 70);
    rig.Off(2, 70);  // one released voice (5)
    // Five held voices and one released one meet a limit of 2. The released voice goes, and then
    // held voices 0, 1 and 2, the oldest, all at frame 10.
    rig.vm->SetPolyphony(10, 2);
    rig.Block();
    ASSERT_EQ(rig.vm->Held().Count(), 2);
    EXPECT_EQ(rig.vm->Held().At(0), 3);
    EXPECT_EQ(rig.vm->Held().At(1), 4);
    EXPECT_EQ(rig.vm->Released().Count(), 0);
    for (int v : {0, 1, 2}) {
        EXPECT_EQ(rig.gate[size_t(v)][9], 1.f);
        EXPECT_EQ(rig.gate[size_t(v)][10], 0.f);
    }
}

TEST(VoiceManager, PolyphonyZeroSilencesAndIgnoresNotesUntilRaised)
{
    VoiceRig rig(44100.f, 32);
    rig.On(0, 60);
    rig.On(0, 64);
    rig.Off(1, 64);
    rig.vm->SetPolyphony(5, 0);
    rig.Block();
    EXPECT_EQ(rig.vm->Held().Count(), 0);
    EXPECT_EQ(rig.vm->Released().Count(), 0);
    // Every voice is back in the free list at once, including the one that was in its release.
    EXPECT_EQ(rig.vm->Free().Count(), 32);
    rig.On(0, 67);
    EXPECT_EQ(rig.vm->Held().Count(), 0);
    rig.vm->SetPolyphony(0, 4);
    rig.On(0, 67);
    EXPECT_EQ(rig.vm->Held().Count(), 1);
}

TEST(VoiceManager, MonoModeWithPolyphonyZeroReleasesItsVoice)
{
    VoiceRig rig(44100.f, 32);
    rig.vm->SetMonoMode(0, 1);
    rig.On(0, 60);
    // Key 60 is still down here and gets no Off later, so the manager itself must forget it.
    rig.vm->SetPolyphony(8, 0);
    rig.Block();
    EXPECT_EQ(rig.vm->Held().Count(), 0);
    EXPECT_EQ(rig.gate[0][8], 0.f);
    rig.vm->SetPolyphony(0, 16);
    rig.On(0, 62);
    rig.Off(10, 62);
    rig.Block();
    EXPECT_EQ(rig.vm->Held().Count(), 0);  // no stale key from before keeps it held
}

TEST(VoiceManager, SwitchingToMonoKeepsTheNewestHeldVoice)
{
    VoiceRig rig(44100.f, 32);
    rig.On(0, 60);
    rig.On(0, 64);
    rig.On(0, 67);
    rig.On(1, 50);
    rig.Off(2, 50);
    // The switch at frame 6 ends the older held voices and the released one, and leaves only the
    // newest key in the note log.
    rig.vm->SetMonoMode(6, 1);
    rig.Block();
    ASSERT_EQ(rig.vm->Held().Count(), 1);
    EXPECT_EQ(rig.vm->Held().At(0), 2);
    EXPECT_EQ(rig.vm->Released().Count(), 0);
    EXPECT_EQ(rig.vm->NoteLog().GetCount(), 1);
    EXPECT_EQ(rig.gate[0][6], 0.f);
    EXPECT_EQ(rig.gate[1][6], 0.f);
    EXPECT_EQ(rig.gate[2].back(), 1.f);
}

TEST(VoiceManager, GateSyncFollowsTheFirstAndLastHeldKey)
{
    VoiceRig rig(44100.f, 32);
    CModVoiceNote* first = rig.notes->GetInstance(0);
    rig.On(0, 60);
    // Gate sync is 1 from the first key pressed until the last one is lifted; the keys in between
    // do not change it.
    EXPECT_EQ(first->GetGateSync(), 1);
    rig.On(1, 62);
    rig.Off(2, 60);
    EXPECT_EQ(first->GetGateSync(), 1);
    rig.Off(3, 62);
    EXPECT_EQ(first->GetGateSync(), 0);
    // The status byte is lowest, followed by the two data bytes: controller 7 with value 100.
    rig.vm->OnMidiEvent(4, 0xB0 | (7 << 8) | (100 << 16));  // controllers are not notes
    EXPECT_EQ(rig.vm->Held().Count(), 0);
}

TEST(VoiceNote, PortamentoChangeRetimesAndKillFreezesTheGlide)
{
    VoiceRig rig(44100.f, 32);
    rig.vm->SetPortaMode(1);
    rig.Portamento(0, 0.5f);  // 4134 frames
    rig.On(0, 57);
    rig.Off(10, 57);
    rig.Block();
    rig.On(0, 69);  // slides from note 57
    // 1024 of the 4134 frames pass, so about a quarter of the glide is done when the time changes.
    rig.Blocks(16);
    const size_t change = size_t(rig.frame);
    EXPECT_LT(rig.pitch[1].back(), 0.5f);
    rig.Portamento(0, 0.25f);  // 129 frames for a whole glide
    rig.Blocks(4);
    // The shorter time applies to the glide in progress: a whole one takes 129 frames, so 140 are
    // enough for the rest.
    EXPECT_EQ(rig.pitch[1][change + 140], 0.5f);

    rig.On(0, 57);  // slides back down on voice 2
    rig.Block();
    const size_t kill = size_t(rig.frame) + 20;
    // The kill goes straight to voice 2's module, 84 frames into a glide of 129, when the pitch is
    // near 0.435. It must then stay there and not run on to 0.4.
    rig.bench.QueueFloat(rig.notes->GetModule(2), "KillFloat", 20, 0.f);
    rig.Blocks(3);
    const float frozen = rig.pitch[2][kill];
    EXPECT_GT(frozen, 0.4f);
    EXPECT_LT(frozen, 0.5f);
    EXPECT_EQ(rig.pitch[2].back(), frozen);
    EXPECT_EQ(rig.notes->GetInstance(2)->GetProcessState(), kStateIdle);
}

INSTANTIATE_TEST_SUITE_P(Rates, VoiceManagerAtRate, ::testing::Values(44100.f, 48000.f));

}  // namespace
