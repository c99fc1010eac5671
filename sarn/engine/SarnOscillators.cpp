// Oscillators 1 to 3, noise, ring modulation, frequency modulation and hard sync of one voice
// for one slice, mixed into the voice buffer(s) before the filter.
//
// Oscillator 1 is rendered first into an integer buffer (it depends on nothing else), then
// oscillator 2 by one of three paths (plain, frequency-modulated, synced), then oscillator 3 and
// noise when something uses them, then the mix. The plain path is the simplified loop: it gives
// what the general loop gives, apart from oscillator 2's 8-bit interpolation.
#include "sarn/engine/FactoryData.h"
#include "sarn/engine/VoiceRender.h"

#include <algorithm>
#include <cmath>

using namespace sarnvoice;

// Offsets in pitch units of 128 per semitone, one for each wave of shape 3: -1536 lowers a wave by
// one octave and -4608 by three. setupOsc adds the entry to the pitch index.
const int16_t sarnvoice::kWaveTuning[70] = {
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    0,     0,     0,     0,     -5102, -5102, -5102, -1536, -1536, -4608, -4608, -4608, -4608, -4608,
};

namespace {

constexpr int kMaxIndex = 19967;
constexpr int kPoints = 2048;

// A phase increment from a float: within 0..2^31 (half a cycle per sample at most).
uint32_t toInc(float x)
{
    if (!(x > 0.0f))
        return 0;
    return x >= 2147483648.0f ? 0x80000000u : static_cast<uint32_t>(x);
}

// Saturates at the int32_t limits and maps NaN to 0, so that extreme modulation gives a huge step
// rather than an undefined cast.
int32_t toInt32(double x)
{
    if (!(x > -2147483648.0))
        return x != x ? 0 : INT32_MIN;
    if (x >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(x);
}

int toInt(double x)
{
    if (!(x > -2.0e9))
        return x != x ? 0 : -2000000000;
    return x > 2.0e9 ? 2000000000 : static_cast<int>(x);
}

// Linear read of a 2048-point table. The top 11 bits of ph pick the point and the next Bits bits
// the fraction: 0x00300000 lies halfway between points 1 and 2. Point 2047 reads t[2048] as well,
// so a table needs a readable value after its last point.
template <int Bits>
inline int readTab(const int16_t* t, uint32_t ph)
{
    const uint32_t i = ph >> 21;
    const int a = t[i], b = t[i + 1];
    if constexpr (Bits == 10)
        return a + ((b - a) * static_cast<int>((ph >> 11) & 1023)) / 1024;
    else
        return a + ((b - a) * static_cast<int>((ph >> 13) & 255)) / 256;
}

// One oscillator (1 or 2) as set up for a slice.
struct Osc {
    int shape = 0;
    const int16_t* A = nullptr;
    const int16_t* B = nullptr;
    int morph = 0;      // shape 3: weight of B, 0..1023
    uint32_t pw = 0;    // shape 1: phase offset of the second saw
    bool fat = false;   // the six detuned copies run
    // Weights out of 1024, M for the main voice and S for each copy.
    int M = 1024, S = 0;
    uint32_t fatInc[6] = {};
    // The increment moves linearly from incStart to incTarget over the slice, which avoids steps
    // in pitch.
    float incStart = 0.0f, incStep = 0.0f, incTarget = 0.0f;
    int index = 0;      // pitch index with the wave's tuning
    int tuning = 0;
};

// One sample of an oscillator with its copies: phase ph, copy phases fp.
template <int Shape, int Bits, bool Fat>
inline int oscSample(const Osc& o, uint32_t ph, const uint32_t* fp)
{
    if constexpr (Shape == 0) {
        const int main = readTab<Bits>(o.A, ph);
        if constexpr (!Fat) {
            return main;
        } else {
            int sum = 0;
            for (int k = 0; k < 6; ++k)
                sum += o.A[fp[k] >> 21];
            return (main * o.M + sum * o.S) / 1024;
        }
    } else if constexpr (Shape == 1) {
        // A pulse is a saw minus the same saw shifted by pw; the sum ph + pw wraps modulo 2^32
        // like the phase itself.
        const int pulse = readTab<Bits>(o.A, ph) - readTab<Bits>(o.A, ph + o.pw);
        if constexpr (!Fat) {
            return pulse;
        } else {
            int saws = 0, shifted = 0;
            for (int k = 0; k < 6; ++k) {
                saws += o.A[fp[k] >> 21];
                shifted += o.A[(fp[k] + o.pw) >> 21];
            }
            const int p = (pulse * o.M - shifted * o.S) / 1024;
            return (p * o.M + saws * o.S) / 1024;
        }
    } else if constexpr (Shape == 2) {
        return readTab<Bits>(o.A, ph);
    } else {
        const int a = readTab<10>(o.A, ph), b = readTab<10>(o.B, ph);
        // A morph of 256 takes 256/1024 of table B and 768/1024 of table A.
        const int main = (b * o.morph + a * (1024 - o.morph)) / 1024;
        if constexpr (!Fat) {
            return main;
        } else {
            int sum = 0;
            for (int k = 0; k < 6; ++k) {
                const uint32_t i = fp[k] >> 21;
                sum += (o.B[i] * o.morph + o.A[i] * (1024 - o.morph)) / 1024;
            }
            return (main * o.M + sum * o.S) / 1024;
        }
    }
}

using SampleFn = int (*)(const Osc&, uint32_t, const uint32_t*);

template <int Bits>
SampleFn sampleFn(int shape, bool fat)
{
    switch (shape) {
    case 0: return fat ? oscSample<0, Bits, true> : oscSample<0, Bits, false>;
    case 1: return fat ? oscSample<1, Bits, true> : oscSample<1, Bits, false>;
    case 2: return oscSample<2, Bits, false>;
    default: return fat ? oscSample<3, Bits, true> : oscSample<3, Bits, false>;
    }
}

// Oscillator 1 over the slice into out; with sync the phase advances before the read and
// wrapFrac[i] gets the fraction of a sample since the wrap (-1 without one).
template <int Shape, bool Fat, bool Sync>
void runOsc1(const Osc& o, VoiceSlot& v, int n, int* out, float* wrapFrac)
{
    uint32_t ph = v.m_dwOscPhase[0];
    uint32_t* fp = v.m_dwFatPhase;
    float inc = o.incStart;
    for (int i = 0; i < n; ++i) {
        const uint32_t iu = toInc(inc);
        if constexpr (Sync) {
            const uint32_t next = ph + iu;
            // An unsigned sum below ph means a wrap. From 0xFFFFFF00 with a step of 0x400, next is
            // 0x300 and the fraction is 0.75: the wrap lies three quarters of a sample back.
            wrapFrac[i] = (next < ph && iu > 0) ? static_cast<float>(next) / static_cast<float>(iu) : -1.0f;
            ph = next;
            out[i] = oscSample<Shape, 10, Fat>(o, ph, fp);
        } else {
            out[i] = oscSample<Shape, 10, Fat>(o, ph, fp);
            ph += iu;
        }
        if constexpr (Fat)
            for (int k = 0; k < 6; ++k)
                fp[k] += o.fatInc[k];
        inc += o.incStep;
    }
    v.m_dwOscPhase[0] = ph;
}

void renderOsc1(const Osc& o, VoiceSlot& v, int n, int* out, float* wrapFrac, bool sync)
{
    using Fn = void (*)(const Osc&, VoiceSlot&, int, int*, float*);
    static constexpr Fn kFns[2][2][4] = {
        {{runOsc1<0, false, false>, runOsc1<1, false, false>, runOsc1<2, false, false>, runOsc1<3, false, false>},
         {runOsc1<0, true, false>, runOsc1<1, true, false>, runOsc1<2, false, false>, runOsc1<3, true, false>}},
        {{runOsc1<0, false, true>, runOsc1<1, false, true>, runOsc1<2, false, true>, runOsc1<3, false, true>},
         {runOsc1<0, true, true>, runOsc1<1, true, true>, runOsc1<2, false, true>, runOsc1<3, true, true>}},
    };
    kFns[sync][o.fat][o.shape](o, v, n, out, wrapFrac);
}

// Oscillator 2 without frequency modulation or sync; oneShot silences it after its first wrap.
template <int Shape, int Bits, bool Fat>
void runOsc2Plain(const Osc& o, VoiceSlot& v, int n, int* out, bool oneShot)
{
    uint32_t ph = v.m_dwOscPhase[1];
    uint32_t* fp = v.m_dwFatPhase + 6;
    float inc = o.incStart;
    for (int i = 0; i < n; ++i) {
        const uint32_t iu = toInc(inc);
        // After the wrap the output is 0 while the phases keep advancing. The flag lives in the
        // voice, so the silence carries over into later slices.
        out[i] = (oneShot && v.m_bOneShotDone) ? 0 : oscSample<Shape, Bits, Fat>(o, ph, fp);
        const uint32_t next = ph + iu;
        if (oneShot && next < ph)
            v.m_bOneShotDone = 1;
        ph = next;
        if constexpr (Fat)
            for (int k = 0; k < 6; ++k)
                fp[k] += o.fatInc[k];
        inc += o.incStep;
    }
    v.m_dwOscPhase[1] = ph;
}

template <int Bits>
void renderOsc2PlainBits(const Osc& o, VoiceSlot& v, int n, int* out, bool oneShot)
{
    using Fn = void (*)(const Osc&, VoiceSlot&, int, int*, bool);
    static constexpr Fn kFns[2][4] = {
        {runOsc2Plain<0, Bits, false>, runOsc2Plain<1, Bits, false>, runOsc2Plain<2, Bits, false>,
         runOsc2Plain<3, Bits, false>},
        {runOsc2Plain<0, Bits, true>, runOsc2Plain<1, Bits, true>, runOsc2Plain<2, Bits, false>,
         runOsc2Plain<3, Bits, true>},
    };
    kFns[o.fat][o.shape](o, v, n, out, oneShot);
}

struct FmSetup {
    // 0 modulates oscillator 2's phase step, 1 plays table A (a sine when synced) on the separate
    // phase m_dwFmPhase, and 2 leaves the pitch alone and writes the modulation to fmBuf.
    int mode = 0;
    float aStart = 0.0f, aStep = 0.0f; // amount a, ramped
    float feedback = 0.0f;             // f
};

// Oscillator 2 modulated by oscillator 1 (s1) and by itself.
template <int Bits>
void runOsc2Fm(const Osc& o, const FmSetup& fm, VoiceSlot& v, int n, const int* s1, int* out, float* fmBuf,
               bool oneShot)
{
    const SampleFn sample = sampleFn<Bits>(o.shape, o.fat);
    uint32_t ph = v.m_dwOscPhase[1];
    uint32_t* fp = v.m_dwFatPhase + 6;
    float inc = o.incStart, a = fm.aStart;
    const double f = fm.feedback;
    for (int i = 0; i < n; ++i) {
        const bool silent = oneShot && v.m_bOneShotDone;
        int s2 = 0;
        uint32_t step = toInc(inc);
        // Oscillator 2's own phase still runs at the plain rate in this mode, and one-shot takes
        // its wrap from that.
        if (fm.mode == 1) {
            s2 = silent ? 0 : readTab<8>(o.A, v.m_dwFmPhase);
            v.m_dwFmPhase += static_cast<uint32_t>(
                toInt32(s1[i] * static_cast<double>(a) * inc + inc + inc * static_cast<double>(s2) * f * 4.0));
        } else {
            s2 = silent ? 0 : sample(o, ph, fp);
            if (fm.mode == 0) {
                // The modulation is relative to the increment: s1 = 16384 with a = 1/4096 and no
                // feedback gives 4 * inc + inc. A negative result runs the phase backwards through
                // the modulo cast.
                const int32_t m = toInt32((s1[i] * static_cast<double>(a) + s2 * f) * inc + inc);
                // A step of exactly 0 becomes 1, so the phase always moves.
                step = static_cast<uint32_t>(m == 0 ? 1 : m);
            } else {
                fmBuf[i] = static_cast<float>(s1[i] * static_cast<double>(a) / 128.0 + s2 * f / 4.0);
            }
        }
        out[i] = s2;
        const uint32_t next = ph + step;
        // Only forward steps count; a backward step makes next smaller than ph without completing
        // a cycle.
        if (oneShot && static_cast<int32_t>(step) > 0 && next < ph)
            v.m_bOneShotDone = 1;
        ph = next;
        if (o.fat)
            for (int k = 0; k < 6; ++k)
                fp[k] += o.fatInc[k];
        inc += o.incStep;
        a += fm.aStep;
    }
    v.m_dwOscPhase[1] = ph;
}

// Oscillator 2 hard-synced to oscillator 1 with the band-limited step correction ring; out gets
// the float output (about +-1).
void runOsc2Sync(const Osc& o, const FmSetup* fm, VoiceSlot& v, int n, const int* s1, const float* wrapFrac,
                 float* out, float* fmBuf)
{
    uint32_t ph = v.m_dwOscPhase[1];
    float inc = o.incStart, a = fm ? fm->aStart : 0.0f;
    const double f = fm ? fm->feedback : 0.0;
    float* ring = v.m_fBlepRing;
    // The ring carries corrections that reach past the end of a slice, so position and contents
    // persist in the voice.
    int pos = v.m_nBlepPos & 63;
    constexpr float kPhase = 1.0f / 4294967296.0f;
    for (int i = 0; i < n; ++i) {
        const uint32_t iu = toInc(inc);
        if (wrapFrac[i] >= 0.0f) {
            const float frac = std::min(wrapFrac[i], 1.0f);
            const uint32_t old = ph;
            // Oscillator 2 restarts as if reset at the moment of the wrap, so it has already run
            // for frac of a sample.
            ph = toInc(inc * frac);
            if (o.shape != 1) {
                // Height of the jump being smoothed. For the saw it is the old phase as a fraction
                // of a cycle, in the 0..1 units that are doubled on output; for sine and waves it
                // is the difference between the table values before and after the reset.
                const float h = o.shape == 0 ? static_cast<float>(old) * kPhase
                                             : (o.A[old >> 21] - o.A[ph >> 21]) / 32768.0f;
                // Rows 0..128 cover the fraction of a sample, so frac = 0.75 picks row 96.
                const float* row = g_fStepResidual + std::clamp(static_cast<int>(frac * 128.0f), 0, 128) * kStepTaps;
                // This jump lies before the current sample, so its correction starts at pos; the
                // natural wraps further down lie before the next sample and start at pos + 1.
                for (int k = 0; k <= 30; ++k)
                    ring[(pos + k) & 63] += row[k] * h;
            }
        }
        float o2;
        switch (o.shape) {
        case 0: o2 = 2.0f * (static_cast<float>(ph) * kPhase + ring[pos] - 0.5f); break;
        case 1:
            o2 = 2.0f * (static_cast<float>(ph) * kPhase - static_cast<float>(ph + o.pw) * kPhase + ring[pos]);
            break;
        default: o2 = readTab<10>(o.A, ph) / 32768.0f + ring[pos]; break;
        }
        uint32_t step = iu;
        if (fm) {
            const int s2 = fm->mode == 1 ? readTab<8>(g_iSinTab, v.m_dwFmPhase) : static_cast<int>(o2 * 32768.0f);
            if (fm->mode == 0) {
                const int32_t m = toInt32((s1[i] * static_cast<double>(a) + s2 * f) * inc + inc);
                step = static_cast<uint32_t>(m == 0 ? 1 : m);
            } else if (fm->mode == 1) {
                v.m_dwFmPhase += static_cast<uint32_t>(
                    toInt32(s1[i] * static_cast<double>(a) * inc + inc + inc * static_cast<double>(s2) * f * 4.0));
                // The sine replaces the synced signal as output, though the synced phase goes on.
                o2 = s2 / 32768.0f;
            } else {
                fmBuf[i] = static_cast<float>(s1[i] * static_cast<double>(a) / 128.0 + s2 * f / 4.0);
            }
            a += fm->aStep;
        }
        out[i] = o2;
        // The wraps of the saw (and of the pulse's second saw) between this sample and the next.
        const uint32_t next = ph + step;
        if ((o.shape == 0 || o.shape == 1) && static_cast<int32_t>(step) > 0) {
            if (next < ph) {
                const float* row = g_fStepResidual
                                   + std::clamp(static_cast<int>(static_cast<float>(next) * 128.0f / step), 0, 128) * kStepTaps;
                for (int k = 1; k <= 31; ++k)
                    ring[(pos + k) & 63] += row[k - 1];
            }
            // The second saw wraps at its own time and enters the pulse negatively, hence the
            // subtraction.
            const uint32_t q = ph + o.pw, qn = next + o.pw;
            if (o.shape == 1 && qn < q) {
                const float* row = g_fStepResidual
                                   + std::clamp(static_cast<int>(static_cast<float>(qn) * 128.0f / step), 0, 128) * kStepTaps;
                for (int k = 1; k <= 31; ++k)
                    ring[(pos + k) & 63] -= row[k - 1];
            }
        }
        // The slot is cleared once read, as it will be used again 64 samples on; corrections reach
        // at most 31 slots ahead and cannot lap the reader.
        ring[pos] = 0.0f;
        pos = (pos + 1) & 63;
        ph = next;
        inc += o.incStep;
    }
    for (int k = 0; k < 64; ++k)
        if (ring[k] > -1e-9f && ring[k] < 1e-9f)
            ring[k] = 0.0f;
    v.m_dwOscPhase[1] = ph;
    v.m_nBlepPos = pos;
}

// Pitch, tables, pulse width and copies of oscillator j (0 or 1) for this slice.
Osc setupOsc(const SarnEngine& e, const VoiceSlot& v, const VoiceMod& m, int j, int n, int common, int detune,
             float glideOffset)
{
    Osc o;
    o.shape = std::clamp(j == 0 ? e.m_nOsc1Shape : e.m_nOsc2Shape, 0, 3);
    const int coarse = j == 0 ? e.m_iOsc1Coarse : e.m_iOsc2Coarse;
    const int fine = j == 0 ? e.m_iOsc1Fine : e.m_iOsc2Fine;
    const int mods = j == 0 ? m.osc1 : m.osc2;
    int w = 0;
    if (o.shape == 3) {
        // Position in 1/1024 of a wave: a setting of 10 plus 256 of modulation gives w = 10 and a
        // morph of 256 towards wave 11.
        int pos = std::max(0, toInt((j == 0 ? e.m_nOsc1Wave : e.m_nOsc2Wave) * 1024.0 + (j == 0 ? m.wave1 : m.wave2)));
        // w stops at 69, yet B is taken from w + 1, so m_pWaveRecords needs an entry 70.
        w = pos > 71679 ? 69 : pos / 1024;
        o.morph = pos & 1023;
        o.tuning = kWaveTuning[w];
    }
    const int pitch = static_cast<int>(v.m_fPitch);
    int64_t idx;
    if (e.m_bGlide) {
        idx = 128LL * coarse + toInt(v.m_fPitch + glideOffset);
    } else {
        const int semis = (pitch >> 7) - 60;
        const int track = j == 0 ? m.keyTrack1 : m.keyTrack2;
        // Tracking pivots on note 60 and truncates to whole semitones: note 67 at track 512 gives
        // 7 * 512 / 1024 = 3 semitones. A track of 1024 follows the keys exactly.
        idx = 7680 + static_cast<int64_t>(static_cast<int64_t>(track) * semis / 1024) * 128 + 128LL * coarse;
    }
    idx += static_cast<int64_t>(fine) + common + detune + mods + o.tuning;
    // Summed in 64 bits and clamped here, because the index goes straight into g_fFrequencies.
    o.index = static_cast<int>(std::clamp<int64_t>(idx, 0, kMaxIndex));

    switch (o.shape) {
    case 0:
    case 1: o.A = o.B = g_vcoSaw + std::clamp(o.index >> 7, 0, kSawTables - 1) * kPoints; break;
    case 2: o.A = o.B = g_iSinTab; break;
    default: {
        // Band 0 serves everything below semitone 96, then the bands go by octave up to the last:
        // index 13824 is semitone 108 and gives band 2.
        const int band = std::clamp(((o.index >> 7) - 84) / 12, 0, kWaveBands - 1);
        o.A = e.m_pWaveRecords[w][band];
        o.B = e.m_pWaveRecords[w + 1][band];
        break;
    }
    }

    o.incTarget = g_fFrequencies[o.index] * e.m_fVoicePhaseIncPerHz;
    const float prev = j == 0 ? v.m_fPrevInc1 : v.m_fPrevInc2;
    // A negative previous increment marks a voice without one, which starts at the target and
    // skips the ramp.
    o.incStart = prev < 0.0f ? o.incTarget : prev;
    o.incStep = (o.incTarget - o.incStart) / static_cast<float>(n);

    if (o.shape == 1) {
        double pw = e.m_fPwNow + m.pw;
        if (!(pw > 0.0))
            pw = 0.0;
        // The offset has 16 bits of resolution: 0.25 becomes 0x40000000. Widths of 0 and of 1 or
        // more give offset 0, where the two saws of the main pulse cancel.
        o.pw = pw > 1.0 ? 0u : static_cast<uint32_t>(static_cast<int64_t>(pw * 65536.0) * 65536);
    }

    const int F = std::clamp(m.fat[j], 0, 1024);
    o.fat = F > 0 && o.shape != 2;
    if (o.fat) {
        // For F = 64, M is 992 and S is 64 * 992 / 1024 = 62; the main voice gives way as the
        // copies grow.
        o.M = 1024 - F / 2;
        o.S = F * o.M / 1024;
        const double r = m.fatRatio[j];
        const double e1 = j == 0 ? 3.12 : 3.16, e2 = j == 0 ? 1.9 : 1.88;
        const double inc = o.incTarget;
        const double p1 = std::pow(r, e1), p2 = std::pow(r, e2);
        // Three pairs placed above and below the pitch by the same ratio; r = 1 puts all six on
        // the pitch itself.
        const double incs[6] = {inc * r, inc * p1, inc / p1, inc * p2, inc / p2, inc / r};
        // A ratio of 0 makes the divisions infinite; those copies get increment 0 and stand still.
        for (int k = 0; k < 6; ++k)
            o.fatInc[k] = toInc(static_cast<float>(std::isfinite(incs[k]) ? incs[k] : 0.0));
    }
    return o;
}

} // namespace

// Renders n samples of one voice and moves its phases, ramps and filter states on for the next
// slice. n has to be at least 1, since the ramps divide by it, and at most kMaxSlice, the size of
// the stack buffers. B is written only for filter types 12 to 15, and fmBuf only in modulation
// mode 2. Returns the oscillator 1 frequency taken from the untuned index.
float sarnvoice::RenderOscillators(SarnEngine& e, VoiceSlot& v, const VoiceMod& m, int n, float* A, float* B,
                                   float* fmBuf)
{
    const int type = v.m_nFilterType;
    const bool split = type >= 12 && type <= 15;
    const bool sync = e.m_bOscSync;
    const bool oneShot = m.oneShot && !sync;

    // Pitch terms common to both oscillators.
    const int common = toInt(4608.0 + e.m_iBend + m.common);
    const int L = std::clamp(e.m_nVoices.load(std::memory_order_relaxed), 1, 8);
    const int d = std::clamp(e.m_nVoiceDetune + m.detune, 0, 64);
    // Layers spread around the middle in steps of d: four voices get -2d, -d, 0 and d.
    const int detune = (v.m_nLayer - L / 2) * d;
    // Glide offset at the end of the slice, as setupOsc turns it into the increment the ramp
    // arrives at.
    const float glideOffset =
        e.m_bGlide ? static_cast<float>(e.m_fGlideOffset * std::pow(static_cast<double>(e.m_fGlideCoef), n)) : 0.0f;

    const Osc o1 = setupOsc(e, v, m, 0, n, common, detune, glideOffset);
    const Osc o2 = setupOsc(e, v, m, 1, n, common, detune, glideOffset);

    // Oscillator 3 and the Follow filter hear oscillator 1 without a wave's tuning.
    const int untuned = o1.tuning != 0 ? std::clamp(o1.index - o1.tuning - 1536, 0, kMaxIndex) : o1.index;
    const float osc1Hz = g_fFrequencies[untuned];

    // Levels of the mix, ramped from the previous slice.
    const float osc3Target = static_cast<float>(std::max(0.0, m.osc3Level));
    const float noiseLevel = static_cast<float>(std::max(0.0, m.noiseLevel));
    // Oscillator 3 and noise run (and the noise seed advances) only when something uses them;
    // sync alone asks for the finer oscillator 2 reading but not for them.
    const bool extras = noiseLevel > 0.0f || osc3Target > 0.0f || v.m_fPrevOsc3 > 0.0f || oneShot || m.waveMod
                        || split;
    const bool full = sync || extras;

    int s1[kMaxSlice], s2[kMaxSlice];
    float wrap[kMaxSlice], o2f[kMaxSlice];
    // Runs first: s1 feeds the modulation and wrap tells the synced path when to restart.
    renderOsc1(o1, v, n, s1, wrap, sync);

    // Frequency modulation between the oscillators.
    FmSetup fm;
    fm.mode = std::clamp(e.m_nFmMode, 0, 2);
    const float aTarget = static_cast<float>(m.fmDepth * std::max(0.0, e.m_fFmNow + m.fm1) / 4096.0);
    // A previous value of -999 or less means there is none yet, so the ramp starts at its target;
    // the levels further down use the same mark.
    fm.aStart = v.m_fPrevFm <= -999.0f ? aTarget : v.m_fPrevFm;
    fm.aStep = (aTarget - fm.aStart) / static_cast<float>(n);
    fm.feedback = static_cast<float>(std::clamp(e.m_fFmFeedback + m.fm2, 0.0, 1.0) / 32768.0);
    // aStart is tested too, so that a depth falling to 0 still gets its fade-out slice.
    const bool fmRuns = m.fmSlot || fm.aStart > 0.0f || aTarget > 0.0f || fm.feedback > 0.0f;
    v.m_fPrevFm = std::isfinite(aTarget) ? aTarget : 0.0f;
    // The plain path does not write fmBuf, so it is cleared beforehand.
    if (fm.mode == 2)
        std::fill(fmBuf, fmBuf + n, 0.0f);

    if (sync) {
        runOsc2Sync(o2, fmRuns ? &fm : nullptr, v, n, s1, wrap, o2f, fmBuf);
    } else if (fmRuns) {
        if (full)
            runOsc2Fm<10>(o2, fm, v, n, s1, s2, fmBuf, oneShot);
        else
            runOsc2Fm<8>(o2, fm, v, n, s1, s2, fmBuf, oneShot);
    } else if (full) {
        renderOsc2PlainBits<10>(o2, v, n, s2, oneShot);
    } else {
        renderOsc2PlainBits<8>(o2, v, n, s2, oneShot);
    }
    v.m_fPrevInc1 = o1.incTarget;
    v.m_fPrevInc2 = o2.incTarget;

    // Oscillator 3 and noise, when something uses them.
    float extra[kMaxSlice];
    std::fill(extra, extra + n, 0.0f);
    if (extras) {
        const int shape3 = std::clamp(e.m_nOsc3Shape, 0, 2);
        const int16_t* t3 = shape3 == 0   ? g_vcoSaw + std::clamp((o1.index >> 7) - 12, 0, kSawTables - 1) * kPoints
                            : shape3 == 1 ? g_vcoSquare
                                          : e.m_pWaveRecords[10][0];
        // Both branches run an octave below oscillator 1: 1536 units were taken off the untuned
        // index, and the shift halves the increment.
        const uint32_t inc3 = o1.tuning != 0 ? toInc(g_fFrequencies[untuned] * e.m_fVoicePhaseIncPerHz)
                                             : toInc(o1.incStart) >> 1;
        float lvl = (v.m_fPrevOsc3 <= -999.0f ? osc3Target : v.m_fPrevOsc3) / 32768.0f;
        const float lvlStep = (osc3Target / 32768.0f - lvl) / static_cast<float>(n);
        uint32_t ph3 = v.m_dwOscPhase[2];
        uint32_t seed = e.m_nNoiseSeed;
        float xp = v.m_fNoiseState[0], yp = v.m_fNoiseState[1];
        const float b0 = e.m_fNoiseB0, a1 = e.m_fNoiseA1;
        for (int i = 0; i < n; ++i) {
            const float o3 = static_cast<float>(readTab<8>(t3, ph3));
            ph3 += inc3;
            // The upper 16 seed bits, read as signed, give -32768..32767, which the level scales
            // to about plus or minus noiseLevel.
            const float raw = static_cast<float>(static_cast<int32_t>(seed) >> 16) * noiseLevel / 32768.0f;
            seed = seed * 214013u + 2531011u;
            // One-pole high-pass: the difference raw - xp removes any constant part. The state
            // belongs to the voice, while the seed is shared by the engine and moves on from voice
            // to voice.
            const float y = (raw - xp) * b0 - yp * a1;
            xp = raw;
            yp = y;
            extra[i] = o3 * lvl + y;
            lvl += lvlStep;
        }
        v.m_dwOscPhase[2] = ph3;
        e.m_nNoiseSeed = seed;
        v.m_fNoiseState[0] = xp;
        v.m_fNoiseState[1] = yp;
    }
    // Stored even when nothing ran, so that the next slice can tell from it whether a fade-out is
    // due.
    v.m_fPrevOsc3 = osc3Target;

    // The mix.
    const float mxTarget = static_cast<float>(std::clamp(e.m_fOscMix + m.mix, 0.0, 1.0));
    const float rmTarget = static_cast<float>(std::clamp(e.m_fRingMod + m.ring, 0.0, 1.0));
    float mx = v.m_fPrevMix <= -999.0f ? mxTarget : v.m_fPrevMix;
    float rm = v.m_fPrevRing <= -999.0f ? rmTarget : v.m_fPrevRing;
    const float mxStep = (mxTarget - mx) / static_cast<float>(n);
    const float rmStep = (rmTarget - rm) / static_cast<float>(n);
    v.m_fPrevMix = mxTarget;
    v.m_fPrevRing = rmTarget;
    constexpr float kInv = 1.0f / 32768.0f;
    for (int i = 0; i < n; ++i) {
        const float a = static_cast<float>(s1[i]) * kInv;
        const float b = sync ? o2f[i] : static_cast<float>(s2[i]) * kInv;
        // Split types get the oscillators in separate buffers, without ring modulation; oscillator
        // 3 and noise go with oscillator 2.
        if (split) {
            A[i] = a * (1.0f - mx);
            B[i] = b * mx + extra[i];
        } else {
            // With a = 0.5, b = 0.4 and both rm and mx at 0.5: 0.1 + 0.5 * (0.2 + 0.25) = 0.325.
            // Oscillator 3 and noise bypass the ring modulation.
            A[i] = a * b * rm + (1.0f - rm) * (b * mx + a * (1.0f - mx)) + extra[i];
        }
        mx += mxStep;
        rm += rmStep;
    }
    return osc1Hz;
}
