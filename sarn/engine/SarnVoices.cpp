/*
 * Decides which voice slots a note uses and how it ends. NoteOn and NoteOff take one of two paths:
 * with mono on and the arpeggiator off, GlideModule handles the keys as legato; otherwise each
 * note gets a slot per layer from AllocVoice. Nothing is rendered here: the methods set stages,
 * flags and pitches that the next slice picks up. Both paths share m_nLastNote, m_bRetrigger and a
 * single m_fGlideOffset, the distance in 1/128 semitone from a voice's m_fPitch to where it
 * sounds.
 */
#include "sarn/engine/SarnEngine.h"

#include <algorithm>

namespace {

// Mask -1 means every layer; otherwise bit k stands for layer k, so 5 selects layers 0 and 2. The
// range test keeps the shift defined.
bool layerIn(int32_t mask, int layer)
{
    return mask == -1 || (layer >= 0 && layer < 31 && (mask >> layer) & 1);
}

// Wraps instead of clamping (128 becomes 0), which keeps the result a valid index into
// m_bMonoHeld.
int noteOf(int note)
{
    return note & 0x7F;
}

} // namespace

int SarnEngine::AllocVoice(int note, int velocity, int layer)
{
    const int poly = std::clamp(m_nPolyphony, 1, kMaxVoices);
    int slot = -1;
    for (int v = 0; v < poly && slot < 0; ++v)
        if (!m_voices[v].m_bActive)
            slot = v;
    if (slot < 0) {
        // The oldest released voice; a voice released in its first slice is spared.
        uint32_t best = 0;
        for (int v = 0; v < poly; ++v)
            if (m_voices[v].m_bReleased && m_voices[v].m_nAge > best) {
                best = m_voices[v].m_nAge;
                slot = v;
            }
    }
    if (slot < 0) {
        uint32_t best = 0;
        // Last resort: the oldest voice, even if its key is still held. With >= an age of 0
        // qualifies too, so a slot is certain to be found; equal ages go to the higher index.
        for (int v = 0; v < poly; ++v)
            if (m_voices[v].m_nAge >= best) {
                best = m_voices[v].m_nAge;
                slot = v;
            }
    }
    // A stolen slot keeps its amplitude and filter envelope levels and its filter state, so the
    // new attack rises from the present level without a drop to 0. Only the mod envelope restarts
    // from 0.
    VoiceSlot& s = m_voices[slot];
    s.m_nNote = static_cast<uint8_t>(noteOf(note));
    s.m_nVelocity = static_cast<uint8_t>(velocity & 0x7F);
    s.m_nAge = 0;
    s.m_fPitch = static_cast<float>(noteOf(note) * 128);
    s.m_nFilterType = m_nFilterType;
    s.m_nLayer = layer;
    s.m_bActive = 1;
    s.m_bReleased = 0;
    s.m_nAmpStage = s.m_nFltStage = s.m_nModStage = 0;
    s.m_fModEnv = 0.0f;
    s.m_bOneShotDone = 0;
    s.m_fPrevGainL = s.m_fPrevGainR = s.m_fPrevInc1 = s.m_fPrevInc2 = -1.0f;
    s.m_fPrevCutoff = s.m_fPrevMix = s.m_fPrevOsc3 = s.m_fPrevFm = s.m_fPrevRing = -1000.0f;
    s.m_nBlepPos = 0;
    s.m_fRandom = static_cast<float>(Random() * (1.0 / 1073741824.0) - 1.0);
    for (int k = 0; k < 3; ++k)
        if (m_bLfoReset[k])
            s.m_dwLfoPhase[k] = 0;
    s.m_bSyncing = m_bOscSync ? 1 : 0;
    if (m_bOscSync)
        std::fill(std::begin(s.m_fBlepRing), std::end(s.m_fBlepRing), 0.0f);
    return slot;
}

void SarnEngine::NoteOn(int note, int velocity, int32_t mask)
{
    note = noteOf(note);
    m_bNotePlayed = true;
    if (m_bMono && !m_bArpOn) {
        GlideModule(true, note, velocity, mask);
        m_bKeyDown = true;
        return;
    }
    if (m_bRetrigger) {
        m_fGlideOffset = 0.0f;
        m_bRetrigger = false;
    } else {
        // Starts the new note where the last one sounds right now, including what is left of its
        // glide: from 60 to 64 with no rest gives -512, four semitones below. It needs the old
        // m_nLastNote, so that is updated afterwards.
        m_fGlideOffset = static_cast<float>(m_nLastNote * 128) + m_fGlideOffset - static_cast<float>(note * 128);
    }
    m_nLastNote = note;
    const int layers = std::clamp(m_nVoices.load(std::memory_order_relaxed), 1, 8);
    for (int k = 0; k < layers; ++k)
        if (layerIn(mask, k))
            AllocVoice(note, velocity, k);
    m_bKeyDown = true;
}

void SarnEngine::NoteOff(int note, int velocity, int32_t mask)
{
    note = noteOf(note);
    if (m_bMono && !m_bArpOn) {
        GlideModule(false, note, velocity, mask);
        return;
    }
    // Goes through all slots, not just those within the polyphony, so a voice started under a
    // larger setting is marked too.
    for (int v = kMaxVoices - 1; v >= 0; --v) {
        VoiceSlot& s = m_voices[v];
        if (s.m_bActive && s.m_nNote == note && layerIn(mask, s.m_nLayer))
            s.m_bReleased = 1;
    }
}

void SarnEngine::GlideModule(bool on, int note, int velocity, int32_t mask)
{
    note = noteOf(note);
    const int poly = std::clamp(m_nPolyphony, 1, kMaxVoices);
    const int layers = std::clamp(m_nVoices.load(std::memory_order_relaxed), 1, 8);
    // The pitch sounding now, taken before anything below changes it; the new offset is measured
    // from it.
    const float P = m_voices[0].m_fPitch + m_fGlideOffset;
    m_bMonoHeld[note] = on ? 1 : 0;
    if (on) {
        bool anyActive = false;
        for (int k = 0; k < layers; ++k)
            anyActive = anyActive || m_voices[k].m_bActive;
        if (!anyActive) {
            m_bRetrigger = true;
            for (int k = 0; k < layers; ++k)
                AllocVoice(note, velocity, k);
        } else {
            // Voices still held keep their envelopes running and only change pitch. Released ones
            // start again from stage 0, and that also cancels the glide.
            for (int k = 0; k < layers; ++k) {
                VoiceSlot& s = m_voices[k];
                if (s.m_bReleased) {
                    s.m_nAmpStage = s.m_nFltStage = s.m_nModStage = 0;
                    s.m_nAge = 0;
                    s.m_nVelocity = static_cast<uint8_t>(velocity & 0x7F);
                    s.m_nNote = static_cast<uint8_t>(note);
                    s.m_fPitch = static_cast<float>(note * 128);
                    m_bRetrigger = true;
                }
                s.m_bReleased = 0;
                s.m_nFilterType = m_nFilterType;
            }
        }
        if (m_bRetrigger) {
            m_fGlideOffset = 0.0f;
            m_bRetrigger = false;
        } else {
            // Pitch and offset change together, so the sound does not jump: from 7680 to note 67
            // (8576) the offset is -896, which RenderSlice then shrinks to 0.
            m_fGlideOffset = P - static_cast<float>(note * 128);
            for (int v = 0; v < poly; ++v)
                m_voices[v].m_fPitch = static_cast<float>(note * 128);
        }
        m_nLastNote = note;
        return;
    }
    // Letting go of a key that is not the sounding one only clears its held flag, done above.
    if (note != m_nLastNote)
        return;
    // The highest key still held takes over, not the latest one pressed. It glides there without a
    // new attack.
    for (int n = 127; n >= 0; --n) {
        if (!m_bMonoHeld[n])
            continue;
        m_fGlideOffset = P - static_cast<float>(n * 128);
        for (int v = 0; v < poly; ++v)
            m_voices[v].m_fPitch = static_cast<float>(n * 128);
        m_nLastNote = n;
        return;
    }
    for (int v = 0; v < poly; ++v)
        if (m_voices[v].m_bActive && layerIn(mask, m_voices[v].m_nLayer))
            m_voices[v].m_bReleased = 1;
}

void SarnEngine::SwitchNotePath(bool wasLegato, bool wasArp)
{
    // The members already hold the new settings here, while the arguments describe the state
    // before the change.
    const bool legato = m_bMono && !m_bArpOn;
    if (wasArp && !m_bArpOn) {
        // No step will end the arpeggiator's notes now, and its held keys are no longer kept
        // up to date.
        for (int32_t* note : {&m_nArpLastNote, m_nArpMode == 6 ? &m_nArpLastNote2 : nullptr}) {
            if (!note || *note < 0 || *note > 127)
                continue;
            for (VoiceSlot& s : m_voices)
                if (s.m_bActive && s.m_nNote == *note)
                    s.m_bReleased = 1;
            *note = -1;
        }
        std::fill(std::begin(m_nArpHeldVel), std::end(m_nArpHeldVel), uint8_t{0});
    }
    if (legato == wasLegato)
        return;
    // Into or out of the legato path: the voices of either path are released, and the keys held
    // and the last note of the mono path are forgotten, so that no later release of the legato
    // path looks for a key pressed before the switch (nor a poly voice waits for a release that
    // the legato path ignores). The next note starts without glide.
    AllNotesOff(false);
    std::fill(std::begin(m_bMonoHeld), std::end(m_bMonoHeld), uint8_t{0});
    m_nLastNote = -1;
    m_bRetrigger = true;
}

// Moves the voices of the chosen layers to another note without restarting envelopes or touching
// the glide. As m_nNote changes too, a later NoteOff has to name the new note.
void SarnEngine::SetToPitch(int note, int32_t mask)
{
    note = noteOf(note);
    const int poly = std::clamp(m_nPolyphony, 1, kMaxVoices);
    for (int v = 0; v < poly; ++v)
        if (layerIn(mask, m_voices[v].m_nLayer)) {
            m_voices[v].m_nNote = static_cast<uint8_t>(note);
            m_voices[v].m_fPitch = static_cast<float>(note * 128);
        }
}
