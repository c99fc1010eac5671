// Drives one CSulvex directly in 2 ms slices, as the shells do, with a sine or given input.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "sulvex/effect/CSulvex.h"
#include "sulvex/framework/AudioBusInformation.h"

namespace sulvex_test {

class EffectRig {
public:
    explicit EffectRig(float rate = 44100.f, long block = 512) : rate_(rate) {
        fx = std::make_unique<Sulvex::CSulvex>(nullptr);
        fx->setSampleRate(rate);
        fx->setBlockSize(block);
    }

    Arbel::ParameterProperty* param(int i) { return fx->getParameterProperty(i); }

    // Processes the given stereo input in slices of `slice` frames; returns the output.
    std::vector<float> process(const std::vector<float>& left, const std::vector<float>& right, int slice = 88) {
        const size_t n = left.size();
        std::vector<float> inL(left), inR(right), outL(n), outR(n);
        for (size_t pos = 0; pos < n; pos += static_cast<size_t>(slice)) {
            const int frames = static_cast<int>(std::min(n - pos, static_cast<size_t>(slice)));
            float* in[2] = {inL.data() + pos, inR.data() + pos};
            float* out[2] = {outL.data() + pos, outR.data() + pos};
            Arbel::AudioBusInformation bus(in, 1, out, 1, frames);
            fx->processAudio(bus);
        }
        std::vector<float> result(outL);
        result.insert(result.end(), outR.begin(), outR.end());
        return result;  // left channel, then right channel
    }

    // Runs a sine of `hz` at `amplitude` for `seconds`, returns the left output.
    std::vector<float> sine(double hz, double seconds, float amplitude = 0.25f) {
        const size_t n = static_cast<size_t>(seconds * rate_);
        std::vector<float> x(n);
        for (size_t i = 0; i < n; ++i)
            x[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate_));
        std::vector<float> out = process(x, x);
        out.resize(n);
        return out;
    }

    float rate() const { return rate_; }
    std::unique_ptr<Sulvex::CSulvex> fx;

private:
    float rate_;
};

// RMS level in dB of the last `tail` samples.
inline double levelDb(const std::vector<float>& x, size_t tail) {
    double sum = 0.0;
    const size_t start = x.size() > tail ? x.size() - tail : 0;
    for (size_t i = start; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    const double rms = std::sqrt(sum / static_cast<double>(x.size() - start));
    return 20.0 * std::log10(rms + 1e-30);
}

// Level in dB of the `hz` component over the last `tail` samples (a single-bin DFT), relative to
// a sine of `amplitude`.
inline double componentDb(const std::vector<float>& x, size_t tail, double hz, double rate, double amplitude) {
    const size_t start = x.size() > tail ? x.size() - tail : 0;
    double re = 0.0, im = 0.0;
    for (size_t i = start; i < x.size(); ++i) {
        const double w = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        re += x[i] * std::cos(w);
        im += x[i] * std::sin(w);
    }
    const double n = static_cast<double>(x.size() - start);
    return 20.0 * std::log10(2.0 * std::sqrt(re * re + im * im) / n / amplitude + 1e-30);
}

// Gain in dB of a Butterworth of the given order run twice, at ratio = f / cutoff for a low-pass
// (cutoff / f for a high-pass).
inline double butterworthTwiceDb(int order, double ratio) {
    return -20.0 * std::log10(1.0 + std::pow(ratio, 2.0 * order));
}

}  // namespace sulvex_test
