// Program selection and randomise beside program selections on another thread: an operation on
// a program works on that program's record whatever becomes current meanwhile, the engine ends on
// the values of the program the bank calls current, whichever selection came last, and selecting
// the current program again neither cuts an operation on it off nor stores a value back.
//
// Each round releases the main thread's operation and the other thread's selection together,
// then counts what is wrong once both are done. The rounds go on until enough of them had the
// two at work at the same time (the race's window open), or a bound on rounds.
#include "InstrumentSupport.h"
#include "pravex/shell/patch/CPatchBuilder.h"
#include "pravex/shell/patch/CPravexPatch.h"
#include "pravex/shell/programs/ParameterTable.h"
#include "Racing.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace pvtest;

namespace {

// Rounds whose two threads' work overlapped that a test runs to, and its bound on rounds.
constexpr int kOverlaps = 300;
constexpr int kRounds = 2000;
constexpr int kReselectionOverlaps = 100;  // each randomises and selects a program twice
constexpr int kEngineOverlaps = 100;  // each renders the whole synthesizer four times
constexpr int kEngineRounds = 500;
constexpr int kTarget = 3;  // the program the main thread works on
constexpr int kOther = 4;   // the program MIDI selects
constexpr int kFifth = 5;   // and another one

// Every instance opened while it lives builds its engine with the synthesizer's patch.
struct WithPatch {
    WithPatch() { CVSTEffect::SetPatchBuilder(&CPatchBuilder::Shared()); }
    ~WithPatch() { CVSTEffect::SetPatchBuilder(nullptr); }
};

// Runs rounds: set-up on the main thread, then mainWork on the main thread and otherWork on a
// second thread released together, then check on the main thread once both are done, until
// `overlaps` rounds had mainWork and otherWork running at the same time, or `rounds` rounds.
// Returns the rounds run. A round whose second thread does not finish fails the test instead of
// hanging it.
int RaceRounds(int overlaps, int rounds, const std::function<void(int)>& setUp,
               const std::function<void(int)>& mainWork, const std::function<void(int)>& otherWork,
               const std::function<void(int)>& check)
{
    using Clock = std::chrono::steady_clock;
    racing::Barrier start(2), end(2);
    std::atomic<int> current{0};
    std::atomic<bool> stop{false};
    // The other thread's work, from its start to its end (read once the round's end was met).
    Clock::time_point otherFrom, otherTo;
    std::thread other([&] {
        for (;;) {
            start.arrive();
            if (stop.load())
                return;
            otherFrom = Clock::now();
            otherWork(current.load());
            otherTo = Clock::now();
            end.arrive();
        }
    });
    int round = 0;
    for (int met = 0; round < rounds && met < overlaps; ++round) {
        setUp(round);
        current.store(round);
        start.arrive();
        const Clock::time_point from = Clock::now();
        mainWork(round);
        const Clock::time_point to = Clock::now();
        if (!end.arriveWithin(racing::kRoundBound))
            racing::failStuck("round " + std::to_string(round) + " of the selection race");
        met += from < otherTo && otherFrom < to;
        check(round);
    }
    stop = true;
    start.arrive();
    other.join();
    return round;
}

// A program whose values differ from every other one's and from what randomise gives the fixed
// parameters; PitchBend is 0.5 already, as every selection leaves it.
CVstProgram DistinctProgram(int k)
{
    CVstProgram program{};
    for (int i = 0; i < kNumParams; ++i)
        program.fParams[i] = float((i * 37 + k * 101) % 997) / 1000.f + 0.001f;
    program.fParams[kParamPitchBend] = 0.5f;
    program.fParams[kParamSolo] = 0.9f;
    program.fParams[kParamMainVolume] = 0.9f;
    std::snprintf(program.szName, sizeof program.szName, "Program %d", k);
    return program;
}

bool SameValues(const CVstProgram& a, const CVstProgram& b)
{
    return std::memcmp(a.fParams, b.fParams, sizeof a.fParams) == 0;
}

// The value every knob of a program's parameters holds (ModWheel, which no selection sends, left
// out).
std::vector<float> EngineKnobs(CVSTEffect& fx)
{
    CPravexPatch* patch = CPatchBuilder::PatchOf(*fx.Engine());
    std::vector<float> knobs;
    for (int i = 0; i < kNumParams; ++i)
        knobs.push_back(i == kParamModWheel ? 0.f : patch->Knob(i)->GetValue());
    return knobs;
}

}  // namespace

// An operation on program 3 (randomise, or the host selecting it) while the render thread plays
// MIDI program changes, back to back, to programs 4 and 5 until the operation is done: each is a
// chance for the operation to write into a program that became current under it. Randomise works
// on the program that was current when it began, and on that one only, and gives it the whole
// randomise (its fixed values included); a selection writes no value into any record.
TEST(SelectionThreads, AnOperationWritesOnlyTheProgramItBeganOn)
{
    const struct {
        const char* what;
        UInt32 property;
        int32_t value;
        int before;        // the program current before the round
        int mayChange;     // records the operation may change (randomise: one)
    } cases[] = {
        {"randomise", kPropRandomizePreset, 0, kTarget, 1},
        {"host selection", kPropProgram, kTarget, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Instrument pv;
        CVSTEffect& fx = pv.fx();
        const int programs[] = {kTarget, kOther, kFifth};
        CVstProgram original[3];
        for (int k = 0; k < 3; ++k)
            original[k] = DistinctProgram(programs[k]);
        std::atomic<bool> done{false};
        int overChanged = 0, incomplete = 0, programChanges = 0;
        const int rounds = RaceRounds(
            kOverlaps, kRounds,
            [&](int) {
                for (int k = 0; k < 3; ++k)
                    StoreProgram(fx.Bank().Program(programs[k]), original[k]);
                fx.setProgram(c.before);
                pv.render(16);
                done = false;
            },
            [&](int) {
                EXPECT_EQ(pv.setProp<int32_t>(c.property, c.value), noErr);
                done = true;
            },
            [&](int) {
                int k = 0;
                do {
                    pv.midi(0xC0, UInt32(k++ % 2 == 0 ? kOther : kFifth), 0);
                    pv.render(16);
                } while (!done.load());
                programChanges += k;
            },
            [&](int) {
                pv.render(16);  // a program change the race's renders did not take yet
                int changed = 0;
                for (int k = 0; k < 3; ++k) {
                    const CVstProgram& r = fx.Bank().Program(programs[k]);
                    if (SameValues(r, original[k]))
                        continue;
                    ++changed;
                    incomplete += r.fParams[kParamSolo] != 0.f || r.fParams[kParamMainVolume] != 0.5f ||
                                  r.fParams[kParamPitchBend] != 0.5f || r.fParams[kParamAmpEnvASustain] < 0.3f;
                }
                overChanged += changed > c.mayChange;
            });
        EXPECT_GE(programChanges, rounds);
        EXPECT_EQ(overChanged, 0) << "rounds in " << rounds << " where the operation changed another program";
        EXPECT_EQ(incomplete, 0) << "rounds in " << rounds << " where a changed program missed randomise's fixed values";
    }
}

// Randomise on program 3 while that program is selected again on another thread: a MIDI program
// change that the render plays, or the host's selection. Selecting the current program cuts the
// randomise off nowhere and stores no value back: the record holds every value randomise wrote,
// and once the queued values are played the engine holds the record's values (selecting the
// program once more changes no knob).
TEST(SelectionThreads, ASelectionOfTheCurrentProgramBesideRandomiseLeavesEngineAndRecordAlike)
{
    const struct {
        const char* what;
        bool midi;
    } cases[] = {{"MIDI program change", true}, {"host selection on another thread", false}};
    WithPatch patch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Instrument pv;
        CVSTEffect& fx = pv.fx();
        // Values randomise cannot give (odd multiples of 2^-27 in [1/16, 1/8)), so that one found
        // in the record afterwards is one randomise's write lost.
        CVstProgram target = DistinctProgram(kTarget);
        for (int i = 0; i < kNumParams; ++i)
            if (i != kParamPitchBend)
                target.fParams[i] = 0.0625f + float(2 * i + 1) * 0x1p-27f;
        int reverted = 0, incomplete = 0, engineOff = 0;
        const int rounds = RaceRounds(
            kReselectionOverlaps, kRounds,
            [&](int) {
                StoreProgram(fx.Bank().Program(kTarget), target);
                fx.setProgram(kTarget);
                pv.render(16);
            },
            [&](int) { EXPECT_EQ(pv.setProp<int32_t>(kPropRandomizePreset, 0), noErr); },
            [&](int) {
                if (c.midi)
                    pv.midi(0xC0, kTarget, 0);
                else
                    EXPECT_EQ(pv.setProp<int32_t>(kPropProgram, kTarget), noErr);
                pv.render(16);
            },
            [&](int) {
                pv.render(16);  // what the race left queued
                const CVstProgram& r = fx.Bank().Program(kTarget);
                bool back = false;
                for (int i = 0; i < kNumParams; ++i)
                    back = back || (i != kParamPitchBend && r.fParams[i] == target.fParams[i]);
                reverted += back;
                incomplete += r.fParams[kParamSolo] != 0.f || r.fParams[kParamMainVolume] != 0.5f ||
                              r.fParams[kParamPitchBend] != 0.5f || r.fParams[kParamAmpEnvASustain] < 0.3f;
                const std::vector<float> played = EngineKnobs(fx);
                fx.setProgram(kTarget);
                pv.render(16);
                engineOff += played != EngineKnobs(fx);
            });
        EXPECT_EQ(reverted, 0) << "rounds in " << rounds << " where the record lost a value randomise wrote";
        EXPECT_EQ(incomplete, 0) << "rounds in " << rounds << " where the record missed randomise's fixed values";
        EXPECT_EQ(engineOff, 0) << "rounds in " << rounds << " where the engine played other values than the record's";
    }
}

// The host selects program 3, or randomises it, while a MIDI program change selects program 4:
// once the queued values are played, the engine holds the values of the program the bank calls
// current (selecting that program again changes no knob).
TEST(SelectionThreads, TheEnginePlaysTheProgramTheBankCallsCurrent)
{
    const struct {
        const char* what;
        UInt32 property;
        int32_t value;
    } cases[] = {
        {"host selection", kPropProgram, kTarget},
        {"randomise", kPropRandomizePreset, 0},
    };
    WithPatch patch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Instrument pv;
        CVSTEffect& fx = pv.fx();
        const CVstProgram target = DistinctProgram(kTarget), other = DistinctProgram(kOther);
        StoreProgram(fx.Bank().Program(kTarget), target);
        StoreProgram(fx.Bank().Program(kOther), other);
        // The knobs tell the two programs apart.
        fx.setProgram(kTarget);
        pv.render(16);
        const std::vector<float> targetKnobs = EngineKnobs(fx);
        fx.setProgram(kOther);
        pv.render(16);
        int differing = 0;
        const std::vector<float> otherKnobs = EngineKnobs(fx);
        for (int i = 0; i < kNumParams; ++i)
            differing += targetKnobs[i] != otherKnobs[i];
        ASSERT_GT(differing, 100);

        int wrong = 0, endedOnOther = 0;
        const int rounds = RaceRounds(
            kEngineOverlaps, kEngineRounds,
            [&](int) {
                StoreProgram(fx.Bank().Program(kTarget), target);
                StoreProgram(fx.Bank().Program(kOther), other);
                fx.setProgram(c.property == kPropProgram ? 0 : kTarget);
                pv.render(16);
            },
            [&](int) { EXPECT_EQ(pv.setProp<int32_t>(c.property, c.value), noErr); },
            [&](int) {
                pv.midi(0xC0, kOther, 0);
                pv.render(16);
            },
            [&](int) {
                pv.render(16);  // what the race left queued
                const std::vector<float> played = EngineKnobs(fx);
                endedOnOther += fx.getProgram() == kOther;
                fx.setProgram(fx.getProgram());
                pv.render(16);
                wrong += played != EngineKnobs(fx);
            });
        EXPECT_EQ(wrong, 0) << "rounds in " << rounds << " where the engine played other values than the "
                            << "current program's (" << endedOnOther << " ended on program 4)";
    }
}
