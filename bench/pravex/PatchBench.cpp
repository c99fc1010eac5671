// Cost of the whole synthesizer patch: N held keys on EngineRig::RichPatch (four saw
// oscillators with four unison copies each, both filters low-pass with modulation from LFO 1
// and mod envelope 1, all seven effects on), at 44.1 kHz in 128-frame engine blocks. "rtf" is
// the real-time factor (seconds of audio rendered per second of CPU); "voices" the voices
// sounding (the polyphony limit is 16, so 32 keys sound 16 voices with the others stolen).
#include <benchmark/benchmark.h>

#include "pravex/engine/EngineRig.h"
#include "pravex/modules/CModVoiceManager.h"

namespace {

void WholePatch(benchmark::State& state)
{
    const int keys = int(state.range(0));
    EngineRig rig(44100.f);
    rig.RichPatch();
    rig.SendAll();
    rig.engine->SetTempo(0, 120.f);
    for (int k = 0; k < keys; ++k)
        rig.Midi(0, 0x90, 36 + 2 * k, 100);

    float* l = nullptr;
    float* r = nullptr;
    float sink = 0.f;
    for (auto _ : state) {
        rig.engine->Process(0, EngineRig::kBlock);
        rig.engine->GetOutputBuffers(&l, &r);
        sink += l[0] + r[EngineRig::kBlock - 1];
        benchmark::DoNotOptimize(sink);
    }
    const double audioSeconds = double(state.iterations()) * EngineRig::kBlock / 44100.0;
    state.counters["rtf"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["voices"] =
        rig.patch->As<CModVoiceManager>(patch::nVoiceMan)->Held().Count();
}
BENCHMARK(WholePatch)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
