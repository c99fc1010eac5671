// The built graph: inventory, sum inputs, links, shared buffers, knob set-up and rebuilds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "EngineRig.h"
#include "pravex/modules/CModDynSum.h"
#include "pravex/modules/CModVoiceManager.h"

using namespace patch;

namespace {

// Links that end on pin `target`, counted over every output of the graph.
int IncomingLinks(const CPravexPatch& p, const CPin* target)
{
    // Each link of each pin is compared by address, so a source linked twice to the target counts
    // twice. A single module is treated as one instance at index 0.
    int n = 0;
    for (int node = 0; node < kPatchNodes; ++node) {
        const int count = p.IsArray(Node(node)) ? p.Array(Node(node))->GetCount() : 1;
        for (int i = 0; i < count; ++i) {
            CModule* m = p.Module(Node(node), i);
            // The null test sits in the loop condition, so a missing instance adds nothing instead
            // of being dereferenced.
            for (int k = 0; m && k < m->GetPinCount(); ++k)
                for (int l = 0; l < m->GetPin(k)->GetLinkCount(); ++l)
                    n += m->GetPin(k)->GetLink(l) == target;
        }
    }
    return n;
}

// Finds a pin by name and answers null for a null module or an unknown name. Tests below
// dereference the result at once, so the names they pass must exist.
CPin* Pin(CModule* m, const char* name)
{
    const int i = m ? m->FindPin(name) : -1;
    return i < 0 ? nullptr : m->GetPin(i);
}

// Names come in pin index order, so comparing two vectors checks the order of the pins as well as
// their names.
std::vector<std::string> PinNames(CModule* m)
{
    std::vector<std::string> names;
    for (int k = 0; k < m->GetPinCount(); ++k)
        names.emplace_back(m->GetPin(k)->GetName());
    return names;
}

TEST(PatchGraph, InventoryAsTabled)
{
    EngineRig rig;
    ASSERT_NE(rig.patch, nullptr);
    for (const std::string& problem : rig.patch->Problems())
        ADD_FAILURE() << problem;
    EXPECT_EQ(rig.patch->InstanceCount(), 1846);

    int singles = 0, arrays = 0;
    for (const InventoryRow& row : kInventory) {
        // A count of 0 marks a single module, checked by its id. Any other count marks an array,
        // checked by its size and name.
        if (row.count == 0) {
            ++singles;
            CModule* m = rig.patch->Module(row.node);
            ASSERT_NE(m, nullptr) << row.name;
            EXPECT_EQ(m->GetId(), row.id) << row.name;
        } else {
            ++arrays;
            ASSERT_NE(rig.patch->Array(row.node), nullptr) << row.name;
            EXPECT_EQ(rig.patch->Array(row.node)->GetCount(), row.count) << row.name;
            EXPECT_STREQ(rig.patch->Array(row.node)->GetName(), row.name);
        }
    }
    EXPECT_EQ(singles, 15);
    EXPECT_EQ(arrays, 55);

    // Both "Porta" arrays exist side by side.
    EXPECT_EQ(rig.patch->Array(nPortaSync)->GetCount(), 6);
    EXPECT_EQ(rig.patch->Array(nPortaNote)->GetCount(), 32);
}

TEST(PatchGraph, TablesCreateInInventoryOrderAndSetEachKnobOnce)
{
    // The n-th create step must name node n. If the step for node 3 were left out, node 4 would
    // arrive while next is still 3 and fail; the comparison after the loop catches nodes missing
    // at the end.
    int next = 0;
    for (const Step& step : BuildSteps()) {
        if (step.op == kCreate) {
            EXPECT_EQ(step.dst.node, next++);
        }
    }
    EXPECT_EQ(next, kPatchNodes);

    // A row covers a run of knobs: first 10 with count 3 stands for 10, 11 and 12. insert reports
    // false for a knob that is already in the set, so overlapping rows fail as well as repeated
    // ones.
    std::set<int> seen;
    for (const KnobSetupRow& row : KnobSetup())
        for (int k = row.first; k < row.first + row.count; ++k)
            EXPECT_TRUE(seen.insert(k).second) << "knob " << k << " set up twice";
}

TEST(PatchGraph, SumInputsNumberedAsTabled)
{
    EngineRig rig;
    struct Case {
        Node node;
        int inst;
        std::vector<std::string> pins;
    };
    // The output is pin 0 and the inputs follow, numbered from 1 without gaps. Instances of one
    // array can differ: nAddMulti 1 has three inputs, nAddMulti 2 has none.
    const Case cases[] = {
        {nAddOscA1Pitch, 0, {"Output", "Input1", "Input2", "Input3", "Input4", "Input5", "Input6"}},
        {nAddOscB2Volume, 31, {"Output", "Input1", "Input2", "Input3"}},
        {nAddMixA, 0, {"Output", "Input1", "Input2", "Input3"}},
        {nAddFilterACutoff, 5, {"Output", "Input1", "Input2", "Input3", "Input4", "Input5"}},
        {nAddFilterBReso, 0, {"Output", "Input1", "Input2", "Input3", "Input4"}},
        {nAddLFOPitch, 1, {"Output", "Input1", "Input2"}},
        {nAddMulti, 1, {"Output", "Input1", "Input2", "Input3"}},
        {nAddMulti, 2, {"Output"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinNames(rig.patch->Module(c.node, c.inst)), c.pins)
            << kInventory[c.node].name << " " << c.inst;

    // Input 3 of the cutoff sum is the key tracking of the same voice.
    CModule* cutoff = rig.patch->Module(nAddFilterACutoff, 7);
    // An input uses its source's buffer itself, not a copy, so equal addresses show which module
    // feeds it.
    EXPECT_EQ(Pin(cutoff, "Input3")->GetBuffer(),
              Pin(rig.patch->Module(nKeyTrackHandler, 7), "Output")->GetBuffer());
    // The voice sums take filter i on "Input<i>".
    EXPECT_EQ(Pin(rig.patch->Module(nAddPoly2Mono, 1), "Input9")->GetBuffer(),
              Pin(rig.patch->Module(nFilter, 9), "Output R")->GetBuffer());
}

TEST(PatchGraph, LinksAndSharedBuffers)
{
    EngineRig rig;
    CPravexPatch& p = *rig.patch;
    CModule* activeVoices = p.Module(nActiveVoices);
    // One link from each of the 32 voices must end on the envelope pins, while "OscA1" has a
    // single source.
    EXPECT_EQ(IncomingLinks(p, Pin(activeVoices, "ADSR1")), 32);
    EXPECT_EQ(IncomingLinks(p, Pin(activeVoices, "ADSR2")), 32);
    EXPECT_EQ(IncomingLinks(p, Pin(activeVoices, "OscA1")), 1);

    // The resonance reads its sum's buffer while the knob stays linked for its events.
    for (int voice : {0, 17, 31}) {
        CModule* filter = p.Module(nFilter, voice);
        EXPECT_EQ(Pin(filter, "Resonance1")->GetBuffer(),
                  Pin(p.Module(nAddFilterAReso, voice), "Output")->GetBuffer());
        EXPECT_NE(Pin(filter, "Resonance1")->GetBuffer(), Pin(p.Knob(45), "Output")->GetBuffer());
        // Link and buffer part ways here: the knob's output is linked to the filter pin, yet the
        // pin reads the sum. If linking also set the buffer, the filter would get the bare knob
        // value and lose whatever else the sum adds.
        EXPECT_EQ(Pin(p.Knob(45), "Output")->FindLinkTo(filter), Pin(filter, "Resonance1"));
        EXPECT_EQ(Pin(filter, "Resonance2")->GetBuffer(),
                  Pin(p.Module(nAddFilterBReso, voice), "Output")->GetBuffer());
    }

    // The output is the compressor's output, linked first to "Output", then to the meter.
    CPin* compL = Pin(p.Module(nCompressor), "OutputL");
    // Stops the test on a wrong count, because the next two lines index links 0 and 1.
    ASSERT_EQ(compL->GetLinkCount(), 2);
    EXPECT_EQ(compL->GetLink(0)->GetModule(), p.Module(nOutput));
    EXPECT_EQ(compL->GetLink(1)->GetModule(), p.Module(nVUMeter));
    float* l = nullptr;
    float* r = nullptr;
    rig.engine->GetOutputBuffers(&l, &r);
    // The engine hands out the compressor's own buffers, so the addresses must match, not just the
    // samples.
    EXPECT_EQ(l, compL->GetBuffer());
    EXPECT_EQ(r, Pin(p.Module(nCompressor), "OutputR")->GetBuffer());

    // The feedback delay hands the matrix's buffer to the LFO gain sum of the same voice.
    EXPECT_EQ(Pin(p.Module(nAddLFO1Volume, 3), "Input2")->GetBuffer(),
              Pin(p.Module(nModMatrix, 3), "Out24")->GetBuffer());
    EXPECT_EQ(Pin(p.Module(nAddLFOPitch, 0), "Input2")->GetBuffer(),
              Pin(p.Module(nP2MLFO1Rate, 0), "Output")->GetBuffer());
}

TEST(PatchGraph, ResumeRebuildsOnlyOnChange)
{
    EngineRig rig;
    CPravexPatch* before = rig.patch;
    // Same rate and block size as in the rig's constructor, so the graph must stay and pointers
    // into it remain valid.
    rig.engine->Resume(44100.f, EngineRig::kBlock);
    EXPECT_EQ(CPatchBuilder::PatchOf(*rig.engine), before);

    // Only the block size changes, from 128 to 64, and that alone must rebuild the graph.
    // rig.patch still holds the constructor's pointer, so the new graph has to be fetched through
    // PatchOf.
    rig.engine->Resume(44100.f, 64);
    CPravexPatch* after = CPatchBuilder::PatchOf(*rig.engine);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->Problems().empty());
    EXPECT_EQ(after->InstanceCount(), 1846);
    EXPECT_EQ(rig.engine->getBlockSize(), 64);
    const float* shared = rig.engine->GetSharedBuffer();
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(shared[i], 0.f);
    float* l = nullptr;
    float* r = nullptr;
    // The output pointers must be asked for again after a rebuild, since they belong to the
    // graph's compressor.
    rig.engine->GetOutputBuffers(&l, &r);
    EXPECT_EQ(l, Pin(after->Module(nCompressor), "OutputL")->GetBuffer());
}

// Knob outputs for parameter values, after one rendered block.
TEST(PatchGraph, KnobOutputsAtChosenValues)
{
    // Knob 47 is an inverted switch: 0.49 gives 1 and 0.5 gives 0. Knob 32 falls as its value
    // rises, and knob 69 reaches 1.5 at full, which is why CleanSine sets 1 / 1.5 for a mix of 1.
    struct Case {
        int knob;
        float value;
        bool integer;
        float expected;
    };
    const Case cases[] = {
        {9, 1.0f, true, 9},        {9, 0.f, true, 0},          {47, 0.49f, true, 1},
        {47, 0.5f, true, 0},       {32, 0.f, false, 0.79f},    {32, 1.f, false, 0.3768f},
        {22, 1.f, false, 0.001f},  {24, 0.5f, false, -1.5f},   {42, 0.f, false, -0.378f},
        {43, 1.f, false, 25.1f},   {92, 1.f, true, 7},         {90, 1.f, true, 8},
        {225, 27.f / 32.f, true, 27}, {225, 1.f, true, 32},    {207, 1.f, true, 11},
        {181, 100.f / 127.f, true, 100}, {165, 1.f, true, 48}, {141, 0.25f, false, 0.25f},
        {68, 0.5f, false, 1.f},    {69, 1.f, false, 1.5f},     {197, 0.f, false, -1.f},
    };
    EngineRig rig;
    for (const Case& c : cases) {
        rig.Param(0, c.knob, c.value);
        rig.Render(EngineRig::kBlock);
        CModKnob* knob = rig.patch->Knob(c.knob);
        // Stepped knobs must match exactly. For the others 1e-6 is tight: floats near 25.1 lie
        // about 1.9e-6 apart, so knob 43 has to hit the very same float.
        if (c.integer)
            EXPECT_EQ(knob->GetIntOutput(), int(c.expected)) << "knob " << c.knob;
        else
            EXPECT_NEAR(knob->GetValue(), c.expected, 1e-6f) << "knob " << c.knob;
    }

    // The tempo knob passes beats per minute through and steps to a new tempo.
    rig.engine->SetTempo(0, 140.f);
    rig.Render(EngineRig::kBlock);
    // Knob 245 lies beyond the 243 plug-in parameters, so it is driven by SetTempo; Param would
    // write past the end of the values array. The buffer pointer stays good because no Resume
    // follows.
    const float* tempo = Pin(rig.patch->Knob(245), "Output")->GetBuffer();
    EXPECT_EQ(rig.patch->Knob(245)->GetValue(), 140.f);
    rig.engine->SetTempo(0, 90.f);
    rig.Render(EngineRig::kBlock);
    // First and last sample both hold 90, so the change from 140 fills the whole block with no
    // ramp.
    EXPECT_EQ(tempo[0], 90.f);
    EXPECT_EQ(tempo[EngineRig::kBlock - 1], 90.f);
}

}  // namespace

namespace {

// Builds the real graph, then fails as an allocation would.
class FailingBuilder : public IPatchBuilder {
public:
    void Build(CSynthEngine& engine) override
    {
        // The exception comes after the graph is complete, so the engine has a full set of modules
        // and links to take down, not an empty patch.
        CPatchBuilder::Shared().Build(engine);
        throw std::bad_alloc();
    }
};

TEST(PatchGraph, FailedBuildLeavesNoGraph)
{
    FailingBuilder failing;
    // The engine keeps using the builder it was given, so failing is declared first and outlives
    // it.
    CSynthEngine engine(nullptr);
    engine.SetPatchBuilder(&failing);
    EXPECT_THROW(engine.Resume(44100.f, 128), std::bad_alloc);
    EXPECT_FALSE(engine.IsBuilt());
    EXPECT_EQ(engine.GetPatch(), nullptr);
    float* l = nullptr;
    float* r = nullptr;
    engine.GetOutputBuffers(&l, &r);
    EXPECT_EQ(l, nullptr);
    // With no graph, Process and Reset have nothing to run on; the test only needs them to return.
    engine.Process(0, 128);
    engine.Reset();

    engine.SetPatchBuilder(&CPatchBuilder::Shared());
    // Rate and block size equal those of the failed attempt. The shortcut that skips an unchanged
    // Resume must not apply here, or the engine would stay without a graph.
    engine.Resume(44100.f, 128);
    ASSERT_TRUE(engine.IsBuilt());
    EXPECT_EQ(CPatchBuilder::PatchOf(engine)->InstanceCount(), 1846);
}

}  // namespace
