/*
 * Checks how CEventQueue orders, merges and drops timed events and cuts a render into slices for
 * the engine. Events are added with a frame time; a render then goes through BeginRender, Drain,
 * RenderSlices and EndRender in that order. A spy engine stands in for the real one and logs the
 * event and process calls in one list, so the tests can compare offsets and order. Offsets count
 * within the engine's block, whose position carries over from one render to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "pravex/shell/instrument/EventQueue.h"
#include "pravex/shell/programs/CVstProgram.h"

using namespace OSTDIG;

namespace {

// Records what the slicing asks of the engine; its output is the frame's position in the block.
struct SpyEngine {
    struct Call {
        bool isEvent;
        int a, b;            // event: offset, data; process: position, frames
        float value = 0.f;
        int type = -1;
    };
    std::vector<Call> calls;
    // Each sample holds its own index, so a value found in the rendered output tells which
    // position of the engine block it was copied from.
    float out[128];
    SpyEngine()
    {
        for (int i = 0; i < 128; ++i)
            out[i] = float(i);
    }
    // For a parameter the data is its number, for MIDI the packed message; both end up in b.
    void ProcessEvent(MainEvent* e, int offset) { calls.push_back({true, offset, int(e->data), e->value, e->type}); }
    void Process(int position, int frames) { calls.push_back({false, position, frames}); }
    std::vector<Call> events() const
    {
        std::vector<Call> r;
        for (const Call& c : calls)
            if (c.isEvent)
                r.push_back(c);
        return r;
    }
    std::vector<std::pair<int, int>> slices() const
    {
        std::vector<std::pair<int, int>> r;
        for (const Call& c : calls)
            if (!c.isEvent)
                r.push_back({c.a, c.b});
        return r;
    }
};

// An engine a listener can judge: each frame it puts out is the number of notes sounding at
// that frame of the block, with each note-on and note-off taking effect at its own offset.
struct HeldNotesEngine : SpyEngine {
    struct Change {
        int offset;
        int note;
        bool on;
    };
    std::vector<Change> changes;
    bool held[128] = {};
    // Hides the base method instead of overriding it, as neither is virtual, so RenderSlices has
    // to be given this type and not a SpyEngine reference.
    void ProcessEvent(MainEvent* e, int offset)
    {
        SpyEngine::ProcessEvent(e, offset);
        const uint32_t status = e->data & 0xF0;
        const int note = int((e->data >> 8) & 0x7F);
        const bool velocity = ((e->data >> 16) & 0x7F) != 0;
        // A note-on with velocity 0 counts as a note-off.
        if (e->type == kMainEventMidi && (status == 0x80 || status == 0x90))
            changes.push_back({offset, note, status == 0x90 && velocity});
    }
    void Process(int position, int frames)
    {
        SpyEngine::Process(position, frames);
        // Changes are taken in the order they came, up to the first one that lies beyond the
        // current frame, so they must arrive sorted by offset. With twelve notes on at 0 and off
        // at 20, frames 0 to 19 give 12 and frame 20 gives 0.
        size_t next = 0;
        for (int f = position; f < position + frames; ++f) {
            for (; next < changes.size() && changes[next].offset <= f; ++next)
                held[changes[next].note] = changes[next].on;
            out[f] = float(std::count(std::begin(held), std::end(held), true));
        }
        // Removes what has been applied; a change beyond this slice stays for the next one.
        changes.erase(changes.begin(), changes.begin() + std::ptrdiff_t(next));
    }
};

struct Queue {
    CEventQueue q;
    SpyEngine engine;
    std::vector<float> left, right;
    Queue()
    {
        // The queue has to be initialised and opened before use, since events added to a closed
        // queue are lost.
        q.InitEventQueue();
        q.SetOpen(true);
    }
    void render(int n)
    {
        // Filled with -1, a value the engines do not put out, so a frame that was not written can
        // be told apart.
        left.assign(size_t(n), -1.f);
        right.assign(size_t(n), -1.f);
        ASSERT_TRUE(q.BeginRender());
        // With no frames the render begins and ends without draining, which leaves the queued
        // events for the next one.
        if (n > 0) {
            q.Drain(nullptr);
            q.RenderSlices(engine, engine.out, engine.out, left.data(), right.data(), n);
        }
        q.EndRender();
    }
};

constexpr uint32_t Note(uint32_t status, uint32_t note, uint32_t velocity)
{
    // Status in the low byte, note in the second, velocity in the third: status 0x90, note 60 and
    // velocity 100 give 0x643C90.
    return status + note * 256u + velocity * 65536u;
}

}  // namespace

TEST(EventQueue, MergesRepeatsAndKeepsTimeThenArrivalOrder)
{
    // Seven events go in and five come out: the two changes of parameter 5 become one with the
    // value 0.7, and the repeated note-on becomes one. Time 0 comes first, then 3, then 10, where
    // the note-on stays ahead of the note-off that was added after it.
    Queue t;
    t.q.AddEvent(0, kMainEventParameter, 5, 0.2f);
    t.q.AddEvent(0, kMainEventParameter, 5, 0.7f);
    t.q.AddEvent(10, kMainEventMidi, Note(0x90, 60, 100), 0.f);
    t.q.AddEvent(10, kMainEventMidi, Note(0x90, 60, 100), 0.f);
    t.q.AddEvent(0, kMainEventParameter, 6, 0.1f);
    t.q.AddEvent(10, kMainEventMidi, Note(0x80, 60, 0), 0.f);
    t.q.AddEvent(3, kMainEventMidi, Note(0x90, 62, 90), 0.f);
    t.render(64);
    const auto events = t.engine.events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].b, 5);
    EXPECT_FLOAT_EQ(events[0].value, 0.7f);
    EXPECT_EQ(events[1].b, 6);
    EXPECT_EQ(events[2].b, int(Note(0x90, 62, 90)));
    EXPECT_EQ(events[2].a, 3);
    EXPECT_EQ(events[3].b, int(Note(0x90, 60, 100)));
    EXPECT_EQ(events[4].b, int(Note(0x80, 60, 0)));
    EXPECT_EQ(events[4].a, 10);
    // The events handed out have all gone back to the pool.
    EXPECT_EQ(t.q.PoolCount(), 0);
}

// Two changes of one parameter merge into the one of the later program selection, also when the
// earlier selection's change is pushed last (it was read on another thread before the newer
// selection was made); within one selection the last value wins.
TEST(EventQueue, AMergedChangeKeepsTheLaterSelection)
{
    Queue t;
    // The last argument is the program selection a change belongs to. For parameter 5 the value
    // 0.7 of selection 2 stays although 0.2 arrives later, as that one is from selection 1.
    t.q.AddEvent(0, kMainEventParameter, 5, 0.7f, 2);
    t.q.AddEvent(0, kMainEventParameter, 5, 0.2f, 1);
    t.q.AddEvent(0, kMainEventParameter, 6, 0.1f, 3);
    t.q.AddEvent(0, kMainEventParameter, 6, 0.4f, 3);
    t.render(64);
    const auto events = t.engine.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FLOAT_EQ(events[0].value, 0.7f);
    EXPECT_FLOAT_EQ(events[1].value, 0.4f);
}

TEST(EventQueue, SlicesEndAtEngineBlocksAcrossRenders)
{
    Queue t;
    // 300 frames are 128 + 128 + 44. The block is left at position 44, so the next 100 frames
    // first complete it with 84 and then take 16 from a new one.
    t.render(300);
    EXPECT_EQ(t.engine.slices(), (std::vector<std::pair<int, int>>{{0, 128}, {0, 128}, {0, 44}}));
    EXPECT_EQ(t.q.GetBlockPosition(), 44);
    EXPECT_EQ(t.left[0], 0.f);
    EXPECT_EQ(t.left[299], 43.f);
    t.engine.calls.clear();
    t.render(100);
    EXPECT_EQ(t.engine.slices(), (std::vector<std::pair<int, int>>{{44, 84}, {0, 16}}));
    EXPECT_EQ(t.q.GetBlockPosition(), 16);
    EXPECT_EQ(t.left[0], 44.f);
    EXPECT_EQ(t.right[99], 15.f);

    Queue small;
    // With blocks of 64, a render of 100 frames splits into 64 and 36.
    small.q.SetBlockSize(64);
    small.render(100);
    EXPECT_EQ(small.engine.slices(), (std::vector<std::pair<int, int>>{{0, 64}, {0, 36}}));
}

TEST(EventQueue, EventTimesAtAndPastTheEnd)
{
    Queue t;
    // Seven events around the end of a 300-frame render, of which four are delivered. The third
    // slice starts at frame 256, so the last frame has offset 43. Past the end, note-offs are
    // kept, including a note-on with velocity 0, while the parameter at 301 and the sounding
    // note-on at 307 are dropped. The event at -1 is dropped too.
    t.q.AddEvent(299, kMainEventParameter, 1, 0.1f);
    t.q.AddEvent(300, kMainEventParameter, 2, 0.2f);
    t.q.AddEvent(301, kMainEventParameter, 3, 0.3f);
    t.q.AddEvent(305, kMainEventMidi, Note(0x80, 64, 0), 0.f);
    t.q.AddEvent(306, kMainEventMidi, Note(0x90, 65, 0), 0.f);
    t.q.AddEvent(307, kMainEventMidi, Note(0x90, 66, 9), 0.f);
    t.q.AddEvent(-1, kMainEventParameter, 4, 0.4f);
    t.render(300);
    const auto events = t.engine.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].b, 1);
    EXPECT_EQ(events[0].a, 43);  // 299 - 256 + 0
    EXPECT_EQ(events[1].b, 2);
    EXPECT_EQ(events[1].a, 43);  // 300 is delivered on the last frame
    EXPECT_EQ(events[2].b, int(Note(0x80, 64, 0)));
    EXPECT_EQ(events[2].a, 43);  // a note-off past the end still ends its note
    EXPECT_EQ(events[3].b, int(Note(0x90, 65, 0)));
    // The third slice starts after the events of its frames were delivered.
    EXPECT_FALSE(t.engine.calls[t.engine.calls.size() - 1].isEvent);
}

TEST(EventQueue, EmptyRenderMutedRenderAndClosedQueue)
{
    Queue t;
    t.q.AddEvent(0, kMainEventParameter, 7, 0.5f);
    t.render(0);
    EXPECT_TRUE(t.engine.calls.empty());
    t.render(16);
    EXPECT_EQ(t.engine.events().size(), 1u) << "a render of 0 frames keeps the queue";

    t.q.AddEvent(0, kMainEventParameter, 8, 0.5f);
    // While muted, BeginRender returns false and the render stops there, without Drain or
    // EndRender.
    t.q.Mute();
    EXPECT_FALSE(t.q.BeginRender());
    t.q.Unmute();
    t.engine.calls.clear();
    t.render(16);
    EXPECT_EQ(t.engine.events().size(), 1u) << "a muted render leaves the events queued";

    t.q.ClearEvents();
    // An event added while the queue is closed is gone, even though the queue is opened again
    // before the render.
    t.q.SetOpen(false);
    t.q.AddEvent(0, kMainEventParameter, 9, 0.5f);
    t.q.SetOpen(true);
    t.q.AddEvent(0, kMainEventMidi, 0x7Fu + 60u * 256u, 0.f);  // no status byte
    // Parameter 243 is one past the last, and 5 on the next line is not an event type the queue
    // takes; neither may reach the engine.
    t.q.AddEvent(0, kMainEventParameter, 243, 0.5f);
    t.q.AddEvent(0, 5, 1, 0.5f);
    t.engine.calls.clear();
    t.render(16);
    EXPECT_TRUE(t.engine.events().empty());
}

TEST(EventQueue, DataBytesAreMaskedToSevenBits)
{
    Queue t;
    // Note and velocity keep seven bits each, so 0x90 becomes 0x10 and 0xFF becomes 0x7F. The
    // status byte stays 0x90 and the top byte is cut off, which gives 0x7F1090.
    t.q.AddEvent(0, kMainEventMidi, 0xFF9090u | 0xAB000000u, 0.f);
    t.render(8);
    ASSERT_EQ(t.engine.events().size(), 1u);
    EXPECT_EQ(uint32_t(t.engine.events()[0].b), 0x7F1090u);
}

TEST(EventQueue, FloodThenNoteOffsLosesNoReleaseAndNoParameter)
{
    Queue t;
    HeldNotesEngine engine;
    for (uint32_t n = 40; n < 52; ++n)
        t.q.AddEvent(0, kMainEventMidi, Note(0x90, n, 100), 0.f);
    // Far more distinct events than the ring holds.
    for (int i = 0; i < 1500; ++i)
        t.q.AddEvent(1 + i % 64, kMainEventMidi, Note(0xB0, 1, uint32_t(i % 128)), 0.f);
    for (uint32_t p = 0; p < 243; ++p)
        t.q.AddEvent(0, kMainEventParameter, p, 0.25f);
    for (uint32_t n = 40; n < 52; ++n)
        t.q.AddEvent(20, kMainEventMidi, Note(0x80, n, 0), 0.f);
    EXPECT_GT(t.q.DroppedEvents(), 0u);
    // The current values handed to Drain, from which it can supply parameters whose events found
    // no room. They equal the queued ones, so either way the engine gets 0.25.
    float values[256];
    for (float& v : values)
        v = 0.25f;
    std::vector<int> offs, params;
    std::vector<float> heard;
    // Three renders of 64 frames, in case something is carried over; the output is joined so that
    // a note still sounding in a later render is noticed.
    for (int round = 0; round < 3; ++round) {
        engine.calls.clear();
        ASSERT_TRUE(t.q.BeginRender());
        t.q.Drain(values);
        std::vector<float> l(64, -1.f), r(64, -1.f);
        t.q.RenderSlices(engine, engine.out, engine.out, l.data(), r.data(), 64);
        t.q.EndRender();
        for (const auto& e : engine.events()) {
            if (e.type == kMainEventMidi && (e.b & 0xF0) == 0x80)
                offs.push_back((e.b >> 8) & 0x7F);
            if (e.type == kMainEventParameter)
                params.push_back(e.b);
        }
        heard.insert(heard.end(), l.begin(), l.end());
    }
    // The twelve notes sound from the first frame; the note-offs, which found the ring full, end
    // them at their own frame in the render that took the events before them, and silence
    // follows.
    EXPECT_EQ(heard[0], 12.f);
    EXPECT_EQ(heard[19], 12.f);
    for (size_t f = 20; f < heard.size(); ++f)
        ASSERT_EQ(heard[f], 0.f) << "a note still sounds at frame " << f;
    // Sorted and made unique because an event may come more than once; what matters is that each
    // of the 12 notes and 243 parameters came at all.
    std::sort(offs.begin(), offs.end());
    offs.erase(std::unique(offs.begin(), offs.end()), offs.end());
    EXPECT_EQ(offs.size(), 12u);
    std::sort(params.begin(), params.end());
    params.erase(std::unique(params.begin(), params.end()), params.end());
    EXPECT_EQ(params.size(), 243u);
}

TEST(EventQueue, ANoteOffWithoutRoomFollowsEveryEventBeforeIt)
{
    // The ring holds the note-on and the controllers; the note-off finds it full.
    Queue t;
    t.q.AddEvent(46, kMainEventMidi, Note(0x90, 60, 100), 0.f);
    // Together with the note-on this makes exactly kRingSize events, so the next one finds no
    // room.
    for (int i = 1; i < CEventQueue::kRingSize; ++i)
        t.q.AddEvent(46 + i % 4, kMainEventMidi, Note(0xB0, 1, uint32_t(i % 8)), 0.f);
    t.q.AddEvent(470, kMainEventMidi, Note(0x80, 60, 0), 0.f);
    t.q.AddEvent(480, kMainEventMidi, Note(0x90, 61, 100), 0.f);  // dropped
    // Only the note-on at 480 counts as dropped; the note-off at 470 is kept although the ring was
    // just as full.
    EXPECT_EQ(t.q.DroppedEvents(), 1u);
    t.render(512);
    EXPECT_EQ(t.q.LastDrained(), CEventQueue::kRingSize);
    const auto events = t.engine.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().b, int(Note(0x90, 60, 100)));
    EXPECT_EQ(events.front().a, 46);
    EXPECT_EQ(events.back().b, int(Note(0x80, 60, 0))) << "after every event before it";
    // With blocks of 128, frame 470 lies in the fourth slice at 470 - 384 = 86.
    EXPECT_EQ(events.back().a, 470 % CEventQueue::kMaxBlockSize) << "at its own frame";
    EXPECT_FALSE(t.engine.calls.back().isEvent);

    // Nothing is left for the next render.
    t.engine.calls.clear();
    t.render(64);
    EXPECT_TRUE(t.engine.events().empty());
}

TEST(EventQueue, AResetsValuesComeFirstAndTakeNoRoomInTheRing)
{
    Queue t;
    // Asks for every parameter to be sent again. The ring is then filled to the brim to show that
    // this request uses none of its places.
    t.q.QueueAllParameters();
    for (int i = 0; i < CEventQueue::kRingSize; ++i)
        t.q.AddEvent(i % 300, kMainEventMidi, Note(0xB0, 1, uint32_t(i % 128)), 0.f);
    t.q.AddEvent(0, kMainEventParameter, 7, 0.9f);  // finds the ring full: remembered
    EXPECT_EQ(t.q.DroppedEvents(), 0u);
    float values[256] = {};
    // Holds the value of the change that found the ring full; the engine has to get it from this
    // array.
    values[7] = 0.9f;
    values[8] = 0.4f;
    std::vector<float> l(512), r(512);
    ASSERT_TRUE(t.q.BeginRender());
    t.q.Drain(values);
    t.q.RenderSlices(t.engine, nullptr, nullptr, l.data(), r.data(), 512);
    t.q.EndRender();
    const auto events = t.engine.events();
    // Parameter 7 was asked for twice, by the reset and by its own event, yet comes once;
    // otherwise the total would be one higher.
    ASSERT_EQ(events.size(), size_t(kNumParams + CEventQueue::kRingSize));
    // The parameters come in number order at offset 0, ahead of the ring's events, some of which
    // are also due at frame 0.
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_EQ(events[size_t(i)].type, kMainEventParameter);
        EXPECT_EQ(events[size_t(i)].b, i);
        EXPECT_EQ(events[size_t(i)].a, 0);
    }
    EXPECT_FLOAT_EQ(events[7].value, 0.9f);
    EXPECT_FLOAT_EQ(events[8].value, 0.4f);
    EXPECT_EQ(t.q.DroppedEvents(), 0u);
}
