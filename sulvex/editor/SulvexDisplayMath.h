#pragma once
// The numbers behind the Sulvex main display, kept apart from its drawing: the level meters with
// their peak hold, the segments of a level bar, the resonance peak (a peaking equaliser), the
// filter response curves and the editor's redraw pace.

#include <atomic>
#include <vector>

#include "sulvex/effect/dsp/Buttwerworth.h"

namespace Sulvex {

// One level meter channel. feed() runs on the audio thread once per processed slice with the
// largest sample since the previous slice; the main thread reads levelDb() and holdDb().
class MeterChannel {
public:
    MeterChannel() = default;
    // Main thread: the same levels, hold and smoothing (a copy of a display).
    MeterChannel(const MeterChannel& other)
        : m_levelDb(other.levelDb()),
          m_holdDb(other.holdDb()),
          m_holdTime(other.m_holdTime),
          m_falling(other.m_falling),
          m_level(other.m_level),
          m_attack(other.m_attack),
          m_release(other.m_release) {}
    MeterChannel& operator=(const MeterChannel&) = delete;

    // in: linear peak; now: milliseconds of the 60 Hz tick clock.
    void feed(float in, long now);
    // Levels back to silence (the hold stays).
    void reset();
    float levelDb() const { return m_levelDb.load(std::memory_order_relaxed); }
    float holdDb() const { return m_holdDb.load(std::memory_order_relaxed); }

    static constexpr float kHoldMs = 1000.0f;
    static constexpr float kFallFloorDb = -100.0f;

private:
    std::atomic<float> m_levelDb{-1110.0f};
    std::atomic<float> m_holdDb{-11111.0f};
    long m_holdTime = 0;
    bool m_falling = false;
    float m_level = 0.0f;
    float m_attack = 1.0f;
    float m_release = 0.01f;
};

// A level bar's segments, counted from 0 at the bottom.
enum class VuSegment { Unlit, ZeroMark, Lit, Over };

struct VuBar {
    int segments;  // int(height / 2)
    int holdIndex;
    int zeroIndex;
    int levelIndex;
    bool over;  // the level or the hold is above the 0 dB mark

    VuBar(double height, float levelDb, float holdDb);
    VuSegment segment(int index) const;
};

// Peaking equaliser of the resonance peak, at 96 kHz: gain 24 dB x resonance at f (fading out
// below 100 Hz), bandwidth in octaves.
struct PeakEQ {
    double b0, b1, b2, a1, a2;
    static constexpr double kSampleRate = 96000.0;
    static PeakEQ calcEQCoeff(double f, double bandwidth, double resonance);
    // Magnitude in dB at hz.
    double magnitudeDb(double hz) const;
};

// Response curves of the two filters at the display's plot frequencies.
class FilterCurves {
public:
    // n plot points spanning 25 Hz to 18 kHz logarithmically.
    explicit FilterCurves(int n);
    int size() const { return static_cast<int>(m_frequencies.size()); }
    const std::vector<double>& frequencies() const { return m_frequencies; }
    void setSampleRate(double hz) { m_filter.setSampleRate(hz); }
    // Response in dB of the filter (low-pass or high-pass, slope 12/24/48/96) with its
    // resonance peak, at every plot frequency, into out (size() entries); with accumulate it is
    // added to what out holds.
    void plotFilters(bool lowPass, double frequency, double resonance, double width, int slopeDb,
                     std::vector<double>& out, bool accumulate);

private:
    std::vector<double> m_frequencies;
    Arbel::Buttwerworth m_filter;
};

// Slope in dB per octave of a slope parameter value 1..4.
int slopeFromValue(double value);
// Sum in dB of two curve values, taken through their linear product.
float sumDb(double a, double b);
// Vertical position of a curve value: +20 dB at top, -39 dB at top + height.
float curveY(double valueDb, double top, double height);

// The editor's redraw pace: a redraw is due when more than 32 ms of tick time passed since the
// last one (differences taken modulo 2^32, so the clock's wrap does not stall it).
class RedrawPacer {
public:
    bool due(long now);
    long lastTime() const { return m_last; }

private:
    long m_last = 0;
};

}  // namespace Sulvex
