// Voice allocation on the engine directly. Voices age only while the renderer runs, so the
// tests set ages by hand where the order of starts matters.
#include "sarn/engine/SarnEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<SarnEngine> makeEngine(int layers = 1)
{
    auto e = std::make_unique<SarnEngine>();
    e->SetSamplingFrequency(44100.0f);
    e->Reset();
    e->ProcessEvent(321, 4.0f / 64.0f + 0.001f); // polyphony 12
    e->ProcessEvent(77, (layers - 1) * 18.0f / 128.0f + 0.001f);
    return e;
}

int activeCount(const SarnEngine& e)
{
    int n = 0;
    for (const VoiceSlot& v : e.m_voices)
        n += v.m_bActive != 0;
    return n;
}

TEST(VoiceAllocation, ThirteenthNoteStealsTheOldest)
{
    auto e = makeEngine();
    ASSERT_EQ(e->m_nPolyphony, 12);
    for (int i = 0; i < 12; ++i) {
        e->NoteOn(48 + i, 100, -1);
        for (int v = 0; v <= i; ++v)
            e->m_voices[v].m_nAge += 64; // the earlier a note, the older its voice
    }
    EXPECT_EQ(activeCount(*e), 12);
    e->NoteOn(80, 100, -1);
    EXPECT_EQ(e->m_voices[0].m_nNote, 80);
    EXPECT_EQ(e->m_voices[0].m_nAge, 0u);
    EXPECT_EQ(activeCount(*e), 12);
    // A released voice goes first, even when a held one is older.
    for (int v = 0; v < 12; ++v)
        e->m_voices[v].m_nAge = 1000 - v;
    e->NoteOff(55, 0, -1); // slot 7
    e->NoteOn(81, 100, -1);
    EXPECT_EQ(e->m_voices[7].m_nNote, 81);
    EXPECT_EQ(e->m_voices[7].m_bReleased, 0u);
    // A voice released in its first slice is not taken: the oldest of all is.
    e->m_voices[7].m_nAge = 0;
    e->m_voices[7].m_bReleased = 1;
    e->NoteOn(82, 100, -1);
    EXPECT_EQ(e->m_voices[0].m_nNote, 82);
    EXPECT_EQ(e->m_voices[7].m_nNote, 81);
}

TEST(VoiceAllocation, LayersFollowTheMask)
{
    auto e = makeEngine(3);
    ASSERT_EQ(e->m_nVoices, 3);
    e->NoteOn(60, 90, 0x55);
    ASSERT_EQ(activeCount(*e), 2);
    EXPECT_EQ(e->m_voices[0].m_nLayer, 0);
    EXPECT_EQ(e->m_voices[1].m_nLayer, 2);
    e->NoteOn(62, 90, -1);
    EXPECT_EQ(activeCount(*e), 5);
    // Note-off with the even-layer mask releases only layer 2 (bit 1) of note 62.
    e->NoteOff(62, 0, 0xAA);
    int released = 0;
    for (const VoiceSlot& v : e->m_voices)
        if (v.m_bReleased) {
            ++released;
            EXPECT_EQ(v.m_nNote, 62);
            EXPECT_EQ(v.m_nLayer, 1);
        }
    EXPECT_EQ(released, 1);
    // A started voice: pitch in 1/128 semitone, previous-slice values unset.
    const VoiceSlot& s = e->m_voices[0];
    EXPECT_EQ(s.m_fPitch, 60.0f * 128.0f);
    EXPECT_EQ(s.m_fPrevGainL, -1.0f);
    EXPECT_EQ(s.m_fPrevCutoff, -1000.0f);
    EXPECT_GE(s.m_fRandom, -1.0f);
    EXPECT_LT(s.m_fRandom, 1.0f);
}

TEST(VoiceAllocation, PolyGlideStartsAfterTheFirstNote)
{
    auto e = makeEngine();
    e->NoteOn(60, 100, -1);
    EXPECT_EQ(e->m_fGlideOffset, 0.0f);
    e->NoteOn(64, 100, -1);
    EXPECT_EQ(e->m_fGlideOffset, -512.0f); // the new voices start at the previous pitch
    e->Reset();
    e->NoteOn(67, 100, -1);
    EXPECT_EQ(e->m_fGlideOffset, 0.0f);
}

TEST(VoiceAllocation, MonoLegatoGlidesAndReturnsToTheHeldKey)
{
    auto e = makeEngine();
    e->ProcessEvent(127, 1.0f);
    e->NoteOn(60, 100, -1);
    ASSERT_EQ(activeCount(*e), 1);
    e->m_voices[0].m_nAge = 5000;
    e->m_voices[0].m_nAmpStage = 2;
    e->NoteOn(64, 100, -1); // legato: no new attack
    EXPECT_EQ(activeCount(*e), 1);
    EXPECT_EQ(e->m_voices[0].m_nAmpStage, 2);
    EXPECT_EQ(e->m_voices[0].m_nAge, 5000u);
    EXPECT_EQ(e->m_voices[0].m_fPitch, 64.0f * 128.0f);
    EXPECT_EQ(e->m_fGlideOffset, -512.0f);
    e->m_fGlideOffset = 0.0f; // the glide has arrived
    e->NoteOff(64, 0, -1);
    EXPECT_EQ(e->m_voices[0].m_fPitch, 60.0f * 128.0f);
    EXPECT_EQ(e->m_fGlideOffset, 512.0f);
    EXPECT_EQ(e->m_voices[0].m_bReleased, 0u);
    e->NoteOff(60, 0, -1);
    EXPECT_EQ(e->m_voices[0].m_bReleased, 1u);
    // Pressing again restarts the released voice in place.
    e->NoteOn(62, 80, -1);
    EXPECT_EQ(e->m_voices[0].m_bReleased, 0u);
    EXPECT_EQ(e->m_voices[0].m_nAmpStage, 0);
    EXPECT_EQ(e->m_fGlideOffset, 0.0f);
}

TEST(VoiceAllocation, MonoReleaseOfAnEarlierKeyChangesNothing)
{
    auto e = makeEngine();
    e->ProcessEvent(127, 1.0f);
    e->NoteOn(60, 100, -1);
    e->NoteOn(67, 100, -1);
    const float pitch = e->m_voices[0].m_fPitch, offset = e->m_fGlideOffset;
    e->NoteOff(60, 0, -1);
    EXPECT_EQ(e->m_voices[0].m_fPitch, pitch);
    EXPECT_EQ(e->m_fGlideOffset, offset);
    EXPECT_EQ(e->m_voices[0].m_bReleased, 0u);
}

TEST(VoiceAllocation, SetToPitchRetunesTheMaskedLayers)
{
    auto e = makeEngine(2);
    e->NoteOn(60, 100, -1);
    e->SetToPitch(55, 0x55);
    EXPECT_EQ(e->m_voices[0].m_nNote, 55);
    EXPECT_EQ(e->m_voices[0].m_fPitch, 55.0f * 128.0f);
    EXPECT_EQ(e->m_voices[1].m_nNote, 60);
    EXPECT_EQ(e->m_voices[0].m_nAge, 0u);
}

} // namespace
