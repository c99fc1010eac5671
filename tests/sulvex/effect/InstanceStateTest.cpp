/*
 * Checks what a CSulvex instance saves, restores and reports: its data chunk, preset name, save
 * mode and level meters. Most tests take a chunk from one instance, or build one by hand with
 * CPresetStore, load it into another and compare parameter values, name and chunk bytes. The
 * helpers copy state out into vectors and strings, so snapshots taken before and after an
 * operation can be compared directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EffectRig.h"
#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/framework/CPresetStore.h"
#include "sulvex/framework/CPropertyManager.h"

namespace {

using Arbel::CPresetStore;
using Sulvex::CSulvex;
using sulvex_test::EffectRig;

// Returns a copy, so a snapshot stays as it was whatever the instance does later. A size of zero
// or less, or a null pointer, gives an empty vector.
std::vector<char> chunkOf(CSulvex& fx) {
    char* data = nullptr;
    const long n = fx.getDataChunk(&data);
    return n > 0 && data ? std::vector<char>(data, data + n) : std::vector<char>();
}

std::vector<float> parameterValues(CSulvex& fx) {
    std::vector<float> v;
    for (int i = 0; i < fx.getParameterCount(); ++i) v.push_back(fx.getParameterProperty(i)->getValue());
    // The global limiter is not among the parameters counted by getParameterCount, so it is
    // appended by hand; without this a change to it would go unnoticed in the comparisons.
    v.push_back(fx.getGlobalLimiterProperty()->getValue());
    return v;
}

// The named chunk of a container written by the instance, as a string.
std::string chunkText(const std::vector<char>& container, const char* name) {
    CPresetStore store;
    store.setPresetID("Jdt-Sulvex-Preset");
    // The identifier has to be set before this call, which refuses containers carrying another
    // one. A refusal returns a marker text and a missing chunk an empty string, so a test
    // expecting "" cannot pass on a container that failed to open.
    if (store.setPreset(container.data(), static_cast<long>(container.size())) != 0) return "<refused>";
    char* data = nullptr;
    const long n = store.getChunk(name, &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// Moves values away from their defaults across automatable and other parameters, the limiter and
// the name, so both a lost value and an unwanted reset become visible. The filter mode is left to
// the caller, since changing it exchanges the cutoffs.
void setSomeParameters(CSulvex& fx) {
    fx.getParameterProperty("LOWPASSFREQ")->setValue(3000.f);
    fx.getParameterProperty("HIGHPASSFREQ")->setValue(200.f);
    fx.getParameterProperty("LOWPASSQ")->setValue(0.7f);
    fx.getParameterProperty("HIGHPASSSLOPE")->setValue(4.f);
    fx.getParameterProperty("OUTPUTGAIN")->setValue(1.5f);
    fx.getParameterProperty("RingModFreq")->setValue(5000.f);
    fx.getParameterProperty("LFO Shape")->setValue(3.f);
    fx.getGlobalLimiterProperty()->setValue(0.f);
    fx.setPresetName("Warm Band");
}

TEST(InstanceState, NewInstance) {
    CSulvex fx(nullptr);
    EXPECT_EQ(fx.getOutputLatency(), 0);  // no delay in the audio path
    EXPECT_STREQ(fx.getPresetName(), "Init");
    EXPECT_EQ(fx.getFilterMode(), 0);
    EXPECT_FLOAT_EQ(fx.getRingModFreq(), 200.f);
}

TEST(InstanceState, ChunkIsStableAndHonoursSaveMode) {
    CSulvex fx(nullptr);
    EXPECT_EQ(chunkOf(fx), chunkOf(fx));
    const std::vector<char> full = chunkOf(fx);
    // The stored text includes its terminating zero, hence lengths 5 and 6 for TRUE and FALSE. A
    // plain string literal would compare as one character shorter and fail.
    EXPECT_EQ(chunkText(full, "GLOBAL.LIMITER.ON"), std::string("TRUE", 5));
    EXPECT_EQ(chunkText(full, "PresetName").substr(0, 4), "Init");
    fx.getGlobalLimiterProperty()->setValue(0.f);
    EXPECT_EQ(chunkText(chunkOf(fx), "GLOBAL.LIMITER.ON"), std::string("FALSE", 6));
    fx.setSaveMode(0);
    // With save mode 0 the limiter chunk is left out, while the container itself still opens.
    EXPECT_EQ(chunkText(chunkOf(fx), "GLOBAL.LIMITER.ON"), "");
}

TEST(InstanceState, RoundTripRestoresParametersAndName) {
    for (int mode : {0, 1}) {
        CSulvex a(nullptr);
        setSomeParameters(a);
        a.getParameterProperty("FILTERMODE")->setValue(static_cast<float>(mode));
        // Taken after the mode is set, so for mode 1 these values already include the exchange of
        // the cutoffs. Loading must restore them as they are; a second exchange while the mode is
        // being restored would swap them back.
        const std::vector<float> expected = parameterValues(a);
        std::vector<char> chunk = chunkOf(a);

        CSulvex b(nullptr);
        ASSERT_TRUE(b.setDataChunk(chunk.data(), static_cast<long>(chunk.size()))) << mode;
        EXPECT_EQ(parameterValues(b), expected) << "no swap on loading, mode " << mode;
        EXPECT_STREQ(b.getPresetName(), "Warm Band");
        EXPECT_EQ(b.getFilterMode(), mode);
        EXPECT_EQ(chunkOf(b), chunk);
    }
}

TEST(InstanceState, RefusedChunksChangeNothing) {
    CSulvex source(nullptr);
    const std::vector<char> good = chunkOf(source);
    CPresetStore foreign;
    foreign.setPresetID("Other-Preset");
    foreign.addChunk("Parameters", "xxxxxxxxxx", 10);
    char* foreignData = nullptr;
    const long foreignSize = foreign.getPreset(&foreignData);

    struct Case {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"9 bytes", std::vector<char>(good.begin(), good.begin() + 9)},
        {"other identifier", std::vector<char>(foreignData, foreignData + foreignSize)},
        {"truncated", std::vector<char>(good.begin(), good.begin() + static_cast<long>(good.size()) / 2)},
        {"garbage", std::vector<char>(200, '\x5a')},
    };
    // Each case starts from an instance with altered values, whereas the truncated chunk comes
    // from one with defaults. Loading even part of it, or resetting before the refusal, would
    // therefore show in the values, the name or the rewritten chunk.
    for (Case& c : cases) {
        CSulvex fx(nullptr);
        setSomeParameters(fx);
        const std::vector<float> before = parameterValues(fx);
        const std::vector<char> chunkBefore = chunkOf(fx);
        EXPECT_FALSE(fx.setDataChunk(c.bytes.data(), static_cast<long>(c.bytes.size()))) << c.what;
        EXPECT_EQ(parameterValues(fx), before) << c.what;
        EXPECT_STREQ(fx.getPresetName(), "Warm Band") << c.what;
        EXPECT_EQ(chunkOf(fx), chunkBefore) << c.what;
    }
}

TEST(InstanceState, MissingParametersStartFromDefaults) {
    // A container whose parameter chunk holds only the input gain.
    Arbel::CPropertyManager manager;
    manager.setChunkName("Jdt Sulvex");
    manager.setUseCompression(false);
    // Record 0 is the input gain. It is copied into a local because CreateProperty is given the
    // address of a setup record, and the manager here then holds this single property.
    Arbel::ParameterPropertySetup rec = Sulvex::ps_plain[0];
    manager.CreateProperty(&rec)->setValue(0.5f);
    char* parameters = nullptr;
    const long n = manager.getChunk(&parameters);
    CPresetStore store;
    store.setPresetID("Jdt-Sulvex-Preset");
    store.setPresetName("Partial");
    store.addChunk("Parameters", parameters, n);
    char* data = nullptr;
    const long size = store.getPreset(&data);

    CSulvex fx(nullptr);
    // Moved off its default on purpose: the return to 22050 shows that a parameter missing from
    // the chunk is reset, not left at the instance's earlier value.
    fx.getParameterProperty("LOWPASSFREQ")->setValue(1000.f);
    ASSERT_TRUE(fx.setDataChunk(data, size));
    EXPECT_FLOAT_EQ(fx.getParameterProperty("LOWPASSFREQ")->getValue(), 22050.f);
    EXPECT_FLOAT_EQ(fx.getParameterProperty("INPUTGAIN")->getValue(), 0.5f);
    EXPECT_STREQ(fx.getPresetName(), "Partial");
    EXPECT_FLOAT_EQ(fx.getGlobalLimiterProperty()->getValue(), 1.f);  // no chunk: kept
}

TEST(InstanceState, PresetNames) {
    CSulvex fx(nullptr);
    fx.setPresetName(nullptr);
    EXPECT_STREQ(fx.getPresetName(), "Init");
    // Names are cut to 255 characters, so 300 go in and 255 come back.
    const std::string longName(300, 'n');
    fx.setPresetName(longName.c_str());
    EXPECT_EQ(std::string(fx.getPresetName()), std::string(255, 'n'));
}

TEST(InstanceState, MetersClearWhenRead) {
    EffectRig rig;
    rig.sine(1000.0, 0.1, 0.5f);
    float l = 0.f, r = 0.f;
    rig.fx->getInputVU(l, r);
    EXPECT_NEAR(l, 0.5f, 0.01f);
    EXPECT_NEAR(r, 0.5f, 0.01f);
    rig.fx->getOutputVU(l, r);
    EXPECT_GT(l, 0.4f);
    // No audio runs between the two reads of the input meter, so the second must be exactly 0. The
    // output read in between leaves l above 0.4, which means the zero really comes from this call
    // and is not a leftover.
    rig.fx->getInputVU(l, r);
    EXPECT_EQ(l, 0.f);
    EXPECT_EQ(r, 0.f);
}

}  // namespace
