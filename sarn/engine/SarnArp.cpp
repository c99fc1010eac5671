// The arpeggiator clock: 32 ticks per step, the step events of the seven modes, and the
// per-frame Arp Note and Arp Vel buffers.
#include "sarn/engine/SarnEngine.h"

#include <algorithm>
#include <cmath>

namespace {

// Note lengths in 1/16 beat; the arpeggiator uses entries 3..23.
constexpr double kLengths[27] = {768, 512, 1024.0 / 3, 384, 256, 512.0 / 3, 192, 128, 256.0 / 3,
                                 96,  64,  128.0 / 3,  48,  32,  64.0 / 3,  24,  16,  32.0 / 3,
                                 12,  8,   16.0 / 3,   6,   4,   8.0 / 3,   3,   2,   4.0 / 3};

// int(128 v) as a signed byte: 1.0 (a tie) is negative.
int signedStep(float v)
{
    const double x = std::isfinite(v) ? std::clamp(static_cast<double>(v) * 128.0, -1.0e6, 1.0e6) : 0.0;
    const int b = static_cast<int>(x) & 0xFF;
    return b > 127 ? b - 256 : b;
}

} // namespace

void SarnEngine::ProcessArp(int n)
{
    n = std::clamp(n, 0, kFrameBuf);
    const double fs = m_dSamplingFrequency;
    double T;
    if (m_bArpSync) {
        const int i = static_cast<int>(20.01 * std::clamp(static_cast<double>(m_fArpRate), 0.0, 1.0));
        T = fs * 0.46875 * kLengths[3 + std::clamp(i, 0, 20)] * 0.03125 / m_dTempo;
    } else {
        T = fs / (32.0 * std::max(m_dArpHz, 0.1));
    }
    const int mode = m_nArpMode;
    const uint32_t period = 32u * std::clamp<uint32_t>(m_nArpSteps, 1, 32);
    const uint8_t* H = m_nArpHeldVel;

    auto send = [this](int status, int note, int frame, int velocity) {
        if (m_pPlugin)
            m_pPlugin->AddNote(status, note, frame, velocity);
    };
    auto noteOff = [&](int note, int frame) {
        if (note != -1)
            send(0x80, note, frame, 64);
    };

    for (int f = 0; f < n; ++f) {
        bool waiting = false;
        if (f == m_nArpStartFrame) {
            m_dArpPos = T + 1e-15;
            m_nArpStartFrame = -1;
        } else if (m_nArpStartFrame != -1) {
            waiting = true;
        }
        if (!waiting && m_dArpPos >= T) {
            // One Shot: after one pass the clock stands until a new first key.
            if (mode == 2 && m_nArpTick >= period)
                continue;
            m_dArpPos -= T;
            const uint32_t t = m_nArpTick++ % period;
            m_nArpStepShown = static_cast<int32_t>(t / 32);
            if (t == 0 && mode != 6)
                m_nArpLastNote2 = -1;
            const float stepValue = m_pArpNoteTab[t];
            const float finger = m_pArpFingerTab[t];
            const int s = signedStep(stepValue);

            int low = -1;
            for (int j = 1; j <= 126 && low < 0; ++j)
                if (H[j])
                    low = j;
            const float mix = m_fArpVelMix;
            auto vel = [&](int h) {
                const double x = mix * m_fArpVelOut * 127.0 + h * (1.0 - mix);
                return static_cast<int>(static_cast<uint8_t>(std::isfinite(x) ? std::clamp(x, 0.0, 255.0) : 0.0));
            };

            if (mode == 6) {
                if (s >= 0) {
                    noteOff(m_nArpLastNote, f);
                    if (s > 0) {
                        if (low >= 0) {
                            m_nArpLastNote = low + s - 1;
                            send(0x90, m_nArpLastNote, f, H[low]);
                        } else {
                            m_nArpLastNote = -1;
                        }
                    }
                }
                const int s2 = signedStep(finger);
                if (s2 >= 0) {
                    noteOff(m_nArpLastNote2, f);
                    if (s2 > 0) {
                        if (low >= 0) {
                            m_nArpLastNote2 = low + s2 - 1;
                            send(0x90, m_nArpLastNote2, f, H[low]);
                        } else {
                            m_nArpLastNote2 = -1;
                        }
                    }
                }
                m_fArpVelOut = 0.5f;
            } else if (s >= 0) {
                if (finger > 0.00001f && mode != 5)
                    m_fArpVelOut = finger;
                if (s > 0)
                    m_fArpNoteOut = stepValue;
                switch (mode) {
                case 0:
                case 2:
                case 5:
                    noteOff(m_nArpLastNote, f);
                    if (s > 0) {
                        if (low < 0) {
                            m_nArpLastNote = -1;
                            break;
                        }
                        int note = low + s - 1;
                        int velocity = mode == 5 ? H[low] : vel(H[low]);
                        if (mode == 5) {
                            const int fv = signedStep(finger);
                            if (fv >= 16) {
                                // The (fv/16)-th held key above the lowest, transposed by whole
                                // octaves of the step.
                                int want = fv / 16;
                                for (int j = low + 1; j < 128; ++j)
                                    if (H[j] && --want == 0) {
                                        note = j + 12 * ((s - 1) / 12);
                                        break;
                                    }
                            }
                        }
                        m_nArpLastNote = note;
                        send(0x90, note, f, velocity);
                    }
                    break;
                case 1:
                    noteOff(m_nArpLastNote, f);
                    if (s > 0) {
                        int found = -1;
                        for (int q = 0; q < 128 && found < 0; ++q) {
                            const int j = (m_nArpLastNote2 + 1 + q) & 127;
                            if (H[j])
                                found = j;
                        }
                        if (found >= 0) {
                            m_nArpLastNote2 = found;
                            m_nArpLastNote = found + s - 1;
                            send(0x90, m_nArpLastNote, f, vel(H[found]));
                        } else {
                            m_nArpLastNote = m_nArpLastNote2 + s - 1;
                        }
                    }
                    break;
                case 3:
                    for (int j = 127; j >= 0; --j)
                        if (H[j])
                            send(s > 0 ? 0x90 : 0x80, j, f, vel(H[j]));
                    break;
                default: // 4: modulation only
                    break;
                }
            }
        }
        m_pArpNote[f] = m_fArpNoteOut;
        m_pArpVel[f] = m_fArpVelOut;
        m_dArpPos += 1.0;
    }
}

void SarnEngine::EndArpNotes(int frame)
{
    for (int32_t* note : {&m_nArpLastNote, m_nArpMode == 6 ? &m_nArpLastNote2 : nullptr}) {
        if (!note || *note < 0)
            continue;
        if (*note <= 127 && m_pPlugin)
            m_pPlugin->AddNote(0x80, *note, frame, 64);
        *note = -1;
    }
}

void SarnEngine::SwitchArpMode(int mode)
{
    if (mode == m_nArpMode)
        return;
    if (m_bArpOn) {
        // Released while the old mode still decides the notes' voices (AddNote reads it), and
        // behind whatever the old mode queued. Duophonic's second note is one no other mode ends.
        EndArpNotes(0);
        // Chord's notes are the held keys themselves.
        if (m_nArpMode == 3 && m_pPlugin)
            for (int j = 127; j >= 0; --j)
                if (m_nArpHeldVel[j])
                    m_pPlugin->AddNote(0x80, j, 0, 64);
    }
    // Outside Duophonic the second note is where Voice 2/4/6/8 left its search of the held keys,
    // not a sounding note: Duophonic would otherwise end the note of that number at its first step.
    m_nArpLastNote2 = -1;
    m_nArpMode = mode;
}
