// The seven effect modules wired in the engine's order (distortion, phaser, chorus, EQ, reverb,
// echo, compressor) on a ModuleBench, with a source per control, the output sink and the
// engine's clearing hooks, as the patch builder sets them up. Used by the chain tests and the
// chain benchmark.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pravex/fx/CModChorus.h"
#include "pravex/fx/CModCompressor.h"
#include "pravex/fx/CModDelay.h"
#include "pravex/fx/CModDistortion.h"
#include "pravex/fx/CModEQ.h"
#include "pravex/fx/CModPhaser.h"
#include "pravex/fx/CModReverb.h"
#include "pravex/fx/EffectPins.h"
#include "pravex/modules/CModStereoSink.h"
#include "tests/pravex/bench/ModuleBench.h"

// Builds a complete effect chain in the constructor, which calls Add once per module. Add joins
// each new module to the one added before it and gives every listed control pin its own source, so
// the order of the Add calls is the signal order. The sink and the clearing table follow, then
// bench.Finish, and only after that are the stored control values sent. Switch and SetModes later
// queue events on the same bench, and OutL and OutR read the sink. A failed connection only turns
// wired false, so callers have to check it themselves. The bench is held by reference and must
// outlive the chain.
struct EffectChain {
    using Controls = std::vector<std::pair<const char*, float>>;

    ModuleBench& bench;
    // The sources and modules below come from the bench; nothing here deletes them.
    CBenchSource* inL;
    CBenchSource* inR;
    CModDistortion* distortion;
    CModPhaser* phaser;
    CModChorus* chorus;
    CModEQ* eq;
    CModReverb* reverb;
    CModDelay* echo;
    CModCompressor* compressor;
    CModStereoSink* output;
    // Effects in signal order, without sources or sink. Add takes back() as the upstream module,
    // and Switch walks the whole list.
    std::vector<CModule*> chain;
    // Add only records the values here; the constructor sends them once the bench is finished.
    std::vector<std::pair<CBenchSource*, float>> controlValues;
    bool wired = true;  // every pin name was found

    explicit EffectChain(ModuleBench& b) : bench(b)
    {
        inL = bench.AddSource("InL");
        inR = bench.AddSource("InR");
        // The first Add finds the chain empty and so connects to inL and inR. OnOff and Mode are
        // missing from these lists because they are driven by queued events, not by sources.
        distortion = Add<CModDistortion>("Distortion", 16, kNodeDistortion,
                                         {{"Amount", 0.4f}, {"DryWet", 0.5f}});
        phaser = Add<CModPhaser>("Phaser", 18, kNodePhaser,
                                 {{"CenterFreq", 1.5f}, {"LROffset", 0.05f}, {"Spread", 0.1f},
                                  {"Feedback", 0.5f}, {"Depth", 0.5f}, {"StereoWidth", 0.5f}});
        chorus = Add<CModChorus>("Chorus", 19, kNodeChorus,
                                 {{"DryWet", 0.5f}, {"Delay", 1.f}, {"Amp", 0.6f}, {"Freq", -0.3f},
                                  {"Feedback", 0.5f}, {"Stereo", 0.7f}});
        eq = Add<CModEQ>("EQ", 20, kNodeEQ,
                         {{"Bass", 0.9f}, {"BassFreq", 0.3f}, {"Treble", 0.8f},
                          {"TrebleFreq", 0.8f}});
        reverb = Add<CModReverb>("Reverb", 21, kNodeReverb,
                                 {{"RoomSize", 0.5f}, {"Damp", 0.5f}, {"Width", 0.8f},
                                  {"PreDelay", 0.5f}, {"DryWet", 0.3f}});
        echo = Add<CModDelay>("Echo", 22, kNodeEcho,
                              {{"DelayL", 0.25f}, {"DelayR", 0.375f}, {"Smearing", 0.3f},
                               {"HPFreq", 0.1f}, {"LPFreq", 0.9f}, {"Spread", 0.5f},
                               {"Feedback", 0.4f}, {"Width", 0.8f}, {"DryWet", 0.3f}});
        compressor = Add<CModCompressor>("Compressor", 23, kNodeCompressor,
                                         {{"Ratio", 0.03f}, {"Threshold", -1.5f},
                                          {"Attack", 1.f}, {"Release", 10.f}, {"Gain", 1.f}});
        output = bench.AddModule<CModStereoSink>("Output", 10);
        // The sink is not added through Add, so its inputs are joined by hand to the last effect
        // and it gets no OnOff events from Switch.
        wired &= compressor->Connect("OutputL", output, "InputL");
        wired &= compressor->Connect("OutputR", output, "InputR");

        auto& refs = bench.Engine().Refs();
        refs.output = output;
        // Each clearing slot needs both entries under the same index, and the template argument
        // must be the type of the module stored there. Distortion and compressor get no slot here.
        refs.effects[CSynthEngine::kClearReverb] = reverb;
        refs.effectClear[CSynthEngine::kClearReverb] = fxpins::ClearWithSilence<CModReverb>;
        refs.effects[CSynthEngine::kClearEcho] = echo;
        refs.effectClear[CSynthEngine::kClearEcho] = fxpins::ClearWithSilence<CModDelay>;
        refs.effects[CSynthEngine::kClearChorus] = chorus;
        refs.effectClear[CSynthEngine::kClearChorus] = fxpins::ClearWithSilence<CModChorus>;
        refs.effects[CSynthEngine::kClearPhaser] = phaser;
        refs.effectClear[CSynthEngine::kClearPhaser] = fxpins::ClearFilters<CModPhaser>;
        refs.effects[CSynthEngine::kClearEQ] = eq;
        refs.effectClear[CSynthEngine::kClearEQ] = fxpins::ClearFilters<CModEQ>;

        bench.Finish();
        // Offset 0 makes each value hold from the first frame of the first block.
        for (auto& [source, value] : controlValues)
            source->SetStatic(0, value);
    }

    // Every effect's OnOff (and the modes: distortion type, chorus mode, EQ mode, ping-pong).
    void Switch(int onOff, int offset = 0)
    {
        for (CModule* m : chain)
            bench.Queue(m, "OnOff", offset, onOff);
    }
    void SetModes(int distortion_, int chorus_, int eq_, int echo_)
    {
        // Modes go in at frame 0, while Switch can place its events later in the block. The
        // trailing underscores keep the parameters from hiding the module members of the same
        // name.
        bench.Queue(distortion, "Mode", 0, distortion_);
        bench.Queue(chorus, "Mode", 0, chorus_);
        bench.Queue(eq, "Mode", 0, eq_);
        bench.Queue(echo, "Mode", 0, echo_);
    }

    const float* OutL() const { return output->GetLeft(); }
    const float* OutR() const { return output->GetRight(); }

private:
    template <class M>
    M* Add(const char* name, int id, EngineNode node, const Controls& controls)
    {
        M* m = bench.AddModule<M>(name, id);
        // This has to run before the push_back below, while back() is still the previous effect.
        if (chain.empty()) {
            wired &= inL->Connect("Output", m, "InputL");
            wired &= inR->Connect("Output", m, "InputR");
        } else {
            wired &= chain.back()->Connect("OutputL", m, "InputL");
            wired &= chain.back()->Connect("OutputR", m, "InputR");
        }
        for (auto& [pin, value] : controls) {
            // Prefixing the module name keeps source names distinct where effects share a pin
            // name: ChorusDryWet and ReverbDryWet, for example.
            CBenchSource* s = bench.AddSource((std::string(name) + pin).c_str());
            // The &= does not short-circuit, so the remaining pins are still connected after one
            // fails.
            wired &= s->Connect("Output", m, pin);
            controlValues.emplace_back(s, value);
        }
        bench.Engine().BindSingle(node, m);
        chain.push_back(m);
        return m;
    }
};
