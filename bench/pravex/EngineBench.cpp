// Per-slice overhead of the module engine: an empty graph, and 32 active voices of a trivial
// module (an adder with one dynamic input) summed into one output, so that later modules can be
// measured against it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModAdd.h"
#include "pravex/modules/CModSum.h"

namespace {

constexpr int kBlock = 128;

void EmptyGraph(benchmark::State& state)
{
    ModuleBench bench(48000.f, kBlock);
    for (auto _ : state) {
        bench.Process(0, kBlock);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(EmptyGraph);

void ThirtyTwoVoices(benchmark::State& state)
{
    const int slice = int(state.range(0));
    ModuleBench bench(48000.f, kBlock);
    auto* voices = bench.AddArray<CModAdd>("Voice", 32);
    voices->CreateModules(32);
    auto* mix = bench.AddArray<CModSum>("AddPoly2Mono", 1);
    mix->CreateModules(1, 32);
    auto* tone = bench.AddSource();
    voices->ConnectFromModule(tone, "Output", "Input1");
    for (int v = 0; v < 32; ++v)
        voices->GetModule(v)->Connect("Output", mix->GetModule(0),
                                      ("Input" + std::to_string(v)).c_str());
    bench.Engine().BindArray(kNodePitch, voices);
    bench.Engine().BindArray(kNodeAddPoly2Mono, mix);
    bench.Finish();
    tone->SetDynamic(0, [](int i) { return std::sin(0.1f * float(i)); });
    for (auto _ : state) {
        for (int start = 0; start < kBlock; start += slice)
            bench.Process(start, slice);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(ThirtyTwoVoices)->Arg(128)->Arg(32)->Arg(1);

}  // namespace
