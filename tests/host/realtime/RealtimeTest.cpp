// The allocation and lock counter, and every bundle rendering without allocating or locking on
// the render thread: with automation, notes, MIDI controllers and every parameter at its maximum
// (which switches on modes such as MIDI learn).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "host/alloccount/AllocationCounter.h"
#include "host/lib/PluginLoader.h"
#include "host/lib/RealtimeWatch.h"
#include "host/lib/RenderSession.h"
#include "host/lib/Signal.h"
#include "host/vst2/Vst2Plugin.h"
#include "platform/sdk/vst2/audioeffectx.h"

using namespace host;
namespace fs = std::filesystem;

namespace {

// A test-only choice of what the effect does wrong in each render call.
enum class Misdeed { None, Allocate, Lock };
// A global, because the entry function receives nothing but the host callback and so cannot be
// told which case it builds for. The test sets it before creating the plug-in and processReplacing
// reads it on each call.
Misdeed misdeed = Misdeed::None;

class MisbehavingEffect : public AudioEffectX {
public:
    explicit MisbehavingEffect(audioMasterCallback master) : AudioEffectX(master, 1, 1) {
        setNumInputs(2);
        setNumOutputs(2);
    }
    void processReplacing(float** in, float** out, VstInt32 frames) override {
        // One array new per call, so ten blocks must count as ten allocations. The previous array
        // is freed only after the new one exists.
        if (misdeed == Misdeed::Allocate) kept_.reset(new float[size_t(frames)]);
        // The guard lives for this one statement, so each call makes exactly one uncontended lock
        // and releases it at once.
        if (misdeed == Misdeed::Lock) std::lock_guard<std::mutex> lock(mutex_);
        for (VstInt32 c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i) out[c][i] = in[c][i];
    }

private:
    std::unique_ptr<float[]> kept_;
    std::mutex mutex_;
};

AEffect* misbehavingEntry(audioMasterCallback master) { return (new MisbehavingEffect(master))->getAeffect(); }

// Installing and resetting come right before the render, so the counts returned belong to this
// render alone and nothing carries over from an earlier one.
RealtimeCounts countRender(Plugin& plugin, RenderSettings& s) {
    RealtimeWatch& watch = alloccount::install();
    watch.reset();
    renderPlugin(plugin, s);
    return watch.counts();
}

}  // namespace

TEST(AllocationCounter, CountsAllocationsAndLocksInsideRenderCallsOnly) {
    struct Case {
        Misdeed misdeed;
        bool allocations, locks;
    };
    for (const Case& c : {Case{Misdeed::None, false, false}, Case{Misdeed::Allocate, true, false},
                          Case{Misdeed::Lock, false, true}}) {
        misdeed = c.misdeed;
        vst2::Vst2Plugin plugin(&misbehavingEntry, "misbehaving");
        RenderSettings s;
        s.blockSize = 64;
        // 640 frames in blocks of 64 make 10 render calls, hence the 10 in the expectations below.
        s.frames = 64 * 10;
        const RealtimeCounts counts = countRender(plugin, s);
        EXPECT_EQ(counts.calls, 10u);
        // The host itself allocates while it prepares and joins the render, outside the calls.
        EXPECT_EQ(counts.allocations, c.allocations ? 10u : 0u) << int(c.misdeed);
        EXPECT_EQ(counts.locks, c.locks ? 10u : 0u) << int(c.misdeed);
    }
    misdeed = Misdeed::None;
}

namespace {

struct Target {
    std::string bundle;
    Api api;
};

// Gives one target for each API a bundle offers. The paths are sorted because directory iteration
// has no defined order, and failures should come in the same order on each run.
std::vector<Target> everyBundle() {
    std::vector<Target> targets;
    std::vector<fs::path> bundles;
    for (const fs::directory_entry& e : fs::directory_iterator(PLUGINS_BUNDLE_DIR))
        if (e.path().extension() == ".bundle") bundles.push_back(e.path());
    std::sort(bundles.begin(), bundles.end());
    for (const fs::path& b : bundles)
        for (Api api : availableApis(b.string())) targets.push_back({b.string(), api});
    return targets;
}

}  // namespace

TEST(AllocationCounter, EveryBundleRendersWithoutAllocatingOrLocking) {
    const std::vector<Target> targets = everyBundle();
    // Without this, an empty bundle folder would let the loop below pass without testing anything.
    ASSERT_FALSE(targets.empty());
    for (const Target& t : targets) {
        const std::string which = fs::path(t.bundle).stem().string() + " (" + apiName(t.api) + ")";
        std::unique_ptr<Plugin> plugin = loadPlugin(t.bundle, t.api);
        const PluginInfo info = plugin->info();
        std::vector<ParameterInfo> params;
        for (int id : plugin->parameterIds())
            if (auto p = plugin->parameter(id)) params.push_back(*p);

        // A fixed seed, started anew for each target, repeats the same events and automation on
        // each run.
        std::mt19937 random(1);
        RenderSettings s;
        s.blockSize = 64;
        s.frames = 64 * 200;
        const AudioBuffer input = makeSignal("noise", 44100.0, size_t(s.frames));
        s.input = info.inputs > 0 ? &input : nullptr;
        // 97 is no multiple of the block size, so events move through the blocks: frame 97 is
        // offset 33 of block 1, frame 194 is offset 2 of block 3.
        for (int64_t f = 0; f < s.frames; f += 97) {
            TimedMidiEvent e;
            e.frame = f;
            e.size = 3;
            const int kind = int(f / 97) % 4;
            // The kinds take turns: note on, note off, controller, pitch bend. Controller numbers
            // stay within 0 to 119, below the channel mode messages, and notes within 48 to 71.
            e.bytes[0] = kind == 0 ? 0x90 : kind == 1 ? 0x80 : kind == 2 ? 0xB0 : 0xE0;
            e.bytes[1] = kind == 2 ? uint8_t(random() % 120) : uint8_t(48 + random() % 24);
            e.bytes[2] = uint8_t(random() % 128);
            s.midi.push_back(e);
        }
        // The check for an empty list also keeps the modulo below from dividing by zero.
        for (int64_t f = 0; f < s.frames && !params.empty(); f += 61) {
            const ParameterInfo& p = params[random() % params.size()];
            s.automation.push_back({f, p.id, p.min + (p.max - p.min) * std::uniform_real_distribution<>(0, 1)(random)});
        }
        const RealtimeCounts automated = countRender(*plugin, s);
        EXPECT_EQ(automated.allocations, 0u) << which << ": with automation, notes and controllers";
        EXPECT_EQ(automated.locks, 0u) << which << ": with automation, notes and controllers";

        // Every parameter at its maximum (MIDI learn on, where a parameter switches it), controllers.
        for (const ParameterInfo& p : params) plugin->setParameter(p.id, p.max);
        // Left in place, the automation would move parameters away from the maximum set just
        // above. The MIDI events stay, so the controllers meet whatever modes are now on.
        s.automation.clear();
        const RealtimeCounts learning = countRender(*plugin, s);
        EXPECT_EQ(learning.allocations, 0u) << which << ": every parameter at its maximum, controllers";
        EXPECT_EQ(learning.locks, 0u) << which << ": every parameter at its maximum, controllers";
    }
}
