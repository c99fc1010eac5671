// MIDI from threads other than the render's: floods past the ring's capacity, right after a
// reset, producers that never stop and several producers beside the render. The instrument runs
// with the synthesizer's patch so that a note left hanging is heard.
#include "InstrumentSupport.h"
#include "Racing.h"
#include "pravex/shell/instrument/EventQueue.h"
#include "pravex/shell/patch/CPatchBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

using namespace pvtest;

namespace {

// Every instance opened while it lives builds its engine with the synthesizer's patch.
struct WithPatch {
    WithPatch() { CVSTEffect::SetPatchBuilder(&CPatchBuilder::Shared()); }
    ~WithPatch() { CVSTEffect::SetPatchBuilder(nullptr); }
};

float Peak(const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.f;
    for (size_t i = from; i < to && i < x.size(); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// Renders two seconds; the level of its last half second.
float TailLevel(Instrument& pv)
{
    float last = 0.f;
    for (int block = 0; block < 172; ++block) {
        const auto out = pv.render(512);
        if (block >= 129)
            last = std::max({last, Peak(out.first, 0, 512), Peak(out.second, 0, 512)});
    }
    return last;
}

constexpr float kSilent = 1e-4f;

// Which notes an engine holds after the note-ons and note-offs delivered to it, in their order.
struct HeldNotes {
    bool held[128] = {};
    void ProcessEvent(MainEvent* e, int)
    {
        const uint32_t status = e->data & 0xF0;
        if (e->type == kMainEventMidi && (status == 0x80 || status == 0x90))
            held[(e->data >> 8) & 0x7F] = status == 0x90 && ((e->data >> 16) & 0x7F) != 0;
    }
    void Process(int, int) {}
};

void RenderQueue(CEventQueue& q, HeldNotes& engine, int frames)
{
    float left[512], right[512];
    if (!q.BeginRender())
        return;
    q.Drain(nullptr);
    q.RenderSlices(engine, nullptr, nullptr, left, right, frames);
    q.EndRender();
}

}  // namespace

// A note sounds in a full ring; another thread sends its note-off, which may find the ring full,
// and then strikes the note again, later in the block, as soon as the ring has room, while the
// render runs. The note-off ends the first note only: the note struck after it sounds on. The
// rounds go on until enough note-offs found the ring full, or a bound on rounds.
TEST(EventThreads, ANoteOffPastAFullRingEndsNoReStrikeSentAfterIt)
{
    constexpr int kFullRounds = 200;
    constexpr int kRounds = 2000;
    constexpr uint32_t kNote = 60;
    std::unique_ptr<CEventQueue> q;
    racing::Barrier start(2), end(2);
    std::atomic<bool> sent{false}, stop{false};
    std::thread sender([&] {
        for (;;) {
            start.arrive();
            if (stop.load())
                return;
            q->AddEvent(5, kMainEventMidi, 0x80u + kNote * 256u, 0.f);
            // Struck again once it fits (a note-on that finds the ring full is dropped).
            uint32_t dropped = 0;
            do {
                dropped = q->DroppedEvents();
                q->AddEvent(10, kMainEventMidi, 0x90u + kNote * 256u + 100u * 65536u, 0.f);
            } while (q->DroppedEvents() != dropped);
            sent = true;
            end.arrive();
        }
    });
    int ended = 0, full = 0, round = 0;
    for (; round < kRounds && full < kFullRounds; ++round) {
        q = std::make_unique<CEventQueue>();
        q->InitEventQueue();
        q->SetOpen(true);
        HeldNotes engine;
        q->AddEvent(0, kMainEventMidi, 0x90u + kNote * 256u + 100u * 65536u, 0.f);
        for (int i = 1; i < CEventQueue::kRingSize; ++i)
            q->AddEvent(1 + i % 8, kMainEventMidi, 0xB0u + 256u + uint32_t(i % 8) * 65536u, 0.f);
        const uint32_t droppedBefore = q->DroppedEvents();
        sent = false;
        start.arrive();
        while (!sent.load())
            RenderQueue(*q, engine, 128);
        if (!end.arriveWithin(racing::kRoundBound))
            racing::failStuck("round " + std::to_string(round) + " of a note-off past a full ring");
        for (int i = 0; i < 3; ++i)
            RenderQueue(*q, engine, 128);
        // A re-strike that found the ring full came after a note-off that found it full too (no
        // render had taken anything yet).
        full += q->DroppedEvents() != droppedBefore;
        if (!engine.held[kNote])
            ++ended;
    }
    stop = true;
    start.arrive();
    sender.join();
    EXPECT_EQ(ended, 0) << "rounds of " << round << " (" << full << " whose note-off found the ring full) whose "
                        << "note-off ended the note struck after it";
}

// A note-on late in the block, a flood of controllers and the note's note-off, all from another
// thread before one render. The note sounds, and ends.
TEST(EventThreads, AFloodPastTheRingLeavesNoNoteSounding)
{
    // Repeated controllers merge in the pool, distinct ones fill it.
    const struct { const char* what; bool reset; int controllers; bool repeated; } cases[] = {
        {"repeated controllers", false, 1000, true},
        {"distinct controllers", false, 1000, false},
        {"after a reset", true, 268, true},  // with the reset's 243 values: past the ring's 512
        {"distinct controllers after a reset", true, 400, false},
        {"a flood after a reset", true, 1000, true},
    };
    WithPatch patch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Instrument pv;
        pv.render(512);
        ASSERT_LT(TailLevel(pv), kSilent) << "quiet before the note";
        if (c.reset) {
            ASSERT_EQ(AudioUnitReset(pv, kAudioUnitScope_Global, 0), noErr);
        }
        const uint32_t dropped = pv.fx().Queue().DroppedEvents();
        std::thread producer([&] {
            pv.midi(0x90, 60, 110, 46);
            for (int i = 0; i < c.controllers; ++i) {
                if (c.repeated)
                    pv.midi(0xB0, 1, UInt32(i % 8), UInt32(46 + i % 4));
                else
                    pv.midi(0xB0, 1, UInt32(i % 128), UInt32(46 + i % 400));
            }
            pv.midi(0x80, 60, 0, 470);
        });
        producer.join();
        const auto out = pv.render(512);
        EXPECT_GT(Peak(out.first, 46, 512), 1e-3f) << "the note sounds";
        EXPECT_LT(TailLevel(pv), kSilent) << "and ends";
        if (c.controllers + 2 <= CEventQueue::kRingSize) {
            EXPECT_EQ(pv.fx().Queue().DroppedEvents(), dropped) << "a reset takes no room from MIDI";
        }
    }
}

// A producer that pushes without pause: each render takes at most what the ring holds, however
// long the producer goes on.
TEST(EventThreads, AProducerThatNeverStopsCannotHoldARender)
{
    WithPatch patch;
    Instrument pv;
    pv.midi(0x90, 60, 100, 0);
    pv.render(512);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    // Bounded so that a render which keeps taking what is pushed cannot run forever.
    constexpr uint64_t kBudget = 1'000'000;
    std::thread producer([&] {
        for (uint64_t n = 0; !stop.load(std::memory_order_relaxed) && n < kBudget; ++n) {
            pv.midi(0xB0, 1, UInt32(n % 128), UInt32(n % 512));
            sent.store(n + 1, std::memory_order_relaxed);
        }
    });
    if (!racing::awaitUntil([&] { return sent.load() >= 2 * CEventQueue::kRingSize || sent.load() >= kBudget; }))
        racing::failStuck("a producer without pause");
    int most = 0;
    for (int round = 0; round < 20; ++round) {
        pv.render(512);
        most = std::max(most, pv.fx().Queue().LastDrained());
    }
    stop = true;
    producer.join();
    EXPECT_GT(most, 0);
    EXPECT_LE(most, CEventQueue::kRingSize);
    pv.midi(0x80, 60, 0, 0);
    EXPECT_LT(TailLevel(pv), kSilent);
}

// Three producers send notes, each with a flood of controllers and its note-off, while the render
// runs: nothing is left sounding, and no list is written past its end (AddressSanitizer).
TEST(EventThreads, ProducersBesideTheRenderLeaveNoNoteSounding)
{
    WithPatch patch;
    Instrument pv;
    std::atomic<int> running{3};
    std::atomic<bool> finite{true};
    std::thread renderer([&] {
        while (running.load() > 0) {
            const auto out = pv.render(256);
            for (float s : out.first)
                if (!std::isfinite(s))
                    finite = false;
            if (pv.fx().Queue().PoolCount() > CEventQueue::kPoolRecords)
                finite = false;
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p) {
        producers.emplace_back([&, p] {
            for (int round = 0; round < 60; ++round) {
                // A note of its own each round, so that no two note-offs of one note meet.
                const UInt32 note = UInt32(36 + p * 20 + round % 20);
                const UInt32 at = UInt32(round * 37 % 200);
                pv.midi(0x90, note, 100, at);
                for (int i = 0; i < 300; ++i)
                    pv.midi(0xB0, 1, UInt32((i + p) % 128), at + UInt32(i % 50));
                pv.midi(0x80, note, 0, at + 60);
            }
            --running;
        });
    }
    for (std::thread& t : producers)
        t.join();
    renderer.join();
    EXPECT_TRUE(finite.load());
    EXPECT_LT(TailLevel(pv), kSilent);
}
