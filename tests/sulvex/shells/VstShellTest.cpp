/*
 * Drives the built Sulvex bundle as a VST 2 host would and checks what comes back: opcode answers,
 * parameter texts, saved states and rendered audio. The tests share no plug-in instance. A value
 * sent by the host shows in the host's read-back at once but reaches the engine's own property
 * only in the next render, so many tests set, render and then read, in that order. Where that gap
 * matters, they go past the host wrapper to the Arbel object behind the effect and compare both
 * views.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ShellRig.h"
#include "tests/DynamicSymbols.h"
#include "sulvex/framework/ArbelVST.h"
#include "sulvex/framework/ParameterProperty.h"

namespace {

using namespace sulvex_test;
using host::ParameterChange;

// Sends an opcode that answers in text. The zeroed buffer makes the result an empty string when
// the plug-in writes nothing. A seed must point to at least 4 readable bytes; they go to the start
// of the buffer, where the plug-in reads them before writing its answer over them.
std::string vstText(host::vst2::Vst2Plugin& p, VstInt32 opcode, VstInt32 index, const void* seed = nullptr) {
    std::vector<char> buffer(512, 0);
    if (seed) std::memcpy(buffer.data(), seed, 4);
    p.dispatch(opcode, index, 0, buffer.data());
    return buffer.data();
}

TEST(VstShell, Identity) {
    auto p = openVst();
    const host::PluginInfo info = p->info();
    EXPECT_EQ(info.name, "Jdt Sulvex");
    EXPECT_EQ(info.vendor, "Dervant");
    EXPECT_EQ(info.version, 0x10001);
    EXPECT_EQ(info.inputs, 2);
    EXPECT_EQ(info.outputs, 2);
    EXPECT_EQ(info.latency, 0);
    EXPECT_FALSE(info.instrument);
    EXPECT_EQ(p->effect()->uniqueID, CCONST('Q', 't', 'L', 'x'));
    EXPECT_EQ(p->effect()->numParams, 12);
    EXPECT_NE(p->effect()->flags & effFlagsProgramChunks, 0);
    EXPECT_EQ(vstText(*p, effGetProductString, 0), "Ravolta");

    struct CanDo {
        const char* text;
        VstIntPtr answer;
    } canDos[] = {{"bypass", 1}, {"receiveVstTimeInfo", 1}, {"receiveVstMidiEvent", 0}, {"Bypass", 0}, {"", 0}};
    // The query goes in through a writable pointer, hence the copy into a string. For the empty
    // case, &t[0] points at the terminating zero, so the plug-in still gets a valid empty C
    // string. "Bypass" beside "bypass" pins that the match is case-sensitive.
    for (const CanDo& c : canDos) {
        std::string t = c.text;
        EXPECT_EQ(p->dispatch(effCanDo, 0, 0, &t[0]), c.answer) << c.text;
    }
    // The same index is accepted with one value and refused with 0, so the answer depends on both
    // arguments.
    EXPECT_EQ(p->dispatch(effVendorSpecific, CCONST('d', 'R', 'v', 't'), CCONST('k', 'R', 'S', 'T')), 1);
    EXPECT_EQ(p->dispatch(effVendorSpecific, CCONST('d', 'R', 'v', 't'), 0), 0);
}

TEST(VstShell, BundleExportsBothVstEntries) {
    const std::string binary = host::pluginBinaryPath(sulvexBundle());
    const std::vector<std::string> expected = {"Arbel2AUEntry", "ArbelAUEntry", "Arbel_AUViewEntry", "VSTPluginMain",
                                               "main_macho"};
    std::string output;
    std::vector<std::string> symbols = testsupport::definedDynamicSymbols(binary, &output);
    // The order of the symbol table is not fixed, so the names are sorted to match the expected
    // list, which is in byte order: '2' before 'A' before '_', and capitals before small letters.
    // Equality then also catches a symbol exported in excess.
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(symbols, expected) << output;
    // The older name opens the same effect.
    void* const library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<host::vst2::Vst2Plugin::EntryProc>(dlsym(library, "main_macho"));
    ASSERT_NE(entry, nullptr);
    {
        // Built from the entry pointer instead of a path, so the effect surely comes from
        // main_macho. The inner scope destroys the instance before the test ends.
        host::vst2::Vst2Plugin p(entry, "Sulvex");
        EXPECT_EQ(p.effect()->uniqueID, CCONST('Q', 't', 'L', 'x'));
        EXPECT_EQ(p.info().name, "Jdt Sulvex");
    }
    // The bundle stays loaded, as hosts keep it: its static state outlives the instance.
}

TEST(VstShell, ParameterNamesLabelsAndTexts) {
    auto p = openVst();
    struct Case {
        int id;
        const char* name;
        const char* label;
        const char* text;
    } cases[] = {
        {0, "Input Gain", "dB", "+0.00"},        {1, "LowPass.Freq.", "Hz", "22050.0"},
        {2, "LowPass.Res.", "%", "0.00"},        {3, "LowPass.Res.Width", "%", "66.67"},
        {4, "LowPass.Slope", "", "2"},           {5, "HighPass.Freq.", "Hz", "0.0"},
        {6, "HighPass.Res.", "%", "0.00"},       {7, "HighPass.Res. Width", "%", "66.67"},
        {8, "HighPass.Slope", "", "2"},          {9, "Output Gain", "dB", "+0.00"},
        {10, "Link Filters", "", "Off"},         {11, "Filter Mode", "", "Bandpass"},
    };
    // The table below covers ids 0 to 11; the count makes sure that no further parameter goes
    // unchecked.
    ASSERT_EQ(p->parameterIds().size(), 12u);
    for (const Case& c : cases) {
        auto info = p->parameter(c.id);
        ASSERT_TRUE(info) << c.id;
        EXPECT_EQ(info->name, c.name) << c.id;
        EXPECT_EQ(info->label, c.label) << c.id;
        EXPECT_EQ(info->text, c.text) << c.id;
        EXPECT_EQ(p->dispatch(effCanBeAutomated, c.id), 1) << c.id;
    }
    // One past the end and one below the start: the plug-in must leave the buffer empty and must
    // not index its parameters with either.
    EXPECT_EQ(vstText(*p, effGetParamName, 12), "");
    EXPECT_EQ(vstText(*p, effGetParamDisplay, -1), "");
    EXPECT_EQ(p->dispatch(effCanBeAutomated, 12), 0);

    VstParameterProperties props;
    // props starts uninitialised, so the test stops here if the call is refused instead of
    // comparing stray bytes.
    ASSERT_EQ(p->dispatch(effGetParameterProperties, 2, 0, &props), 1);
    EXPECT_STREQ(props.label, "LowPass Resonance");
    EXPECT_STREQ(props.shortLabel, "LowPass");
    EXPECT_EQ(props.displayIndex, 2);

    // Private queries with the top bit set: range in the reserved area, any value as text.
    const VstInt32 top = static_cast<VstInt32>(0x80000000u);
    ASSERT_EQ(p->dispatch(effGetParameterProperties, top | 1, 0, &props), 1);
    float range[3];
    VstInt32 one;
    // The reserved area is plain bytes: three floats at offsets 0 to 11, then a 32-bit integer at
    // 12. Copying them out avoids alignment and aliasing trouble. The first two floats are the
    // low-pass limits, the same 40 and 22050 that lowPassHz uses.
    std::memcpy(range, props.future, sizeof(range));
    std::memcpy(&one, props.future + 12, 4);
    EXPECT_FLOAT_EQ(range[0], 40.f);
    EXPECT_FLOAT_EQ(range[1], 22050.f);
    EXPECT_FLOAT_EQ(range[2], 22050.f);
    EXPECT_EQ(one, 1);
    const float value = 1000.f;
    // The float's bytes go in through the buffer that brings the text back. Unlike the ordinary
    // display text, such as "22050.0", this answer has the unit attached.
    EXPECT_EQ(vstText(*p, effGetParamDisplay, top | 1, &value), "1000.0Hz");
    EXPECT_EQ(p->dispatch(effGetParameterProperties, 12, 0, &props), 0);
}

TEST(VstShell, HostValuesReadBackAtOnceApplyInTheNextRenderAndAreClamped) {
    auto p = openVst();
    // The object field is a void pointer to the AudioEffect base, so it must be cast back to that
    // type first and only then down to ArbelVST; a direct cast would skip any pointer adjustment
    // between the two.
    auto* shell = static_cast<Arbel::ArbelVST*>(static_cast<AudioEffect*>(p->effect()->object));
    Arbel::ParameterProperty* width = shell->getInstance()->getParameterProperty_automateable(3);
    struct Case {
        double sent;
        double expected;
    } cases[] = {{0.25, 0.25}, {1.5, 1.0}, {-3.0, 0.0}, {std::nan(""), 0.0}};
    for (const Case& c : cases) {
        // Puts 0.75 into the engine first, so that each round starts alike and from a value that
        // differs from all four expected results. Without it, the check that the engine still
        // holds the old value could pass by chance.
        p->setParameter(3, 0.75);
        render(*p, sine(1000, 64, 44100), 64);
        p->setParameter(3, c.sent);
        EXPECT_NEAR(p->parameter(3)->value, c.expected, 1e-6) << "read back before the render: " << c.sent;
        EXPECT_NEAR(width->getValue_Normalized(), 0.75, 1e-6) << "the audio takes it in the render: " << c.sent;
        render(*p, sine(1000, 64, 44100), 64);
        EXPECT_NEAR(p->parameter(3)->value, c.expected, 1e-6) << c.sent;
        EXPECT_NEAR(width->getValue_Normalized(), c.expected, 1e-6) << c.sent;
    }
    // Two values for one parameter before a single render: the later one must win.
    p->setParameter(9, 0.2);
    p->setParameter(9, 0.6);
    render(*p, sine(1000, 64, 44100), 64);
    EXPECT_NEAR(p->parameter(9)->value, 0.6, 1e-6);
}

// The temporary pointer lives until the end of the full expression, so the plug-in outlasts the
// helper's call.
TEST(VstShell, ALoadedStateReplacesQueuedValues) { expectLoadedStateReplacesQueuedValues(*openVst()); }

// A state the shell refuses supersedes nothing: the value set before it still reaches the audio.
TEST(VstShell, ARefusedStateKeepsQueuedValues) {
    auto p = openVst();
    auto* shell = static_cast<Arbel::ArbelVST*>(static_cast<AudioEffect*>(p->effect()->object));
    Arbel::ParameterProperty* width = shell->getInstance()->getParameterProperty_automateable(3);
    // Picks a value at least 0.4 away from the current one, so a lost value cannot pass for an
    // applied one: from 0.7 it sends 0.1, from 0.3 it sends 0.9.
    const double sent = width->getValue_Normalized() < 0.5 ? 0.9 : 0.1;
    p->setParameter(3, sent);
    EXPECT_THROW(p->loadState(std::vector<uint8_t>(300, 0xA5)), host::HostError);
    EXPECT_NEAR(p->parameter(3)->value, sent, 1e-6) << "read back at once";
    render(*p, sine(1000, 64, 44100), 64);
    EXPECT_NEAR(width->getValue_Normalized(), sent, 1e-6);
}

TEST(VstShell, LinkedCutoffChangesInOneBlockEndAsTheHostSentThem) {
    // The helper takes a factory because each of its cases needs a fresh instance; link state and
    // cutoffs would otherwise carry over. In its table the cutoff named first in the block leads,
    // with its last value: LP 6000, HP 500, LP 8000 ends at 8000 and, by the ratio of 4, 2000.
    expectLinkedCutoffSequences([] { return std::unique_ptr<host::Plugin>(openVst()); });
}

TEST(VstShell, ANullInputRendersSilence) {
    auto p = openVst();
    // Filled with ones so that zeros afterwards prove the plug-in wrote the whole block and did
    // not just return early.
    std::vector<float> left(256, 1.f), right(256, 1.f);
    float* outputs[2] = {left.data(), right.data()};
    p->effect()->processReplacing(p->effect(), nullptr, outputs, 256);
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 0.f) << i;
        ASSERT_EQ(right[i], 0.f) << i;
    }
}

TEST(VstShell, LowPassThroughTheHost) {
    auto p = openVst();
    // slopeIndex(4) is (4 - 1) / 3 = 1.0, the top of the slope range. The test tone at 2000 Hz
    // lies one octave above the cutoff.
    const std::vector<ParameterChange> changes = {{0, 1, lowPassHz(1000.f)}, {0, 4, slopeIndex(4)}};
    const Stereo out = render(*p, sine(2000, 44100, 44100), 512, changes);
    // Only the last 8820 of 44100 samples count, which leaves the filter 0.8 s to settle. That
    // window is 0.2 s long and holds 400 whole cycles of 2000 Hz, or 60 of the 300 Hz tone below,
    // so no partial cycle skews the level.
    EXPECT_NEAR(componentDb(out.left, 8820, 2000, 44100), -96.3, 1.5);
    EXPECT_NEAR(componentDb(out.right, 8820, 2000, 44100), -96.3, 1.5);
    auto q = openVst();
    const Stereo passed = render(*q, sine(300, 44100, 44100), 512, {{0, 9, 1.0}});
    EXPECT_NEAR(componentDb(passed.left, 8820, 300, 44100), 6.02, 0.05);  // output gain 2
}

// First frame at which two renders differ, or -1.
int firstDifference(const Stereo& a, const Stereo& b) {
    // Compares exactly, without tolerance; a NaN on either side counts as a difference. b must be
    // at least as long as a, whose size sets the loop.
    for (size_t i = 0; i < a.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i]) return static_cast<int>(i);
    return -1;
}

// At 120 bpm and 44100 Hz a half beat is 11025 frames, so the one after position 32950 falls at
// 33075, 125 frames into the block. The change lands at the start of the 88-frame slice holding
// that point: 125 gives 88, and 300 gives 3 * 88 = 264. With the half beat 600 frames away, past
// the 512 rendered, it applies at frame 0.
TEST(VstShell, AutomationHeldToTheNextHalfBeatWhilePlaying) {
    struct Case {
        bool playing;
        int64_t position;
        int firstChangedFrame;
        double tempo = 120.0;
    } cases[] = {
        {true, 32950, 88},   // 125 frames to the half beat: before the second slice
        {true, 32775, 264},  // 300 frames: before the fourth slice
        {false, 32950, 0},   // stopped: at once
        {true, 0, 0},        // the next half beat lies beyond the block
        {true, 33075 - 600, 0},
        {true, 32950, 0, 0.0},    // no usable tempo: at once
        {true, 32950, 0, -60.0},
    };
    for (const Case& c : cases) {
        // Both instances get the same transport and input, so the output gain change is the only
        // cause of a difference and its first frame shows when it took effect.
        auto reference = openVst();
        auto automated = openVst();
        host::TransportState t;
        t.tempo = c.tempo;
        t.playing = c.playing;
        t.samplePosition = c.position;
        reference->setTransport(t);
        automated->setTransport(t);
        const Stereo in = sine(1000, 512, 44100);
        const Stereo a = render(*reference, in, 512);
        const Stereo b = render(*automated, in, 512, {{0, 9, 0.0}});
        EXPECT_EQ(firstDifference(a, b), c.firstChangedFrame)
            << c.position << (c.playing ? " playing" : " stopped") << " at tempo " << c.tempo;
    }
}

TEST(VstShell, BypassIsBitExactAndStillAppliesValues) {
    auto p = openVst();
    // A 500 Hz low-pass, already in force before the bypass, would visibly alter the noise; an
    // unchanged output therefore proves the bypass.
    p->setParameter(1, lowPassHz(500.f));
    render(*p, noise(1024), 512);
    ASSERT_EQ(p->dispatch(effSetBypass, 0, 1), 1);
    p->setParameter(9, 0.1);
    const Stereo in = noise(4096, 7);
    const Stereo out = render(*p, in, 512);
    EXPECT_EQ(0, std::memcmp(in.left.data(), out.left.data(), in.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(in.right.data(), out.right.data(), in.size() * sizeof(float)));
    EXPECT_NEAR(p->parameter(9)->value, 0.1, 1e-6);
    p->dispatch(effSetBypass, 0, 0);
    // Shows that the bypass really ends; otherwise the equality above could come from a plug-in
    // that never processes.
    const Stereo filtered = render(*p, in, 512);
    EXPECT_NE(firstDifference(in, filtered), -1);
}

TEST(VstShell, StateRoundTripGivesIdenticalParametersAndAudio) {
    auto a = openVst();
    render(*a, noise(2048), 512,
           {{0, 1, lowPassHz(3000.f)}, {0, 5, highPassHz(300.f)}, {0, 2, 0.8}, {0, 8, slopeIndex(4)}, {0, 11, 1.0}});
    const std::vector<uint8_t> state = a->saveState();
    // Saving twice must give the same bytes, so saving neither alters the state nor stores
    // anything that varies between calls.
    EXPECT_EQ(a->saveState(), state);

    auto b = openVst();
    b->loadState(state);
    for (int id = 0; id < 12; ++id) EXPECT_EQ(b->parameter(id)->value, a->parameter(id)->value) << id;
    EXPECT_EQ(b->saveState(), state);

    // Two new instances restored from the state sound alike.
    auto c = openVst();
    c->loadState(state);
    const Stereo in = noise(8192, 3);
    // The audio comparison uses b and c, not a: a has already rendered noise and its filters carry
    // that history, while b and c both start here unrendered.
    const Stereo outB = render(*b, in, 512);
    const Stereo outC = render(*c, in, 512);
    EXPECT_EQ(firstDifference(outB, outC), -1);
}

TEST(VstShell, RefusedStatesChangeNothing) {
    auto source = openVst();
    const std::vector<uint8_t> good = source->saveState();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"9 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 9)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 7)},
        {"garbage", std::vector<uint8_t>(300, 0xA5)},
        {"foreign identifier", [&] {
             // Flips one bit of the first byte and leaves the length and the rest valid, so only
             // the identifier can be the reason for the refusal.
             std::vector<uint8_t> v(good);
             v[0] ^= 0x20;
             return v;
         }()},
    };
    for (const Case& c : cases) {
        auto p = openVst();
        // Moves the instance away from the untouched one that supplied the good bytes. A load that
        // applied part of a state before refusing it, or fell back to defaults, would then change
        // the saved bytes.
        render(*p, noise(512), 512, {{0, 1, lowPassHz(2500.f)}, {0, 11, 1.0}});
        const std::vector<uint8_t> before = p->saveState();
        EXPECT_THROW(p->loadState(c.bytes), host::HostError) << c.what;
        EXPECT_EQ(p->saveState(), before) << c.what;
    }
}

TEST(VstShell, FiniteOutputAtEveryRateAndBlockSize) {
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        for (int block : {1, 64, 1000}) {
            auto p = openVst(rate, block);
            // A tenth of a second with both resonances and both slopes at their top. At 22050 Hz
            // that is 2205 frames, so blocks of 1000 also leave a short last block of 205.
            const Stereo out = render(*p, noise(static_cast<size_t>(rate / 10)), block,
                                      {{0, 2, 1.0}, {0, 6, 1.0}, {0, 4, slopeIndex(4)}, {0, 8, slopeIndex(4)}});
            bool finite = true;
            // Gathers the result in one flag, so a failure reports once per rate and block size
            // instead of once per sample.
            for (size_t i = 0; i < out.size(); ++i) finite = finite && std::isfinite(out.left[i]) && std::isfinite(out.right[i]);
            EXPECT_TRUE(finite) << rate << " Hz, block " << block;
        }
    }
}

}  // namespace

namespace {

TEST(VstShell, OnlyEditsInsideAGestureReachTheHost) {
    auto p = sulvex_test::openVst();
    auto* shell = static_cast<Arbel::ArbelVST*>(static_cast<AudioEffect*>(p->effect()->object));
    Arbel::ArbelOS* instance = shell->getInstance();
    // Drops whatever was recorded while opening, so the later checks see only records of the edits
    // made here.
    p->takeHostRecords();

    EXPECT_FALSE(instance->beginEdit(25));  // not automatable
    instance->getParameterProperty(25)->setValue(120.f);
    instance->getParameterProperty(2)->setValue(0.5f);  // no gesture
    EXPECT_TRUE(p->takeHostRecords().empty());

    EXPECT_TRUE(instance->beginEdit(2));
    instance->getParameterProperty(2)->setValue(0.75f);
    instance->getParameterProperty(2)->setValue(0.25f);
    EXPECT_TRUE(instance->endEdit(2));
    const std::vector<host::HostRecord> records = p->takeHostRecords();
    // Two changes inside one gesture must arrive as two separate records between its begin and
    // end, not merged into the last value. The count is asserted first because the indexing below
    // relies on it.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, host::HostRecord::BeginEdit);
    EXPECT_EQ(records[1].kind, host::HostRecord::Automate);
    EXPECT_NEAR(records[1].value, 0.75, 1e-6);
    EXPECT_EQ(records[2].kind, host::HostRecord::Automate);
    EXPECT_NEAR(records[2].value, 0.25, 1e-6);
    EXPECT_EQ(records[3].kind, host::HostRecord::EndEdit);
    EXPECT_EQ(records[3].index, 2);

    // A host value is not echoed back as automation.
    p->setParameter(2, 0.9);
    sulvex_test::render(*p, sulvex_test::sine(1000, 64, 44100), 64);
    // Records of other kinds are allowed here; only an Automate record would mean the host's own
    // value was sent back to it.
    for (const host::HostRecord& r : p->takeHostRecords()) EXPECT_NE(r.kind, host::HostRecord::Automate);
}

}  // namespace
