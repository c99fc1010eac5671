/*
 * Tests CModFilter as a module on a ModuleBench, through its pins, whole blocks and process
 * states. The Filter fixture gives each pin in its two lists a source of its own, and tests set
 * those sources and then call Render, which refills the sines, runs the array and appends the
 * output to l and r. A shared frame counter keeps the sines continuous over blocks and over
 * repeated Render calls. The last test builds its own bench instead, with an envelope module
 * feeding the gain pin, and steps it through the engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "pravex/voice/VoiceRig.h"
#include "pravex/modules/CModFilter.h"

namespace {

constexpr int kBlock = 64;
constexpr float kRate = 44100.f;

// Cutoff voltage of a frequency: 0.1 per octave, 0.5 = 440 Hz.
float Volts(double hz) { return float(0.5 + std::log2(hz / 440.0) / 10.0); }

// These pins are fed from a source's OutputInt and those in kAudioPins from its Output, so a name
// has to stand in the list that fits its pin type.
const char* const kIntPins[] = {"InputMode1", "FiltMode1", "Steepness1", "InputMode2",
                                "FiltMode2",  "Steepness2", "SoloMode",  "Distortion"};
const char* const kAudioPins[] = {"Input1 L", "Input1 R", "Cutoff1", "Resonance1", "Drive1",
                                  "Gain1",    "Vol1",     "Input2 L", "Input2 R", "Cutoff2",
                                  "Resonance2", "Drive2", "Gain2",    "Vol2",     "GateSync"};

// One dual filter in a one-voice array, every input from a source of its own.
struct Filter {
    Filter() : bench(kRate, kBlock)
    {
        array = bench.AddArray<CModFilter>("Filter", 1);
        array->CreateModules(1);
        filter = array->GetInstance(0);
        for (const char* pin : kAudioPins) {
            in[pin] = bench.AddSource(pin);
            bench.Connect(in[pin], "Output", filter, pin);
        }
        for (const char* pin : kIntPins) {
            in[pin] = bench.AddSource(pin);
            bench.Connect(in[pin], "OutputInt", filter, pin);
        }
        // Finish follows the last connection, and the output buffers are looked up after it.
        bench.Finish();
        outL = ModuleBench::Buffer(filter, "Output L");
        outR = ModuleBench::Buffer(filter, "Output R");
        // Gains, levels and drives start at 1, so a test sets just the controls it is about and
        // the others don't scale the output.
        for (const char* pin : {"Gain1", "Vol1", "Gain2", "Vol2", "Drive1", "Drive2"})
            in[pin]->SetStatic(0, 1.f);
    }
    void Int(const char* pin, int v) { in[pin]->SetInt(0, v); }
    void Static(const char* pin, float v) { in[pin]->SetStatic(0, v); }
    // A sine on the given input pair, dynamic from frame 0, continued block by block.
    void Sine(const char* left, const char* right, double hz, float amplitude = 0.5f)
    {
        // The sine is kept in the list because the source buffers hold one block; Render needs its
        // pins, frequency and amplitude to write the following blocks.
        sines.push_back({in[left], in[right], hz, amplitude});
        for (const SineIn& s : sines) {
            auto fn = [&](int i) { return s.amplitude * float(std::sin(2 * M_PI * s.hz * i / kRate)); };
            s.l->SetDynamic(0, fn);
            s.r->SetDynamic(0, fn);
        }
    }
    void Render(int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            // The very first block already holds what Sine wrote. Later blocks are refilled before
            // they run, including the first block of a further Render call, when l is no longer
            // empty.
            if (b > 0 || !l.empty())
                for (const SineIn& s : sines) {
                    // The phase is taken from the total frame count, so the fourth block starts at
                    // frame 192 and the sine has no jump at the block edge.
                    const int64_t base = frame;
                    auto fn = [&](int i) {
                        return s.amplitude * float(std::sin(2 * M_PI * s.hz * double(base + i) / kRate));
                    };
                    s.l->Fill(0, kBlock, fn);
                    s.r->Fill(0, kBlock, fn);
                }
            bench.RunArray(array, 0, kBlock);
            // outL and outR point to the module's own buffers, which the next run overwrites, so
            // the block is copied out now.
            l.insert(l.end(), outL, outL + kBlock);
            r.insert(r.end(), outR, outR + kBlock);
            frame += kBlock;
        }
    }
    // Covers the left channel from the given frame to the end. That frame must lie before the end
    // of l, since the sum is divided by the number of frames left.
    double Rms(size_t from) const
    {
        double e = 0;
        for (size_t i = from; i < l.size(); ++i)
            e += double(l[i]) * l[i];
        return std::sqrt(e / double(l.size() - from));
    }

    struct SineIn {
        CBenchSource* l;
        CBenchSource* r;
        double hz;
        float amplitude;
    };
    ModuleBench bench;
    CPolyModuleT<CModFilter>* array = nullptr;
    CModFilter* filter = nullptr;
    std::map<std::string, CBenchSource*> in;
    std::vector<SineIn> sines;
    const float* outL = nullptr;
    const float* outR = nullptr;
    std::vector<float> l, r;
    int64_t frame = 0;
};

// Output level of filter 1 over input level for a sine, cutoff 1 kHz, no resonance.
double Gain1(int mode, int steepness, double hz)
{
    Filter f;
    f.Int("FiltMode1", mode);
    f.Int("Steepness1", steepness);
    f.Static("Cutoff1", Volts(1000.0));
    // The module's output is the sum of both filters, so filter 2 is cut off to leave filter 1
    // alone in the measurement.
    f.Int("InputMode2", CFilterCore::kNoInput);
    f.Sine("Input1 L", "Input1 R", hz);
    f.Render(80);
    // Of 5120 frames the first 1920 are skipped for settling; the other 3200 hold about nine
    // cycles of 125 Hz. A sine of amplitude 0.5 has an RMS of 0.5 over the square root of 2, about
    // 0.354.
    return f.Rms(64 * 30) / (0.5 / std::sqrt(2.0));
}

TEST(DualFilter, ModesShapeTheSpectrumAroundTheCutoff)
{
    for (int steepness : {1, 0}) {
        SCOPED_TRACE(steepness == 1 ? "24 dB" : "12 dB");
        const double lpLow = Gain1(CFilterCore::kLowpass, steepness, 125);
        const double lpHigh = Gain1(CFilterCore::kLowpass, steepness, 8000);
        EXPECT_GT(lpLow, 0.7);
        // 8000 Hz is three octaves above the cutoff, so the ideal loss is 72 dB or 36 dB. The
        // limits, 0.01 and 0.05, are -40 dB and about -26 dB.
        EXPECT_LT(lpHigh, steepness == 1 ? 0.01 : 0.05);
        const double hpLow = Gain1(CFilterCore::kHighpass, steepness, 125);
        const double hpHigh = Gain1(CFilterCore::kHighpass, steepness, 8000);
        EXPECT_GT(hpHigh, 0.7);
        // The bound is relative to the passband, which takes the mode gain out of the comparison.
        // The gentle highpass falls by 6 dB per octave, so three octaves leave about an eighth,
        // well inside 0.3.
        EXPECT_LT(hpLow, (steepness == 1 ? 0.1 : 0.3) * hpHigh);
        const double bpMid = Gain1(CFilterCore::kBandpass, steepness, 1000);
        EXPECT_GT(bpMid, 3 * Gain1(CFilterCore::kBandpass, steepness, 125));
        EXPECT_GT(bpMid, 3 * Gain1(CFilterCore::kBandpass, steepness, 8000));
    }
}

TEST(DualFilter, BypassRoutesTheSelectedInputsTimesGainAndLevel)
{
    struct Case {
        // An input mode of 0 takes the filter's own pair, 1 adds both pairs and 2 takes none. Solo
        // 1 keeps filter 1 and solo 2 keeps filter 2, which is why the weights of the other filter
        // are zero in those cases.
        int mode1, mode2, solo;
        float w11, w12, w21, w22;  // out = (w11 in1 + w12 in2) g1 + (w21 in1 + w22 in2) g2
    };
    for (const Case& c : {Case{0, 0, 0, 1, 0, 0, 1}, Case{1, 0, 0, 1, 1, 0, 1},
                          Case{0, 1, 0, 1, 0, 1, 1}, Case{2, 0, 0, 0, 0, 0, 1},
                          Case{0, 1, 1, 1, 0, 0, 0}, Case{1, 0, 2, 0, 0, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.mode1 << " " << c.mode2 << " solo " << c.solo);
        Filter f;
        f.Int("InputMode1", c.mode1);
        f.Int("InputMode2", c.mode2);
        f.Int("SoloMode", c.solo);
        f.Static("Drive1", 20.f);  // no effect in bypass
        f.Static("Gain1", 0.5f);
        f.Static("Vol1", 0.8f);
        f.Static("Gain2", 0.25f);
        f.Static("Vol2", 1.5f);
        f.Sine("Input1 L", "Input1 R", 300);
        f.Sine("Input2 L", "Input2 R", 1100, 0.3f);
        f.Render(3);
        // No filter mode was set, so both filters are in bypass and the module picks its cheaper
        // state for the whole run.
        EXPECT_EQ(f.filter->GetProcessState(), int(CModFilter::kStateBypass));
        for (size_t i = 0; i < f.l.size(); ++i) {
            const float a = 0.5f * float(std::sin(2 * M_PI * 300 * double(i) / kRate));
            const float b = 0.3f * float(std::sin(2 * M_PI * 1100 * double(i) / kRate));
            const float g1 = 0.5f * 0.8f, g2 = 0.25f * 1.5f;
            // g1 is 0.4 and g2 is 0.375. In the second case filter 1 takes both inputs and filter
            // 2 its own, so the output is 0.4 a + 0.4 b + 0.375 b = 0.4 a + 0.775 b.
            ASSERT_NEAR(f.l[i], (c.w11 * a + c.w12 * b) * g1 + (c.w21 * a + c.w22 * b) * g2, 1e-6) << i;
            ASSERT_EQ(f.l[i], f.r[i]);
        }
    }
}

TEST(DualFilter, SoloSilencesTheOtherFilter)
{
    // Filter 2 takes both inputs (mode 1); only input 1 carries a signal.
    auto render = [](int solo, int mode1, int mode2) {
        // A new filter per call starts from the same state, which allows the renders to be
        // compared sample for sample.
        Filter f;
        f.Int("FiltMode1", CFilterCore::kLowpass);
        f.Int("FiltMode2", CFilterCore::kHighpass);
        f.Int("InputMode1", mode1);
        f.Int("InputMode2", mode2);
        f.Int("SoloMode", solo);
        f.Static("Cutoff1", 0.5f);
        f.Static("Cutoff2", 0.5f);
        f.Sine("Input1 L", "Input1 R", 400);
        f.Render(10);
        return f.l;
    };
    // Input mode 1 lets filter 2 hear input 1. On its own pair it would get silence, and the solo
    // of filter 2 would have nothing to show.
    const auto both = render(0, 0, 1);
    const auto soloA = render(1, 0, 1);
    const auto soloB = render(2, 0, 1);
    // Soloing one filter must equal giving the other no input, down to the last bit.
    EXPECT_EQ(soloA, render(0, 0, 2));
    EXPECT_EQ(soloB, render(0, 2, 1));
    EXPECT_NE(soloA, both);
    EXPECT_NE(soloB, both);
    EXPECT_NE(soloA, soloB);
}

TEST(DualFilter, SilenceAndNoInputsHoldOneBlockThenIdle)
{
    for (bool none : {false, true}) {
        SCOPED_TRACE(none ? "both inputs None" : "static zero inputs");
        Filter f;
        f.Int("FiltMode1", CFilterCore::kLowpass);
        f.Sine("Input1 L", "Input1 R", 200);
        f.Render(2);
        EXPECT_EQ(f.filter->GetProcessState(), int(kStateRun));
        if (none) {
            // The change lands at frame 5 of the third block, so zeros are expected from frame 128
            // + 5 = 133 on, with no filter tail after it.
            f.in["InputMode1"]->SetInt(5, CFilterCore::kNoInput);
            f.in["InputMode2"]->SetInt(5, CFilterCore::kNoInput);
        } else {
            // Without this, Render would write the sine over the static zeros again.
            f.sines.clear();
            f.in["Input1 L"]->SetStatic(5, 0.f);
            f.in["Input1 R"]->SetStatic(5, 0.f);
        }
        // The first of these blocks holds the change; by the end of the third the module must be
        // idle and off the active list.
        f.Render(3);
        for (size_t i = 128 + 5; i < f.l.size(); ++i)
            ASSERT_EQ(f.l[i], 0.f) << i;
        EXPECT_EQ(f.filter->GetProcessState(), int(kStateIdle));
        EXPECT_FALSE(f.filter->IsActive());
    }
    // A constant non-zero input keeps it running.
    Filter dc;
    dc.Int("FiltMode1", CFilterCore::kLowpass);
    dc.Static("Input1 L", 0.25f);
    dc.Render(4);
    EXPECT_EQ(dc.filter->GetProcessState(), int(kStateRun));
    EXPECT_GT(dc.l.back(), 0.f);
}

TEST(DualFilter, DynamicControlsChooseTheModulatedRenderWithTheSameResult)
{
    Filter plain, modulated;
    for (Filter* f : {&plain, &modulated}) {
        f->Int("FiltMode1", CFilterCore::kLowpass);
        f->Static("Resonance1", 0.8f);
        f->Sine("Input1 L", "Input1 R", 440);
    }
    plain.Static("Cutoff1", 0.55f);
    // A dynamic source with a constant value selects the modulated render while the numbers stay
    // those of the static case, so the two outputs can be compared exactly.
    modulated.in["Cutoff1"]->SetDynamic(0, [](int) { return 0.55f; });
    plain.Render(4);
    modulated.Render(4);
    EXPECT_EQ(plain.filter->GetProcessState(), int(kStateRun));
    EXPECT_EQ(modulated.filter->GetProcessState(), int(CModFilter::kStateModulated));
    EXPECT_EQ(plain.l, modulated.l);

    // A fast sweep and a resonance far above the range stay finite; resonance acts as 5.
    Filter sweep, five;
    for (Filter* f : {&sweep, &five}) {
        f->Int("FiltMode1", CFilterCore::kBandpass);
        f->Int("Distortion", 1);
        // The ramp climbs from 0.2 to 0.83 within 64 frames, about 6.3 octaves, which is far
        // faster than musical modulation.
        f->in["Cutoff1"]->SetDynamic(0, [](int i) { return 0.2f + 0.01f * float(i % 64); });
        f->Sine("Input1 L", "Input1 R", 440);
    }
    sweep.Static("Resonance1", 40.f);
    five.Static("Resonance1", 5.f);
    sweep.Render(20);
    five.Render(20);
    for (float x : sweep.l)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(sweep.l, five.l);
}

TEST(DualFilter, AmplitudeFollowsTheEnvelopeOnGain)
{
    ModuleBench bench(kRate, kBlock);
    auto* filterArray = bench.AddArray<CModFilter>("Filter", 1);
    filterArray->CreateModules(1);
    auto* envArray = bench.AddArray<CModADSR>("ADSR1", 1);
    envArray->CreateModules(1);
    CModule* filter = filterArray->GetModule(0);
    CModule* env = envArray->GetModule(0);
    bench.Connect(env, "Output", filter, "Gain1");
    std::map<std::string, CBenchSource*> in;
    for (const char* pin : {"Input1 L", "Input1 R", "Vol1", "Drive1", "Cutoff1"}) {
        in[pin] = bench.AddSource(pin);
        bench.Connect(in[pin], "Output", filter, pin);
    }
    CBenchSource* mode = bench.AddSource("FiltMode1");
    bench.Connect(mode, "OutputInt", filter, "FiltMode1");
    for (const char* pin : {"Gate", "Attack", "Decay", "Sustain", "Release"}) {
        in[pin] = bench.AddSource(pin);
        bench.Connect(in[pin], "Output", env, pin);
    }
    // This test steps through bench.Process instead of RunArray, so both arrays are bound to their
    // engine nodes first.
    bench.Engine().BindArray(kNodeADSR1, envArray);
    bench.Engine().BindArray(kNodeFilter, filterArray);
    bench.Finish();
    bench.Queue(env, "OnOff", 0, 1);
    mode->SetInt(0, CFilterCore::kLowpass);
    in["Vol1"]->SetStatic(0, 1.f);
    in["Drive1"]->SetStatic(0, 1.f);
    in["Cutoff1"]->SetStatic(0, 0.6f);
    in["Attack"]->SetStatic(0, 0.2f);
    in["Decay"]->SetStatic(0, 0.3f);
    in["Sustain"]->SetStatic(0, 0.5f);
    in["Release"]->SetStatic(0, 0.2f);
    in["Input1 L"]->SetStatic(0, 0.5f);  // DC: the ladder's steady gain is constant
    in["Input1 R"]->SetStatic(0, 0.5f);
    // Let the ladder settle on the DC input before the note.
    bench.Process(0, kBlock);
    std::vector<float> out, envelope;
    in["Gate"]->SetStatic(0, 1.f);
    for (int b = 0; b < 200; ++b) {
        // The gate falls after 120 blocks, at frame 7680, which leaves 5120 frames for the
        // release.
        if (b == 120)
            in["Gate"]->SetStatic(0, 0.f);
        bench.Process(0, kBlock);
        const float* o = ModuleBench::Buffer(filter, "Output L");
        const float* e = ModuleBench::Buffer(env, "Output");
        out.insert(out.end(), o, o + kBlock);
        envelope.insert(envelope.end(), e, e + kBlock);
    }
    // Frame 6000 lies before the gate falls, so the envelope is open there and can serve as
    // divisor. With a settled DC input the ratio is the filter's constant gain times the input.
    const double ratio = double(out[6000]) / double(envelope[6000]);
    EXPECT_GT(ratio, 0.5);
    int checked = 0;
    // A step of 97 is no multiple of the block length, so the samples fall at changing places
    // within the blocks.
    for (size_t i = 64; i < out.size(); i += 97) {
        // Near zero the division would magnify rounding errors, so quiet frames are skipped. The
        // loop visits 132 frames, and the count below makes sure that enough of them were
        // compared.
        if (envelope[i] > 0.01f) {
            ASSERT_NEAR(out[i] / envelope[i], ratio, 1e-3 * ratio) << i;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);  // attack, decay, sustain and release
}

}  // namespace
