#include "host/validate/Support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "host/lib/Signal.h"

namespace host::validate {

void require(bool condition, const std::string& what) {
    if (!condition) throw HostError(what);
}

std::string formatNumber(double value) {
    std::ostringstream s;
    s.precision(4);
    s << value;
    return s.str();
}

OutputStats analyse(const AudioBuffer& audio, size_t from, size_t to) {
    OutputStats stats;
    to = std::min(to, audio.frames());
    for (size_t c = 0; c < audio.channelCount(); ++c)
        for (size_t i = from; i < to; ++i) {
            const float s = audio.channels[c][i];
            const int kind = std::fpclassify(s);
            if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL) {
                (kind == FP_SUBNORMAL ? stats.denormals : stats.nonFinite)++;
                if (stats.firstBadFrame < 0 || int64_t(i) < stats.firstBadFrame) {
                    stats.firstBadFrame = int64_t(i);
                    stats.firstBadChannel = c;
                    stats.firstBad = s;
                }
                continue;
            }
            stats.peak = std::max(stats.peak, double(std::fabs(s)));
        }
    return stats;
}

double peak(const AudioBuffer& audio, size_t from, size_t to) { return analyse(audio, from, to).peak; }

double peakDifference(const AudioBuffer& a, const AudioBuffer& b) {
    double worst = 0.0;
    for (size_t c = 0; c < std::min(a.channelCount(), b.channelCount()); ++c)
        for (size_t i = 0; i < std::min(a.frames(), b.frames()); ++i) {
            const double d = std::fabs(double(a.channels[c][i]) - double(b.channels[c][i]));
            if (!(d <= worst)) worst = std::isnan(d) ? INFINITY : d;
        }
    return worst;
}

int64_t firstDifference(const AudioBuffer& a, const AudioBuffer& b, double threshold) {
    int64_t first = -1;
    for (size_t c = 0; c < std::min(a.channelCount(), b.channelCount()); ++c)
        for (size_t i = 0; i < std::min(a.frames(), b.frames()); ++i)
            if (!(std::fabs(double(a.channels[c][i]) - double(b.channels[c][i])) <= threshold)) {
                if (first < 0 || int64_t(i) < first) first = int64_t(i);
                break;
            }
    return first;
}

double peakBound(const PluginInfo& info) { return info.instrument ? kPeakBound * kChordNotes : kPeakBound; }

void requireClean(const PluginInfo& info, const AudioBuffer& audio, const std::string& where) {
    const OutputStats s = analyse(audio);
    const std::string prefix = where.empty() ? "" : where + ": ";
    if (s.nonFinite > 0 || s.denormals > 0) {
        std::ostringstream what;
        what << prefix << (s.nonFinite > 0 ? std::to_string(s.nonFinite) + " non-finite" : "")
             << (s.nonFinite > 0 && s.denormals > 0 ? " and " : "")
             << (s.denormals > 0 ? std::to_string(s.denormals) + " denormal" : "")
             << " samples, the first " << s.firstBad << " at channel " << s.firstBadChannel
             << ", frame " << s.firstBadFrame;
        throw HostError(what.str());
    }
    const double bound = peakBound(info);
    if (s.peak > bound)
        throw HostError(prefix + "output peaks at " + formatNumber(s.peak) + " (bound " +
                        formatNumber(bound) + ")");
}

TestRender::TestRender(const PluginInfo& info, const Stimulus& st) {
    settings_.sampleRate = st.rate;
    settings_.blockSize = st.block;
    settings_.frames = st.frames;
    if (info.inputs > 0) {
        input_ = makeSignal("noise", st.rate, static_cast<size_t>(st.frames), st.noiseSeed);
        settings_.input = &input_;
    }
    if (info.instrument) {
        static_assert(kChordNotes == 3, "the chord below");
        for (uint8_t note : {60, 64, 67}) {
            settings_.midi.push_back(midiMessage(0, 0x90, note, 100));
            if (st.noteOff >= 0) settings_.midi.push_back(midiMessage(st.noteOff, 0x80, note, 0));
        }
        sortMidi(settings_.midi);
    }
}

AudioBuffer TestRender::run(Plugin& plugin) { return renderPlugin(plugin, settings_, briefStep); }

void briefStep() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

double valueAt(const ParameterInfo& p, double fraction) { return p.min + (p.max - p.min) * fraction; }

std::vector<ParameterInfo> describeParameters(Plugin& plugin) {
    std::vector<ParameterInfo> all;
    for (int id : plugin.parameterIds())
        if (auto p = plugin.parameter(id)) all.push_back(*p);
    return all;
}

void setDefaults(Plugin& plugin) {
    for (const ParameterInfo& p : describeParameters(plugin)) plugin.setParameter(p.id, p.defaultValue);
}

std::vector<double> parameterValues(Plugin& plugin) {
    std::vector<double> values;
    for (int id : plugin.parameterIds())
        if (auto p = plugin.parameter(id)) values.push_back(p->value);
    return values;
}

void requireParametersInRange(Plugin& plugin) {
    for (const ParameterInfo& p : describeParameters(plugin))
        if (!std::isfinite(p.value) || p.value < std::min(p.min, p.max) || p.value > std::max(p.min, p.max))
            throw HostError("parameter " + std::to_string(p.id) + " (" + p.name + ") is " + formatNumber(p.value) +
                            ", outside " + formatNumber(p.min) + " .. " + formatNumber(p.max));
}

void requireStateRoundTrip(Plugin& plugin, std::mt19937& random) {
    plugin.loadState(plugin.saveState());
    const std::vector<uint8_t> saved = plugin.saveState();
    const std::vector<double> values = parameterValues(plugin);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    for (const ParameterInfo& p : describeParameters(plugin)) plugin.setParameter(p.id, valueAt(p, fraction(random)));
    plugin.loadState(saved);
    require(plugin.saveState() == saved, "the state saved again differs from the one loaded");
    require(parameterValues(plugin) == values, "parameters not restored by the state");
}

TimedMidiEvent midiMessage(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    TimedMidiEvent e;
    e.frame = frame;
    e.bytes[0] = status;
    e.bytes[1] = data1;
    e.bytes[2] = data2;
    e.size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    return e;
}

void sortMidi(std::vector<TimedMidiEvent>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.frame < b.frame; });
}

void sortAutomation(std::vector<AutomationPoint>& points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const AutomationPoint& a, const AutomationPoint& b) { return a.frame < b.frame; });
}

}  // namespace host::validate
