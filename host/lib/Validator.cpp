#include "host/lib/Validator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>

#include "host/lib/PluginLoader.h"
#include "host/lib/RenderSession.h"
#include "host/lib/Signal.h"
#include "host/lib/ValidateEditor.h"
#include "platform/Platform.h"

namespace host {

namespace {

constexpr double kRates[] = {44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
constexpr int kBlocks[] = {1, 32, 64, 512, 1000, 4096};
constexpr int kOpenCloseRounds = 5;

class Checks {
public:
    explicit Checks(std::ostream& out) : out_(out) {}
    void run(const std::string& name, const std::function<void()>& check) {
        try {
            check();
            out_ << "PASS " << name << "\n";
            ++result_.passed;
        } catch (const std::exception& e) {
            out_ << "FAIL " << name << ": " << e.what() << "\n";
            ++result_.failed;
        }
        out_.flush();
    }
    ValidationResult result() const { return result_; }

private:
    std::ostream& out_;
    ValidationResult result_;
};

void require(bool condition, const std::string& what) {
    if (!condition) throw HostError(what);
}

// Every sample finite and not subnormal.
void checkOutput(const AudioBuffer& audio) {
    for (size_t c = 0; c < audio.channelCount(); ++c)
        for (size_t i = 0; i < audio.frames(); ++i) {
            const float s = audio.channels[c][i];
            const int kind = std::fpclassify(s);
            if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL) {
                std::ostringstream what;
                what << (kind == FP_SUBNORMAL ? "denormal" : "non-finite") << " sample " << s
                     << " at channel " << c << ", frame " << i;
                throw HostError(what.str());
            }
        }
}

// Effects get noise; instruments get a chord held for half the render.
RenderSettings testRender(const PluginInfo& info, double rate, int block, int64_t frames,
                          AudioBuffer& input, uint32_t seed) {
    RenderSettings s;
    s.sampleRate = rate;
    s.blockSize = block;
    s.frames = frames;
    input = makeSignal("noise", rate, static_cast<size_t>(frames), seed);
    s.input = info.inputs > 0 ? &input : nullptr;
    if (info.instrument) {
        for (uint8_t note : {60, 64, 67}) {
            TimedMidiEvent on, off;
            on.size = off.size = 3;
            on.bytes[0] = 0x90, on.bytes[1] = note, on.bytes[2] = 100;
            off.frame = frames / 2;
            off.bytes[0] = 0x80, off.bytes[1] = note, off.bytes[2] = 0;
            s.midi.push_back(on);
            s.midi.push_back(off);
        }
        std::stable_sort(s.midi.begin(), s.midi.end(),
                         [](const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.frame < b.frame; });
    }
    return s;
}

std::vector<double> parameterValues(Plugin& plugin) {
    std::vector<double> values;
    for (int id : plugin.parameterIds())
        if (auto p = plugin.parameter(id)) values.push_back(p->value);
    return values;
}

}  // namespace

ValidationResult validatePlugin(const std::string& bundle, std::optional<Api> api, std::ostream& out) {
    const uint32_t seed = platform::testSeed().value_or(std::random_device{}());
    out << "seed " << seed << "\n";
    std::mt19937 random(seed);
    Checks checks(out);

    checks.run("open and close " + std::to_string(kOpenCloseRounds) + " times", [&] {
        for (int i = 0; i < kOpenCloseRounds; ++i) {
            std::unique_ptr<Plugin> plugin = loadPlugin(bundle, api);
            plugin->prepare(44100.0, 512);
            plugin->release();
        }
    });

    std::unique_ptr<Plugin> plugin;
    checks.run("load", [&] { plugin = loadPlugin(bundle, api); });
    if (!plugin) {
        out << checks.result().passed << " passed, " << checks.result().failed << " failed\n";
        return checks.result();
    }
    const PluginInfo info = plugin->info();

    checks.run("info", [&] {
        require(!info.name.empty(), "no name");
        require(info.outputs > 0, "no outputs");
        require(info.inputs >= 0 && info.latency >= 0 && info.tail >= 0.0, "negative counts");
        for (int id : plugin->parameterIds()) {
            std::optional<ParameterInfo> p = plugin->parameter(id);
            require(p.has_value(), "parameter " + std::to_string(id) + " listed but not described");
            require(p->min <= p->max && p->value >= p->min && p->value <= p->max,
                    "parameter " + std::to_string(id) + " value outside its range");
        }
        require(!plugin->setParameter(-1, 0.0), "accepted parameter -1");
    });

    checks.run("programs", [&] {
        const int count = plugin->programCount();
        require(count >= 0, "negative program count");
        if (count == 0) return;
        const int current = plugin->currentProgram();
        require(current >= 0 && current < count, "current program out of range");
        for (int i = 0; i < count; ++i) {
            require(plugin->setProgram(i), "program " + std::to_string(i) + " refused");
            require(plugin->currentProgram() == i, "program " + std::to_string(i) + " not selected");
            plugin->programName(i);
        }
        require(!plugin->setProgram(count), "accepted program " + std::to_string(count));
        plugin->setProgram(current);
    });

    for (double rate : kRates)
        for (int block : kBlocks) {
            std::ostringstream name;
            name << "render at " << rate << " Hz, block " << block;
            checks.run(name.str(), [&] {
                AudioBuffer input;
                const int64_t frames = std::max<int64_t>(8192, 3 * int64_t(block) + 7);
                RenderSettings s = testRender(info, rate, block, frames, input, seed);
                checkOutput(renderPlugin(*plugin, s));
            });
        }

    checks.run("random automation in sub-blocks", [&] {
        const std::vector<int> ids = plugin->parameterIds();
        AudioBuffer input;
        RenderSettings s = testRender(info, 44100.0, 512, 16384, input, seed);
        std::uniform_int_distribution<int64_t> frame(0, s.frames - 1);
        std::uniform_real_distribution<double> value(0.0, 1.0);
        for (int i = 0; i < 64 && !ids.empty(); ++i) {
            std::optional<ParameterInfo> p =
                plugin->parameter(ids[size_t(random()) % ids.size()]);
            if (!p) continue;
            s.automation.push_back({frame(random), p->id, p->min + (p->max - p->min) * value(random)});
        }
        std::stable_sort(s.automation.begin(), s.automation.end(),
                         [](const AutomationPoint& a, const AutomationPoint& b) { return a.frame < b.frame; });
        checkOutput(renderPlugin(*plugin, s));
    });

    checks.run("state round trip", [&] {
        const std::vector<uint8_t> saved = plugin->saveState();
        const std::vector<double> values = parameterValues(*plugin);
        std::uniform_real_distribution<double> value(0.0, 1.0);
        for (int id : plugin->parameterIds())
            if (auto p = plugin->parameter(id)) plugin->setParameter(id, p->min + (p->max - p->min) * value(random));
        plugin->loadState(saved);
        require(plugin->saveState() == saved, "the state saved again differs from the one loaded");
        require(parameterValues(*plugin) == values, "parameters not restored by the state");
    });

    validateEditor(*plugin, seed, [&](const std::string& name, const std::function<void()>& body) {
        checks.run(name, body);
    });

    const ValidationResult result = checks.result();
    out << result.passed << " passed, " << result.failed << " failed\n";
    return result;
}

}  // namespace host
