/*
 * Plays CModOsc on its own and checks pitch, unison, stereo, phase, noise and idling by measuring
 * the rendered sound and reading the oscillator's table set. The Osc fixture feeds each listed
 * input from its own source; Play sets up a note and Render appends whole blocks to l and r. Tests
 * put extra settings such as Phase or Detune in place before Play, which raises the gate last. The
 * parameterized test drives the oscillator through a VoiceRig instead, at two sample rates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "pravex/voice/VoiceRig.h"

namespace {

constexpr int kBlock = 64;

// One oscillator in a one-voice array, every input from a source of its own.
struct Osc {
    explicit Osc(float rate = 44100.f) : bench(rate, kBlock)
    {
        array = bench.AddArray<CModOsc>("OscA1", 1);
        array->CreateModules(1);
        osc = array->GetInstance(0);
        for (const char* pin : {"Pitch", "Waveform", "Voices", "Detune", "Stereo", "Pan", "Phase",
                                "Volume", "Invert", "Retrigger", "ADSR", "GateSync"}) {
            CBenchSource* s = bench.AddSource(pin);
            // Waveform and Voices are read as integers, so they are wired from the source's
            // OutputInt; the other pins take its float Output.
            const bool isInt = std::string(pin) == "Waveform" || std::string(pin) == "Voices";
            bench.Connect(s, isInt ? "OutputInt" : "Output", osc, pin);
            in[pin] = s;
        }
        bench.Finish();
        // The output buffers are looked up once, after Finish, and Render then copies from these
        // pointers after each run.
        left = ModuleBench::Buffer(osc, "OutputL");
        right = ModuleBench::Buffer(osc, "OutputR");
    }
    // A sounding sine at pitch p (0.5 = 440 Hz), centred, full volume, then a gate.
    void Play(float p, int voices = 1, int wave = 0)
    {
        in["Pitch"]->SetStatic(0, p);
        in["Pan"]->SetStatic(0, 0.5f);
        in["Volume"]->SetStatic(0, 1.f);
        in["ADSR"]->SetStatic(0, 1.f);
        in["Voices"]->SetInt(0, voices);
        in["Waveform"]->SetInt(0, wave);
        in["GateSync"]->SetStatic(0, 1.f);
    }
    // l and r grow with every call, so an index into them is the frame number since the first
    // Render: block 2 starts at 128.
    void Render(int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            bench.RunArray(array, 0, kBlock);
            l.insert(l.end(), left, left + kBlock);
            r.insert(r.end(), right, right + kBlock);
        }
    }
    ModuleBench bench;
    CPolyModuleT<CModOsc>* array = nullptr;
    CModOsc* osc = nullptr;
    std::map<std::string, CBenchSource*> in;
    const float* left = nullptr;
    const float* right = nullptr;
    std::vector<float> l, r;
};

// The frequency the table lookup plays for pitch p: the pitch's position rounded down to the
// 1/2048-octave grid.
double GridFrequency(double p, double rate)
{
    // One unit of pitch is ten octaves above 13.75 Hz. For p 0.5 at 44100 Hz the position is about
    // 21202.7, which floors to 21202 and plays 439.90 Hz instead of 440.
    const double pos = 2048.0 * (17.0 + std::log2(13.75 * std::pow(2.0, 10.0 * p) / rate));
    return rate * std::pow(2.0, std::floor(pos) / 2048.0 - 17.0);
}

class OscAtRate : public ::testing::TestWithParam<float> {};

TEST_P(OscAtRate, VoiceNoteDrivesTheOscillatorOnTheLookupGrid)
{
    const float rate = GetParam();
    for (int note : {69, 60, 93}) {
        SCOPED_TRACE(note);
        VoiceRig rig(rate, 2, false, true);
        rig.On(0, note);
        rig.Blocks(int(0.3f * rate) / 64);
        // The same pitch scale as the voice manager's: note 69 gives (72 / 12 - 1) * 0.1 = 0.5,
        // and each octave adds 0.1.
        const double p = ((note + 3) / 12.0 - 1.0) * 0.1;
        const double f = ZeroCrossingFrequency(rig.left[0], 64, rate);
        EXPECT_NEAR(f, GridFrequency(p, rate), 0.01);
        const double exact = 13.75 * std::pow(2.0, 10.0 * p);
        EXPECT_LE(f, exact + 0.005);
        // Rounding down can cost at most one grid step, a factor of 2^(-1/2048) or about 0.15 Hz
        // at 440 Hz, and cannot raise the pitch.
        EXPECT_GE(f, exact * std::pow(2.0, -1.0 / 2048.0) - 0.005);
        EXPECT_EQ(rig.left[0], rig.right[0]);
    }
}

TEST(Osc, OneCentredSineVoicePeaksAtItsGain)
{
    Osc o;
    o.Play(0.5f);
    o.Render(40);
    const float peak = *std::max_element(o.l.begin(), o.l.end());
    EXPECT_NEAR(peak, 0.15625f, 0.0005f);  // G 1.25 * table 0.5 * half of the pan law * 1/2
    EXPECT_EQ(o.osc->GetProcessState(), int(kStateRun));
}

TEST(Osc, EightVoicesAtFullDetunePeakAtTheUnisonRatios)
{
    const double rate = 44100.0;
    Osc o{float(rate)};
    o.in["Detune"]->SetStatic(0, 1.f);
    o.Play(0.5f, 8);
    // 689 blocks make about one second, long enough to tell apart copies that lie some 20 Hz or
    // more from each other.
    o.Render(int(rate) / kBlock);
    EXPECT_EQ(o.l, o.r);  // Stereo 0: every voice centred

    const double s = 0.059463095 * 4.0;  // detune^3 * (2^(1/12) - 1) * n / 2
    EXPECT_NEAR(s, 0.2378, 1e-4);
    // Even voices lie below the note as reciprocals and odd ones above it, with the full detune s
    // on voices 0 and 7. With s at 0.2378 the ratios run from 0.808 to 1.238.
    const double expected[8] = {1 / (1 + s), 1 + 5 * s / 7, 1 / (1 + s / 7), 1 + 3 * s / 7,
                                1 / (1 + 3 * s / 7), 1 + s / 7, 1 / (1 + 5 * s / 7), 1 + s};
    const COscTableSet& set = o.osc->TableSet();
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(set.ratio[k], expected[k], 1e-6) << k;

    std::vector<double> f;
    const double f0 = GridFrequency(0.5, rate);
    for (double r : expected)
        f.push_back(r * f0);
    std::sort(f.begin(), f.end());
    // Each copy: gain 1/8 + 1/4 halved by Stereo 0, table peak 0.5, pan law 0.5.
    const double amplitude = 0.375 * 0.5 * 0.5 * 0.5;
    for (size_t k = 0; k < f.size(); ++k) {
        // A sine of amplitude A is expected to measure A * A / 16 here; 0.0469 gives about
        // 1.37e-4, with 30 percent of tolerance.
        const double peak = PowerAt(o.l, 0, f[k], rate);
        EXPECT_NEAR(peak, amplitude * amplitude / 16.0, 0.3 * amplitude * amplitude / 16.0)
            << f[k] << " Hz";
        if (k + 1 < f.size()) {
            // The midpoint between two neighbours must be at least 20 dB weaker, which shows
            // separate lines and not one broad hump.
            EXPECT_LT(PowerAt(o.l, 0, 0.5 * (f[k] + f[k + 1]), rate), peak / 100.0) << k;
        }
    }
}

TEST(Osc, FullStereoSpreadsTheOuterVoicesToTheSides)
{
    const double rate = 44100.0;
    Osc o{float(rate)};
    o.in["Detune"]->SetStatic(0, 1.f);
    o.in["Stereo"]->SetStatic(0, 1.f);
    o.Play(0.5f, 3);
    o.Render(400);
    // Three voices scale the detune by 3 / 2, so s is 0.0892 and the outer copies play near 403.9
    // and 479.1 Hz, with the middle one at the note itself.
    const double s = 0.059463095 * 1.5;
    const double f0 = GridFrequency(0.5, rate);
    const double low = f0 / (1 + s), high = f0 * (1 + s);
    EXPECT_GT(PowerAt(o.l, 0, low, rate), 1000 * PowerAt(o.r, 0, low, rate));
    EXPECT_GT(PowerAt(o.r, 0, high, rate), 1000 * PowerAt(o.l, 0, high, rate));
    EXPECT_NEAR(PowerAt(o.l, 0, f0, rate) / PowerAt(o.r, 0, f0, rate), 1.0, 0.01);
    const COscTableSet& set = o.osc->TableSet();
    // Voice 0 sits fully left and voice 1 in the centre with half the gain on each side. The gain
    // is 1 / n + 1 / 4, here 0.5833.
    EXPECT_FLOAT_EQ(set.leftGain[0], set.gain);
    EXPECT_EQ(set.rightGain[0], 0.f);
    EXPECT_FLOAT_EQ(set.leftGain[1], set.gain * 0.5f);
    EXPECT_FLOAT_EQ(set.gain, 1.f / 3.f + 0.25f);
}

TEST(Osc, RetriggerRestartsEveryVoiceAtThePhase)
{
    for (bool retrigger : {true, false}) {
        SCOPED_TRACE(retrigger);
        Osc o;
        o.in["Retrigger"]->SetStatic(0, retrigger ? 1.f : 0.f);
        o.in["Phase"]->SetStatic(0, 0.25f);
        o.Play(0.5f, 4);
        o.bench.RunArray(o.array, 0, 0 + 1);  // applies the events, renders one frame
        const COscTableSet& set = o.osc->TableSet();
        // Detune is left unset, so the voices share one increment and voice 0's serves for all
        // four.
        const uint32_t inc = set.oscillators[0]->increment;
        int same = 0;
        for (int k = 0; k < 4; ++k)
            same += set.oscillators[size_t(k)]->accumulator == 0x40000000u + inc;
        // A phase of 0.25 is a quarter of the 32-bit cycle, 0x40000000, and the one rendered frame
        // adds one increment. Without Retrigger no voice may sit there.
        EXPECT_EQ(same, retrigger ? 4 : 0);
    }
}

TEST(Osc, PhaseEventShiftsEveryVoiceByTheChange)
{
    Osc o;
    o.in["Retrigger"]->SetStatic(0, 1.f);
    o.in["Phase"]->SetStatic(0, 0.25f);
    o.Play(0.5f, 2);
    o.Render(1);
    const uint32_t before = o.osc->TableSet().oscillators[1]->accumulator;
    const uint32_t inc = o.osc->TableSet().oscillators[1]->increment;
    o.in["Phase"]->SetStatic(0, 0.5f);
    o.Render(1);
    // Phase moves by 0.25, a quarter cycle, on top of 64 frames of normal running. The unsigned
    // subtraction stays right when the accumulator wraps.
    EXPECT_EQ(o.osc->TableSet().oscillators[1]->accumulator - before, 0x40000000u + 64u * inc);
}

TEST(Osc, InvertNegatesTheOutput)
{
    Osc plain, inverted;
    inverted.in["Invert"]->SetStatic(0, 1.f);
    for (Osc* o : {&plain, &inverted}) {
        // Retrigger starts both oscillators at the same phase; without it the two renders could
        // not be compared sample by sample.
        o->in["Retrigger"]->SetStatic(0, 1.f);
        o->Play(0.37f, 3, 1);
        o->Render(8);
    }
    for (size_t i = 0; i < plain.l.size(); ++i) {
        ASSERT_EQ(inverted.l[i], -plain.l[i]) << i;
        ASSERT_EQ(inverted.r[i], -plain.r[i]) << i;
    }
}

TEST(Osc, SilentInputsWriteOneBlockOfZerosThenIdle)
{
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        Osc o;
        o.Play(0.5f);
        o.Render(2);
        if (variant == 0)
            o.in["Voices"]->SetInt(10, 0);
        else
            o.in["ADSR"]->SetStatic(10, 0.f);
        o.Render(3);
        // Two full blocks came first and the event is at frame 10 of the third, so silence begins
        // at index 138.
        for (size_t i = 64 * 2 + 10; i < o.l.size(); ++i)
            ASSERT_EQ(o.l[i], 0.f) << i;
        EXPECT_EQ(o.osc->GetProcessState(), int(kStateIdle));
        EXPECT_FALSE(o.osc->IsActive());
        EXPECT_EQ(o.bench.Engine().GetSharedBuffer()[0], 0.f);
    }
}

TEST(Osc, StateFollowsWhichInputsMove)
{
    struct Case {
        const char* dynamicPin;
        int wave;
        int state;
    };
    // With nothing moving the state is 3; a moving Pitch or Phase gives 10, and Detune, Pan or
    // Stereo gives 11. Waveform 7 gives 12 whether or not Pitch moves.
    for (const Case& c : {Case{nullptr, 0, 3}, Case{"Pitch", 0, 10}, Case{"Phase", 1, 10},
                          Case{"Detune", 2, 11}, Case{"Pan", 0, 11}, Case{"Stereo", 0, 11},
                          Case{nullptr, 7, 12}, Case{"Pitch", 7, 12}}) {
        SCOPED_TRACE(c.dynamicPin ? c.dynamicPin : "none");
        Osc o;
        o.Play(0.5f, 2, c.wave);
        if (c.dynamicPin)
            o.in[c.dynamicPin]->SetDynamic(0, [](int i) { return 0.5f + 0.001f * float(i); });
        o.Render(2);
        EXPECT_EQ(o.osc->GetProcessState(), c.state);
        for (float x : o.l)
            ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(Osc, ModulatedPitchFollowsSmallGlidesEverySixteenthFrame)
{
    Osc o;
    o.Play(0.5f);
    o.Render(1);
    o.in["Pitch"]->SetDynamic(0, [](int i) { return 0.5f + 0.000001f * float(i); });
    // Seventeen frames make frame 16 the last one, so the pitch read afterwards is 0.5 + 16 *
    // 0.000001.
    o.bench.RunArray(o.array, 0, 17);
    // applied on frames 0 and 16 of the call
    EXPECT_EQ(o.osc->TableSet().pitch, 0.5f + 0.000016f);
}

TEST(Osc, NoiseIsMonoWithOneVoiceAndStereoWithMore)
{
    for (int voices : {1, 2}) {
        SCOPED_TRACE(voices);
        Osc o;
        o.in["Stereo"]->SetStatic(0, 1.f);
        o.Play(0.5f, voices, 7);
        o.Render(32);
        double ll = 0, rr = 0, lr = 0;
        for (size_t i = 0; i < o.l.size(); ++i) {
            ll += double(o.l[i]) * o.l[i];
            rr += double(o.r[i]) * o.r[i];
            lr += double(o.l[i]) * o.r[i];
        }
        // Normalized to the range -1 to 1. Over 2048 frames independent noise strays only about
        // 0.02 from zero, so the 0.1 limit leaves ample room.
        const double correlation = lr / std::sqrt(ll * rr);
        if (voices == 1)
            EXPECT_EQ(o.l, o.r);
        else
            EXPECT_LT(std::fabs(correlation), 0.1);
        // uniform in +-1 times the pan law's 0.5: variance 1/12
        EXPECT_NEAR(ll / double(o.l.size()), 0.25 / 3.0, 0.01);
    }
}

TEST(Osc, ResumeZeroesOneBlockThenIdles)
{
    Osc o;
    o.Play(0.5f);
    o.Render(2);
    // No source changes after this, so the zeros and the idle state come from Resume alone,
    // although Volume and ADSR still stand at 1.
    o.osc->Resume();
    o.Render(2);
    for (size_t i = 128; i < 192; ++i)
        ASSERT_EQ(o.l[i], 0.f);
    EXPECT_EQ(o.osc->GetProcessState(), int(kStateIdle));
}

INSTANTIATE_TEST_SUITE_P(Rates, OscAtRate, ::testing::Values(44100.f, 48000.f));

}  // namespace
