// The effect's render against a plain model of its chain built in this test: the same gain
// stages, resonance peaks and filters, run one channel and one sample at a time (the filters'
// per-sample reference path, the peaks as written in the cookbook), the same smoothing cut at
// every 2 ms step. Noise, sweeps and automated cutoff moves in several arrangements, rates and
// host block sizes must come out the same within -140 dB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "EffectRig.h"
#include "sulvex/PlainPeakSection.h"
#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/effect/dsp/Buttwerworth.h"
#include "sulvex/effect/dsp/TEQFilter.h"

namespace {

using namespace Sulvex;

// A gain stage as a plain loop: the settled test once per call, the glide frame by frame.
struct PlainGain {
    // start() sets both fields to the same value, so a stage begins settled. A later change of
    // target would be approached from current.
    float target = 1.f, current = 1.f;
    void run(std::vector<float>* io, long offset, long n) {
        // In effect |target - current| < 0.0001. The answer is taken before the loop and holds for
        // the whole call, so a glide that comes this close midway keeps gliding to the end of the
        // call. How the caller cuts its blocks therefore affects the output, and the effect and
        // the model must get identical slices.
        const bool settled = std::fabs(static_cast<double>(target) + (-1e-19 - static_cast<double>(current))) < 0.0001;
        for (long i = offset; i < offset + n; ++i) {
            float g = target;
            if (!settled) {
                // Covers 0.5 % of the remaining distance per frame, worked out in double and
                // rounded to float once per frame. From 0 towards 1 it gives 0.005, then 0.009975.
                current = static_cast<float>(current + (static_cast<double>(target) - current) * 0.005);
                g = current;
            }
            // Both channels take the same g, so a glide cannot shift the stereo balance.
            for (int c = 0; c < 2; ++c) io[c][static_cast<size_t>(i)] *= g;
        }
    }
};

// A peak: coefficients from TEQFilter, each channel through its own reference section, one
// sample at a time.
struct PlainPeak {
    TEQFilter design;
    sulvex_test::PlainPeakSection lanes[2];
    void clear() {
        // Drops the signal history of both channels but leaves the coefficients in design alone.
        for (sulvex_test::PlainPeakSection& lane : lanes) lane = {};
    }
    void run(std::vector<float>* io, long offset, long n) {
        // Running one channel to the end before the other is fine because each lane has its own
        // state, and the shared design changes between runs, in smooth(), not during one.
        for (int c = 0; c < 2; ++c)
            for (long i = offset; i < offset + n; ++i) {
                float& x = io[c][static_cast<size_t>(i)];
                x = lanes[c].run(design, x);
            }
    }
};

// One section: the cutoff and resonance targets, their smoothed values, its peak and filters.
struct PlainSection {
    explicit PlainSection(int type) : filters{Arbel::Buttwerworth(8), Arbel::Buttwerworth(8)} {
        for (Arbel::Buttwerworth& f : filters) f.setType(type);
    }
    float cut = 0.f, res = 0.f, width = 1.f;  // targets
    float smoothCut = 0.f, smoothRes = 0.f;
    PlainPeak peak;
    Arbel::Buttwerworth filters[2];

    void setCutoff(double hz) {
        for (Arbel::Buttwerworth& f : filters) f.setCrossoverFrequency(hz);
    }
    // One smoothing step, run by PlainChain once per step_ frames and twice over at most never
    // within a chunk. It moves the cutoff and resonance towards their targets, then redesigns the
    // peak from the result.
    void smooth() {
        // Within 1 Hz of the target the cutoff stops where it is and the filters keep their
        // design. The negated test also lets a NaN difference into the branch.
        if (!(std::fabs(cut - smoothCut) <= 1.f)) {
            // Orders up to 2 take about half the distance per step and may change by a factor of
            // 8.05. Higher orders take about a tenth and may change by a factor of 1.0405.
            const bool gentle = filters[0].getOrder() * 12 <= 24;
            const float step = gentle ? 0.505f : 0.105f;
            const float ratio = gentle ? 8.05f : 1.0405f;
            // The upward limit below is a multiple of this value. Without the floor of 10 a cutoff
            // at 0 Hz would have a limit of 0 and could not rise; with it the first gentle step
            // may reach 80.5 Hz.
            const float ref = std::max(smoothCut, 10.f);
            const float from = smoothCut;
            smoothCut = smoothCut + (cut - smoothCut) * step;
            // On large moves the ratio decides, not the step. With the steep constants, 9000 Hz
            // towards 300 Hz would step to 8086.5 but is held at 9000 / 1.0405, about 8650; 300 Hz
            // towards 9000 Hz would step to 1213.5 but is held at 312.15.
            if (ref >= smoothCut)
                smoothCut = std::max(smoothCut, from / ratio);
            else
                smoothCut = std::min(smoothCut, ref * ratio);
            setCutoff(smoothCut);
            // The peak stops at 18 kHz while the filters follow the cutoff all the way up.
            peak.design.setFreq(std::min(smoothCut, 18000.f));
        }
        smoothRes += (res - smoothRes) * 0.105f;
        // Scales the peak down for low cutoffs, judged by the target and not the smoothed value:
        // 30 Hz gives 0.35, 50 Hz gives 0.45, and 100 Hz or more gives 1.
        float low = cut < 40.f ? 0.35f : cut < 100.f ? (cut - 5.f) * 0.01f : 1.f;
        float g = 24.f, b = 1.f;
        // From 15 kHz up the peak gets narrower and lower. At 18 kHz t is about 0.574, so b is
        // about 0.745 and g about 21.9; at 22050 Hz t is about 0, leaving b near 0.4 and g near
        // 19.
        if (cut > 15000.f) {
            const float t = (std::min(cut, 22050.f) - 15000.f) * -0.00014184398f + 1.f;
            b = static_cast<float>(0.4 + 0.6 * static_cast<double>(t));
            g = 24.f - 5.f * (1.f - t);
        }
        peak.design.gain = low * (g * smoothRes);
        peak.design.width = b * width;
        // Runs on every step, even when the cutoff has settled, because gain and width depend on
        // the resonance, the width and the target cutoff too. It must follow setFreq so the new
        // frequency is included.
        peak.design.CalcFilterCoeffs();
    }
    // Peak then filter for one section by itself, as the parallel mode needs it. The serial mode
    // calls the two parts separately because it interleaves both sections.
    void run(std::vector<float>* io, long offset, long n) {
        peak.run(io, offset, n);
        for (int c = 0; c < 2; ++c) {
            float* p = io[c].data() + offset;
            filters[c].processBuffer(p, p, static_cast<int>(n));
        }
    }
};

// The slopes are 1-based places in CSulvex::kSlopeTbl. Mode 0 runs the two sections in series, any
// other value runs them in parallel and adds them.
struct Settings {
    float lowCut, lowRes, lowWidth, lowSlope;
    float highCut, highRes, highWidth, highSlope;
    float inGain, outGain;
    int mode;
};

// Set low().cut and high().cut first, then call start(), then process() as often as needed.
// Targets changed between process() calls are picked up at the next smoothing step, which may fall
// inside a later call.
class PlainChain {
public:
    // Truncated to whole frames: 88 at 44.1 kHz, 96 at 48 kHz, 192 at 96 kHz. The floor of 1 keeps
    // the chunk loop in process() moving at very low rates.
    PlainChain(float rate) : step_(std::max(1L, static_cast<long>(0.002 * rate))) {
        for (PlainSection* s : {&low_, &high_})
            for (Arbel::Buttwerworth& f : s->filters) f.setSampleRate(rate);
        for (PlainSection* s : {&low_, &high_}) {
            TEQFilter& d = s->peak.design;
            d.sampleRate = std::trunc(rate);
            d.type = TEQFilter::kPeaking;
            d.bandwidthMode = true;
        }
    }

    // The filters as a slope change leaves them at `cutoff`: the table holds only that design.
    void takeSlope(PlainSection& s, double cutoff, float slopeIndex) {
        const int slope = CSulvex::kSlopeTbl[static_cast<int>(slopeIndex) - 1];
        s.setCutoff(cutoff);
        for (Arbel::Buttwerworth& f : s.filters) {
            // Going through a different slope first makes the second call a real change whatever
            // the filter held before: 12 goes by way of 24, the others by way of 12.
            f.setSlope(slope == 12 ? 24 : 12);
            f.setSlope(slope);
        }
    }

    // The effect's reset with these targets, after slope changes at the cutoffs it had.
    void start(const Settings& set, const CSulvex& fx) {
        mode_ = set.mode;
        // These are the cutoffs the effect's filters hold at this moment, which can differ from
        // the targets in cut. The targets are applied further down.
        takeSlope(low_, fx.lowPassPair().left.getCutoff(), set.lowSlope);
        takeSlope(high_, fx.highPassPair().left.getCutoff(), set.highSlope);
        low_.res = set.lowRes;
        low_.width = set.lowWidth;
        high_.res = set.highRes;
        high_.width = set.highWidth;
        in_.target = in_.current = set.inGain;
        out_.target = out_.current = set.outGain;
        // The smoothed values jump straight to their targets, so a render starts without a glide.
        // This reads cut, which is why the caller has to fill it in before start().
        for (PlainSection* s : {&low_, &high_}) {
            s->smoothCut = s->cut;
            s->smoothRes = s->res;
            s->setCutoff(s->smoothCut);
        }
        // Needed here because smooth() sets the peak's frequency only when the cutoff is more than
        // 1 Hz away, and it has just been made equal to its target.
        high_.peak.design.setFreq(std::min(high_.smoothCut, 18000.f));
        low_.peak.design.setFreq(std::min(low_.smoothCut, 18000.f));
        // With nothing left to glide, these two calls serve to work out the peaks' gain, width and
        // coefficients.
        low_.smooth();
        high_.smooth();
        // The step above counts as the first, so the next one comes after a full step_ frames.
        toStep_ = step_;
        for (PlainSection* s : {&low_, &high_}) {
            for (Arbel::Buttwerworth& f : s->filters) f.resetBuffers();
            s->peak.clear();
        }
    }

    void process(const float* inL, const float* inR, float* outL, float* outR, long n) {
        std::vector<float> io[2] = {std::vector<float>(inL, inL + n), std::vector<float>(inR, inR + n)};
        // Zeroes samples beyond 1e5 in size. The comparison is negated so that NaN fails it too;
        // one NaN would otherwise stay in the recursive filters' state.
        for (auto& channel : io)
            for (float& x : channel)
                if (!(std::fabs(x) <= 1e5f)) x = 0.f;
        in_.run(io, 0, n);
        for (long done = 0; done < n;) {
            // toStep_ carries over between calls, so steps fall at fixed distances whatever the
            // slice size. At 48 kHz with 77-frame calls the first call leaves 19; the second runs
            // 19 frames, smooths, runs 58 and leaves 38.
            if (toStep_ <= 0) {
                low_.smooth();
                high_.smooth();
                toStep_ = step_;
            }
            const long frames = std::min(n - done, toStep_);
            // In series both peaks come before both filters, so the order is low peak, high peak,
            // low-pass, high-pass.
            if (mode_ == 0) {
                low_.peak.run(io, done, frames);
                high_.peak.run(io, done, frames);
                for (PlainSection* s : {&low_, &high_})
                    for (int c = 0; c < 2; ++c) {
                        float* p = io[c].data() + done;
                        s->filters[c].processBuffer(p, p, static_cast<int>(frames));
                    }
            } else {
                // The copy must be taken before low_.run overwrites io, so that both branches
                // start from the same input. It spans the whole call, but just the current chunk
                // is processed and added back.
                std::vector<float> copy[2] = {io[0], io[1]};
                low_.run(io, done, frames);
                high_.run(copy, done, frames);
                for (int c = 0; c < 2; ++c)
                    for (long i = done; i < done + frames; ++i) io[c][static_cast<size_t>(i)] += copy[c][static_cast<size_t>(i)];
            }
            toStep_ -= frames;
            done += frames;
        }
        // Like the input gain, this runs once over the whole call and not per chunk, so its
        // settled test is also made once per call.
        out_.run(io, 0, n);
        std::copy(io[0].begin(), io[0].end(), outL);
        std::copy(io[1].begin(), io[1].end(), outR);
    }

    PlainSection& low() { return low_; }
    PlainSection& high() { return high_; }

private:
    long step_;
    long toStep_ = 0;
    int mode_ = 0;
    PlainGain in_, out_;
    PlainSection low_{Arbel::Buttwerworth::kLowPass};
    PlainSection high_{Arbel::Buttwerworth::kHighPass};
};

std::vector<float> noise(size_t n, uint32_t seed) {
    std::vector<float> x(n);
    for (float& v : x) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence on each run.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just under 2, so v
        // lies from -0.5 up to just under 0.5.
        v = 0.5f * (static_cast<float>(seed >> 8) / 8388608.f - 1.f);
    }
    return x;
}

std::vector<float> sweep(size_t n, double rate) {
    std::vector<float> x(n);
    const double f0 = 20.0, f1 = 20000.0, seconds = static_cast<double>(n) / rate;
    const double k = std::log(f1 / f0);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The phase is the integral of a frequency that rises exponentially from f0 to f1. Over
        // two seconds it passes about 632 Hz, the geometric middle, after one second.
        x[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * f0 * seconds / k * (std::exp(t / seconds * k) - 1.0)));
    }
    return x;
}

struct Case {
    const char* name;
    float rate;
    int block;
    Settings settings;
    bool sweepInput;
    // Low-pass and high-pass cutoff targets (Hz) for host block b, or 0 to leave them.
    std::function<void(int, float&, float&)> automate;
};

// Difference in dB of the effect's render against the model's, relative to the model's level.
double differenceDb(const Case& c) {
    sulvex_test::EffectRig rig(c.rate, c.block);
    CSulvex& fx = *rig.fx;
    PlainChain model(c.rate);
    const Settings& s = c.settings;
    // For mode 0 the parameter stays as the rig set it up.
    if (s.mode == 1) rig.param(kFilterMode)->setValue(1.f);
    const std::pair<int, float> values[] = {
        {kLowPassFreq, s.lowCut},    {kLowPassQ, s.lowRes},    {kLowPassQWidth, s.lowWidth},
        {kHighPassFreq, s.highCut},  {kHighPassQ, s.highRes},  {kHighPassQWidth, s.highWidth},
        {kInputGain, s.inGain},      {kOutputGain, s.outGain},
    };
    for (const auto& v : values) rig.param(v.first)->setValue(v.second);
    // One slice at other slopes, then the wanted slopes and a reset: the filters' tables then
    // hold the same single design in the effect and in the model.
    const float otherLow = s.lowSlope == 1.f ? 2.f : 1.f, otherHigh = s.highSlope == 1.f ? 2.f : 1.f;
    rig.param(kLowPassSlope)->setValue(otherLow);
    rig.param(kHighPassSlope)->setValue(otherHigh);
    std::vector<float> zeros(static_cast<size_t>(c.block));
    rig.process(zeros, zeros, c.block);
    rig.param(kLowPassSlope)->setValue(s.lowSlope);
    rig.param(kHighPassSlope)->setValue(s.highSlope);
    fx.reset();
    // The model takes its targets back from the parameters, not from the settings, so both sides
    // work from the same number whatever setValue does to it.
    model.low().cut = rig.param(kLowPassFreq)->getValue();
    model.high().cut = rig.param(kHighPassFreq)->getValue();
    Settings actual = s;
    actual.inGain = rig.param(kInputGain)->getValue();
    actual.outGain = rig.param(kOutputGain)->getValue();
    actual.lowRes = rig.param(kLowPassQ)->getValue();
    actual.highRes = rig.param(kHighPassQ)->getValue();
    actual.lowWidth = rig.param(kLowPassQWidth)->getValue();
    actual.highWidth = rig.param(kHighPassQWidth)->getValue();
    model.start(actual, fx);

    const size_t n = static_cast<size_t>(2.0 * c.rate);
    // Different seeds make the noise channels differ, so mixing them up would show. The sweep is
    // the same on both sides.
    std::vector<float> left = c.sweepInput ? sweep(n, c.rate) : noise(n, 11);
    std::vector<float> right = c.sweepInput ? left : noise(n, 23);
    std::vector<float> outL(n), outR(n), refL(n), refR(n);
    // Slices as the shells cut a host block.
    const int slice = std::max(1, static_cast<int>(0.002 * c.rate));
    for (size_t pos = 0, b = 0; pos < n; pos += static_cast<size_t>(c.block), ++b) {
        // From the second block on: the reset requested above happens at the first slice.
        if (c.automate && b > 0) {
            float lowHz = 0.f, highHz = 0.f;
            c.automate(static_cast<int>(b), lowHz, highHz);
            if (lowHz > 0.f) {
                rig.param(kLowPassFreq)->setValue(lowHz);
                model.low().cut = rig.param(kLowPassFreq)->getValue();
            }
            if (highHz > 0.f) {
                rig.param(kHighPassFreq)->setValue(highHz);
                model.high().cut = rig.param(kHighPassFreq)->getValue();
            }
        }
        const int frames = static_cast<int>(std::min(n - pos, static_cast<size_t>(c.block)));
        // A block shorter than two slices goes through whole, such as 77 frames at 48 kHz. A block
        // of 512 at 44.1 kHz becomes five slices of 88 and one of 72.
        const int cut = frames < 2 * slice ? frames : slice;
        for (int done = 0; done < frames; done += cut) {
            const int m = std::min(cut, frames - done);
            const size_t at = pos + static_cast<size_t>(done);
            float* in[2] = {left.data() + at, right.data() + at};
            float* out[2] = {outL.data() + at, outR.data() + at};
            Arbel::AudioBusInformation bus(in, 1, out, 1, m);
            fx.processAudio(bus);
            model.process(left.data() + at, right.data() + at, refL.data() + at, refR.data() + at, m);
        }
    }
    double diff = 0.0, level = 0.0;
    for (size_t i = 0; i < n; ++i) {
        diff += std::pow(static_cast<double>(outL[i]) - refL[i], 2) + std::pow(static_cast<double>(outR[i]) - refR[i], 2);
        level += static_cast<double>(refL[i]) * refL[i] + static_cast<double>(refR[i]) * refR[i];
    }
    // A silent reference would make the ratio below meaningless, so it is reported by name.
    EXPECT_GT(level, 0.0) << c.name;
    // The small constant keeps the logarithm finite for identical renders, which come out at -3000
    // dB. The limit of -140 dB is an energy ratio of 1e-14, or 1e-7 in amplitude.
    return 10.0 * std::log10(diff / level + 1e-300);
}

TEST(ReferenceChain, RenderMatchesThePlainChain) {
    const Settings defaults{22050.f, 0.f, 1.f, 2.f, 0.f, 0.f, 1.f, 2.f, 1.f, 1.f, 0};
    Settings steep = defaults;
    steep.lowCut = 1000.f;
    steep.lowSlope = 4.f;
    const Settings peaks{2000.f, 0.7f, 1.2f, 3.f, 150.f, 0.4f, 0.6f, 1.f, 1.5f, 0.7f, 0};
    // The low-pass sits below the high-pass, so the parallel sum leaves a gap between 500 Hz and 3
    // kHz.
    const Settings notch{500.f, 0.3f, 1.f, 4.f, 3000.f, 0.6f, 1.f, 2.f, 1.f, 1.f, 1};
    Settings moving = steep;
    moving.lowRes = 0.5f;
    // The low-pass target swings between 200 and 3800 Hz, about once in 126 blocks. The high-pass
    // target moves every 40th block: 220 Hz at block 40, 380 Hz at block 80.
    const auto sweepCutoffs = [](int b, float& low, float& high) {
        low = static_cast<float>(2000.0 + 1800.0 * std::sin(0.05 * b));
        high = b % 40 == 0 ? static_cast<float>(60 + 4 * b) : 0.f;
    };
    // Every 30 blocks the low-pass target flips, to 9000 Hz at block 30 and 300 Hz at block 60,
    // which drives smooth() into its ratio limits in both directions.
    const auto jumps = [](int b, float& low, float&) { low = b % 30 == 0 ? (b % 60 == 0 ? 300.f : 9000.f) : 0.f; };
    const Case cases[] = {
        {"defaults, noise", 44100.f, 512, defaults, false, nullptr},
        {"defaults, sweep", 44100.f, 512, defaults, true, nullptr},
        {"low-pass 1 kHz 96 dB, noise", 44100.f, 512, steep, false, nullptr},
        {"peaks and gains, sweep, odd blocks", 44100.f, 1000, peaks, true, nullptr},
        {"notch, noise, short blocks", 48000.f, 77, notch, false, nullptr},
        {"cutoffs moving, noise", 44100.f, 256, moving, false, sweepCutoffs},
        {"cutoffs moving, sweep, 96 kHz", 96000.f, 512, moving, true, sweepCutoffs},
        {"cutoff jumps, noise, one slice per block", 44100.f, 88, peaks, false, jumps},
    };
    for (const Case& c : cases) EXPECT_LT(differenceDb(c), -140.0) << c.name;
}

}  // namespace
