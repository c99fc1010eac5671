// Real time: no allocation and no lock on the render thread during render calls, with
// automation, notes, controllers and every parameter at its maximum (which switches on modes
// such as MIDI learn); and MIDI notes start at their frame offsets.
#include <sstream>

#include "host/lib/RealtimeWatch.h"
#include "host/validate/Checks.h"
#include "host/validate/Support.h"

namespace host::validate {

namespace {

// Notes, every controller, pitch bend and pressure, spread over the render.
void addMidi(RenderSettings& s, std::mt19937& random) {
    // Both bounds are inclusive, so a drawn frame always lies inside the render; this needs
    // s.frames to be at least 1.
    std::uniform_int_distribution<int64_t> frame(0, s.frames - 1);
    for (uint8_t note : {48, 60, 64, 67, 72}) {
        const int64_t on = frame(random);
        // The velocity runs from 1 to 127 and never reaches 0, because MIDI reads a note-on with
        // velocity 0 as a note-off.
        s.midi.push_back(midiMessage(on, 0x90, note, uint8_t(1 + random() % 127)));
        // The release falls 0 to 4095 frames after the start, held inside the render: with 16384
        // frames, a start at 15000 and a draw of 3000 give 18000, which becomes 16383.
        s.midi.push_back(midiMessage(std::min(s.frames - 1, on + int64_t(random() % 4096)), 0x80, note, 64));
    }
    // The loop ends at controller 119, since MIDI reserves 120 to 127 for channel mode messages
    // such as all notes off.
    for (uint8_t cc = 0; cc < 120; ++cc) s.midi.push_back(midiMessage(frame(random), 0xB0, cc, uint8_t(random() % 128)));
    for (int i = 0; i < 16; ++i) {
        // Pitch bend carries a 14-bit value as two 7-bit bytes, so both are drawn; channel
        // pressure below has a single data byte, so its second stays 0.
        s.midi.push_back(midiMessage(frame(random), 0xE0, uint8_t(random() % 128), uint8_t(random() % 128)));
        s.midi.push_back(midiMessage(frame(random), 0xD0, uint8_t(random() % 128), 0));
        s.midi.push_back(midiMessage(frame(random), 0xA0, 60, uint8_t(random() % 128)));
    }
    // The messages were appended by kind with random frames, so they are put in order only once
    // all are in.
    sortMidi(s.midi);
}

// Adds four points per parameter on average, though the draw may pick one parameter often and
// another not at all. params must not be empty, or the modulo below divides by zero; the caller
// checks this.
void addAutomation(RenderSettings& s, const std::vector<ParameterInfo>& params, std::mt19937& random) {
    std::uniform_int_distribution<int64_t> frame(0, s.frames - 1);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    for (int i = 0; i < 4 * int(params.size()); ++i) {
        const ParameterInfo& p = params[random() % params.size()];
        s.automation.push_back({frame(random), p.id, valueAt(p, fraction(random))});
    }
    sortAutomation(s.automation);
}

void realtime(Context& ctx, Report& report) {
    RealtimeWatch* watch = realtimeWatch();
    struct Round {
        const char* what;
        RealtimeCounts counts;
    };
    // Filled as rounds finish, so its size is also the index of the round under way, and the
    // faults of all three are reported together.
    std::vector<Round> rounds;
    const std::string name = "no allocation or lock on the render thread";
    report.check(name, [&] {
        // Tested inside the check so that a missing counter is reported as a failure, and before
        // the loop, which dereferences watch.
        require(watch != nullptr, "this process has no allocation counter");
        Plugin& plugin = ctx.plugin();
        const std::vector<ParameterInfo> params = describeParameters(plugin);
        std::mt19937 random = ctx.random(name);
        for (const char* what : {"defaults", "automation, notes and controllers", "every parameter at its maximum"}) {
            Stimulus st;
            st.block = 64;
            st.frames = 64 * ctx.scaled(256);
            st.noiseSeed = ctx.seed();
            TestRender render(ctx.info(), st);
            setDefaults(plugin);
            // True from the second round on, so the third gets the notes and controllers too.
            if (rounds.size() >= 1) {
                addMidi(render.settings(), random);
                if (!params.empty()) addAutomation(render.settings(), params, random);
            }
            if (rounds.size() == 2) {
                for (const ParameterInfo& p : params) plugin.setParameter(p.id, p.max);
                // The points just added would move parameters away from their maximum during the
                // render; the notes and controllers stay.
                render.settings().automation.clear();
            }
            // Reset directly before the render, so that the counts of the round before and the
            // setup above stay out of this one.
            watch->reset();
            render.run(plugin);
            rounds.push_back({what, watch->counts()});
        }
        // Comes before the final require, which throws on a fault, so the shared instance returns
        // to its defaults either way.
        setDefaults(plugin);
        std::ostringstream faults;
        // A round is listed when either count is above zero. The stream position is 0 until
        // something is written, so the separator appears only between entries.
        for (const Round& r : rounds)
            if (r.counts.allocations || r.counts.locks)
                faults << (faults.tellp() > 0 ? "; " : "") << r.counts.allocations << " allocations and "
                       << r.counts.locks << " locks in " << r.counts.calls << " render calls (" << r.what
                       << ")";
        require(faults.str().empty(), faults.str());
    });
}

// A note at a frame inside a block: the render differs from one without the note from that
// frame on (plus the latency), not before, and not much later.
void noteTiming(Context& ctx, Report& report) {
    if (!ctx.info().instrument) return;
    const int64_t window = 32;
    // Frame 812 is 300 frames into the second block of 512; frame 383 (64 * 5 + 63) is the last of
    // the sixth block of 64, where rounding to a block start would show most.
    for (const auto& [block, frame] : std::vector<std::pair<int, int64_t>>{{512, 812}, {64, 64 * 5 + 63}}) {
        if (block == 64 && ctx.level() < 6) continue;
        // The lambda's capture list names block and frame again because C++17 does not let a
        // lambda capture structured bindings directly.
        report.check("MIDI note starts at frame " + std::to_string(frame) + " (block " + std::to_string(block) + ")",
                     [&, block = block, frame = frame] {
                         Stimulus st;
                         st.block = block;
                         st.frames = 4096;
                         st.noiseSeed = ctx.seed();
                         TestRender with(ctx.info(), st), without(ctx.info(), st);
                         // With both lists emptied and the same noise seed, the note added below
                         // is the only difference between the two settings.
                         with.settings().midi.clear();
                         without.settings().midi.clear();
                         with.settings().midi.push_back(midiMessage(frame, 0x90, 60, 100));
                         // Two instances, so that nothing the first render leaves behind reaches
                         // the second.
                         std::unique_ptr<Plugin> a = ctx.open(), b = ctx.open();
                         const AudioBuffer withNote = with.run(*a), withoutNote = without.run(*b);
                         const int64_t first = firstDifference(withNote, withoutNote, 1e-6);
                         const int64_t latency = a->info().latency;
                         require(first >= 0, "the note makes no difference to the output");
                         require(first >= frame, "the output changes at frame " + std::to_string(first) +
                                                     ", before the note");
                         // Latency widens only the upper limit: for a note at 812 and a latency of
                         // 100, a first difference from 812 to 944 passes.
                         require(first <= frame + latency + window,
                                 "the note is first heard at frame " + std::to_string(first) + ", " +
                                     std::to_string(first - frame) + " frames late");
                     });
    }
}

}  // namespace

void registerRealtimeChecks(Registry& registry) {
    registry.add("real time", 3, realtime);
    registry.add("note timing", 3, noteTiming);
}

}  // namespace host::validate
