#pragma once

// Drives the wavetable synth's engine the way the plug-in's block loop does: notes at their
// frames, slices of at most 64 frames between them, the global matrix, then the block tail.
// Shared by the engine tests and the benchmark.
#include "sarn/engine/SarnEngine.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace sarntest {

struct QueuedNote {
    int frame;
    int note;
    int velocity; // 0 = note-off
    int32_t mask = -1;
};

// An engine at rate fs playing `patch` (the Init Patch unless given) from record 0.
inline std::unique_ptr<SarnEngine> makeEngine(float fs = 44100.0f, const preset& patch = initpatch)
{
    auto e = std::make_unique<SarnEngine>();
    e->SetSamplingFrequency(fs);
    e->GetSoundBank()[0] = patch;
    for (int k = 0; k < 6; ++k)
        e->GetSoundBank()[0].param[323 + k] = static_cast<float>(k);
    e->PresetSelected(0);
    return e;
}

// Sets parameter i in record 0 and in the engine.
inline void set(SarnEngine& e, int i, float v)
{
    e.GetSoundBank()[0].param[i] = v;
    e.ProcessEvent(i, v);
}

class Player {
public:
    explicit Player(SarnEngine& e, int block = 512) : m_e(e), m_block(block)
    {
        m_aux[0].assign(SarnEngine::kFrameBuf, 0.0f);
        m_aux[1].assign(SarnEngine::kFrameBuf, 0.0f);
    }

    // Renders one block of n (<= 8,192) frames into outL/outR, applying notes (frames 0..n-1,
    // in order).
    void block(int n, float* outL, float* outR, const std::vector<QueuedNote>& notes = {})
    {
        m_e.BeginBlock(n);
        int p = 0;
        for (const QueuedNote& q : notes) {
            const int at = std::clamp(q.frame, 0, n);
            slices(p, at, outL, outR);
            p = std::max(p, at);
            if (q.velocity > 0)
                m_e.NoteOn(q.note, q.velocity, q.mask);
            else
                m_e.NoteOff(q.note, 0, q.mask);
        }
        slices(p, n, outL, outR);
        m_e.EvaluateMM();
        float* out[2] = {outL, outR};
        float* aux[2] = {m_aux[0].data(), m_aux[1].data()};
        m_e.FinishBlock(n, out, aux);
    }

    // Renders `frames` frames in blocks; notes carry absolute frames.
    void render(int frames, std::vector<float>& L, std::vector<float>& R, std::vector<QueuedNote> notes = {})
    {
        L.assign(frames, 0.0f);
        R.assign(frames, 0.0f);
        std::stable_sort(notes.begin(), notes.end(),
                         [](const QueuedNote& a, const QueuedNote& b) { return a.frame < b.frame; });
        size_t next = 0;
        for (int at = 0; at < frames; at += m_block) {
            const int n = std::min(m_block, frames - at);
            std::vector<QueuedNote> here;
            while (next < notes.size() && notes[next].frame < at + n) {
                QueuedNote q = notes[next++];
                q.frame -= at;
                here.push_back(q);
            }
            block(n, L.data() + at, R.data() + at, here);
        }
    }

private:
    void slices(int from, int to, float* outL, float* outR)
    {
        while (from < to) {
            const int k = std::min(to - from, SarnEngine::kMaxSlice);
            float* main[2] = {outL + from, outR + from};
            float* aux[2] = {m_aux[0].data() + from, m_aux[1].data() + from};
            m_e.RenderSlice(k, main, aux, 1);
            from += k;
        }
    }

    SarnEngine& m_e;
    int m_block;
    std::vector<float> m_aux[2];
};

} // namespace sarntest
