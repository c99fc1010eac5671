/*
 * Checks the pointer list, the skewed mapping between normalised and plain values, and
 * ParameterProperty with its listeners. Setting a value clamps it, stores it and then walks the
 * registered listeners from the newest to the oldest, leaving out the sender. The single-threaded
 * tests pin that order, the limits and the binding between a listener and its property. The later
 * tests set values on one thread while listeners are added or forgotten, on another thread or from
 * inside a handler. Their common rule is that a forgotten listener hears nothing once
 * ForgetListener has returned, without two forgets blocking each other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Racing.h"
#include "TestListeners.h"
#include "sulvex/framework/CDynamicList.h"
#include "sulvex/framework/ParameterProperty.h"

using namespace Arbel;
using fwtest::RecordingListener;

TEST(CDynamicList, AddDeleteKeepOrderAndIgnoreBadIndices) {
    CDynamicList list;
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(list.addItem(&a), 0);
    EXPECT_EQ(list.addItem(&b), 1);
    EXPECT_EQ(list.addItem(&c), 2);
    list.deleteItem(5);
    list.deleteItem(-1);
    EXPECT_EQ(list.getCount(), 3);
    list.deleteItem(1);
    ASSERT_EQ(list.getCount(), 2);
    EXPECT_EQ(list.getItem(0), &a);
    EXPECT_EQ(list.getItem(1), &c);
    list.addItem(&a);
    list.addItem(nullptr);
    // The list is now a, c, a, null, and deleting by pointer removes both entries of a, not just
    // the first. A stored null counts as an item, so getItem(1) and the out-of-range getItem(2)
    // both give null, and only getCount tells them apart.
    list.deleteItem(static_cast<void*>(&a));
    ASSERT_EQ(list.getCount(), 2);
    EXPECT_EQ(list.getItem(0), &c);
    EXPECT_EQ(list.getItem(1), nullptr);
    EXPECT_EQ(list.getItem(2), nullptr);
    ParameterPropertyPTRList view(list);
    EXPECT_EQ(view.getProperty(-1), nullptr);
    EXPECT_EQ(view.getProperty(2), nullptr);
}

TEST(SkewMapping, ForwardAndInverseTable) {
    // The numbers fit n / (1 + skew * (1 - n)) for a skew of zero or more: skew 30 at 0.5 gives
    // 0.5 / 16 = 1/32 of the range. A negative skew mirrors the curve: -2 at 0.5 gives 1 - 0.5 / 2
    // = 0.75.
    struct Case {
        float minimum, maximum, skew, normalised, plain;
    } cases[] = {
        {0.f, 4.f, 0.f, 0.25f, 1.f},
        {40.f, 22050.f, 30.f, 0.5f, 40.f + 22010.f / 32.f},
        {0.f, 1.f, -2.f, 0.5f, 0.75f},
        {0.f, 1.f, 30.f, 0.5f, 1.f / 32.f},
        {-1.f, 1.f, 0.f, 0.75f, 0.5f},
        {0.f, 100.f, 3.f, 1.f, 100.f},
        {0.f, 100.f, -3.f, 0.f, 0.f},
    };
    for (const Case& c : cases) {
        const float plain = ParameterProperty::mapNormalizedToValue(c.normalised, c.minimum, c.maximum, c.skew);
        // The relative part allows for float rounding on large values such as 727.8; the fixed
        // part keeps the tolerance above zero where the expected value is 0.
        EXPECT_NEAR(plain, c.plain, std::fabs(c.plain) * 1e-6f + 1e-6f) << "skew " << c.skew << " n " << c.normalised;
        const float back = ParameterProperty::mapValueToNormalized(plain, c.minimum, c.maximum, c.skew);
        EXPECT_NEAR(back, c.normalised, 1e-5f) << "inverse, skew " << c.skew;
    }
}

TEST(SkewMapping, RoundTripsAcrossTheRangeForEachSkewSign) {
    for (float skew : {0.f, 0.5f, 30.f, -0.5f, -2.f, -30.f}) {
        for (int i = 0; i <= 100; ++i) {
            const float n = i / 100.f;
            const float v = ParameterProperty::mapNormalizedToValue(n, 20.f, 20000.f, skew);
            // The small slack on both limits is for float rounding in the mapping, not for values
            // that really leave the range.
            EXPECT_GE(v, 20.f - 1e-3f);
            EXPECT_LE(v, 20000.f + 1e-2f);
            EXPECT_NEAR(ParameterProperty::mapValueToNormalized(v, 20.f, 20000.f, skew), n, 2e-4f)
                << "skew " << skew << " n " << n;
        }
    }
}

TEST(SkewMapping, NormalisedInputIsClampedAndNaNGivesTheMinimum) {
    // A NaN compares false with everything, so a clamp gives the minimum only if its comparisons
    // are arranged for that. The infinities clamp like other values beyond 0 and 1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float n, want;
    } cases[] = {{1.5f, 10.f}, {-0.2f, 2.f}, {nan, 2.f}, {inf, 10.f}, {-inf, 2.f}};
    for (float skew : {0.f, 5.f, -5.f}) {
        for (const Case& c : cases) {
            ParameterProperty p;
            auto rec = fwtest::makeSetup("P", 2.f, 10.f, 5.f, skew);
            p.setup(&rec);
            p.setValue_Normalized(c.n);
            EXPECT_FLOAT_EQ(p.getValue(), c.want) << "n " << c.n << " skew " << skew;
        }
    }
}

TEST(ParameterProperty, SetupDefaultsAndClamping) {
    ParameterProperty fresh;
    EXPECT_STREQ(fresh.getID(), "");
    EXPECT_STREQ(fresh.getParamLongName(), " ");
    EXPECT_EQ(fresh.getDisplayKind(), 15);
    EXPECT_TRUE(fresh.isAutomatable());
    EXPECT_TRUE(fresh.getNotify());

    // The id has 54 characters, of which 50 are kept. The initial value 9 and the default -3 both
    // lie outside 0..4, so each must be moved to its nearer limit.
    ParameterPropertySetup rec{"AN_IDENTIFIER_OF_MORE_THAN_FIFTY_CHARACTERS_0123456789",
                               "Long", "Short", "u", 0.f, 4.f, 9.f, -3.f, 0, 0.f, 5, 17, 1};
    ParameterProperty p;
    p.setup(&rec);
    EXPECT_EQ(std::string(p.getID()).size(), 50u);
    EXPECT_EQ(p.getTag(), 17);
    EXPECT_FLOAT_EQ(p.getValue(), 4.f);         // initial clamped
    EXPECT_FLOAT_EQ(p.getDefaultValue(), 0.f);  // default clamped
    EXPECT_FALSE(p.isAutomatable());
    EXPECT_TRUE(p.getSetupFlag());
    EXPECT_FLOAT_EQ(p.getDefaultValue_normalized(), 0.f);
    p.setDefaultValue(1.f);
    // A default of 1 in the range 0..4 is (1 - 0) / (4 - 0) = 0.25 in normalised form.
    EXPECT_FLOAT_EQ(p.getDefaultValue_normalized(), 0.25f);

    struct Case {
        float in, want;
    } cases[] = {{5.f, 4.f}, {-1.f, 0.f}, {2.5f, 2.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.f}};
    for (const Case& c : cases) {
        p.setValue(c.in);
        EXPECT_FLOAT_EQ(p.getValue(), c.want) << c.in;
    }
}

TEST(ParameterProperty, AMinimumAboveTheMaximumWinsForLowValues) {
    ParameterProperty p;
    // The maximum is still the 1 of a fresh property, so no value can satisfy both limits. 0 is
    // below the minimum and becomes 3, which is not clamped again to 1; 5 is not below 3, so the
    // maximum applies.
    p.setMin(3.f);  // range 3..1
    p.setValue(0.f);
    EXPECT_FLOAT_EQ(p.getValue(), 3.f);
    p.setValue(5.f);
    EXPECT_FLOAT_EQ(p.getValue(), 1.f);
}

TEST(ParameterProperty, ListenersRunLastFirstSkipTheSenderAndHonourTheNotifyFlag) {
    std::vector<std::string> log;
    RecordingListener a("A", &log), b("B", &log), c("C", &log);
    // With the modifier flag set, the listener is told through its other callback, which the log
    // shows as "C*". It still takes its normal place in the order.
    c.setModifierFlag(true);
    ParameterProperty p;
    p.AddListener(&a, false);
    p.AddListener(&b, false);
    p.AddListener(&c, false);

    p.setValue(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"C*", "B", "A"}));
    log.clear();
    p.setValue(&a, 0.6f);
    EXPECT_EQ(log, (std::vector<std::string>{"C*", "B"}));
    log.clear();
    p.setValue_Normalized(&b, 0.7f);
    EXPECT_EQ(log, (std::vector<std::string>{"C*", "A"}));
    log.clear();
    p.setValue(5.f);
    p.setValue(5.f);  // the same value notifies again
    // Two calls with three listeners each make six entries. 5 is clamped to 1, so the second call
    // stores the value that is already there and still notifies.
    EXPECT_EQ(log.size(), 6u);
    EXPECT_FLOAT_EQ(a.lastValue, 1.f);
    log.clear();
    p.setNotify(false);
    p.setValue(0.2f);
    EXPECT_TRUE(log.empty());
    EXPECT_FLOAT_EQ(p.getValue(), 0.2f);
}

TEST(ParameterProperty, AddListenerNotifyNowAndForgetListener) {
    RecordingListener a("A", nullptr);
    a.setModifierFlag(true);
    ParameterProperty p;
    p.AddListener(&a, true);
    EXPECT_EQ(a.changed, 1);  // parameterChanged even with the modifier flag
    EXPECT_EQ(a.modified, 0);
    // A listener may be registered twice and then takes two entries; one ForgetListener removes
    // both.
    p.AddListener(&a, false);
    EXPECT_EQ(p.getListenerCount(), 2);
    p.ForgetListener(&a);
    EXPECT_EQ(p.getListenerCount(), 0);
    p.setValue(0.3f);
    EXPECT_EQ(a.modified, 0);
}

TEST(ParameterProperty, SetMinAndSetMaxMoveTheValueAndNotifyOnlyThen) {
    // A new bound alone does not notify: moving the maximum to 0.9 leaves 0.3 where it is. Raising
    // the minimum to 2, above the maximum of 1, leaves the value at 1 and not at 2.
    struct Case {
        bool isMax;
        float value, bound, wantValue;
        bool notified;
    } cases[] = {
        {true, 0.8f, 0.5f, 0.5f, true},
        {true, 0.3f, 0.9f, 0.3f, false},
        {false, 0.3f, 2.0f, 1.0f, true},
        {false, 0.3f, 0.1f, 0.3f, false},
        {true, 0.3f, 1.0f, 0.3f, false},  // unchanged bound: nothing happens
    };
    for (const Case& c : cases) {
        ParameterProperty p;
        p.setValue(c.value);
        // Registered only after the starting value is set, so that any call counted comes from the
        // bound.
        RecordingListener l("L", nullptr);
        p.AddListener(&l, false);
        if (c.isMax)
            p.setMax(c.bound);
        else
            p.setMin(c.bound);
        EXPECT_FLOAT_EQ(p.getValue(), c.wantValue) << (c.isMax ? "setMax " : "setMin ") << c.bound;
        EXPECT_EQ(l.changed > 0, c.notified) << (c.isMax ? "setMax " : "setMin ") << c.bound;
        p.ForgetListener(&l);
    }
}

TEST(ParameterProperty, ListenToPropertyBindsAndLeavesOnDestruction) {
    ParameterProperty p, q;
    {
        RecordingListener l("L", nullptr);
        // Binding tells the listener the current value once, hence the count of 1. Binding to
        // another property leaves the first, and the listener's destruction leaves the second.
        l.listenToProperty(&p);
        EXPECT_EQ(l.changed, 1);
        l.listenToProperty(&p);  // already bound: nothing
        EXPECT_EQ(l.changed, 1);
        l.listenToProperty(&q);
        EXPECT_EQ(p.getListenerCount(), 0);
        EXPECT_EQ(q.getListenerCount(), 1);
    }
    EXPECT_EQ(q.getListenerCount(), 0);
    q.setValue(0.5f);  // would touch a destroyed listener otherwise
}

TEST(ParameterProperty, ABoundListenerOutlivingItsPropertyIsUnbound) {
    RecordingListener l("L", nullptr);
    {
        ParameterProperty p;
        l.listenToProperty(&p);
    }
    EXPECT_EQ(l.getBoundProperty(), nullptr);
}

TEST(ParameterProperty, ListenerSlotsAreReusedAfterForgetAndKeepOrder) {
    ParameterProperty p;
    std::vector<std::string> log;
    RecordingListener keep("K", &log);
    p.AddListener(&keep, false);
    // If a forgotten listener kept its slot, AddListener would begin to fail as soon as the rounds
    // had used up the fixed capacity.
    for (int round = 0; round < 200; ++round) {  // an editor opening and closing
        RecordingListener control("C", nullptr);
        ASSERT_TRUE(p.AddListener(&control, false)) << round;
        p.ForgetListener(&control);
    }
    RecordingListener last("L", &log);
    ASSERT_TRUE(p.AddListener(&last, false));
    p.setValue(0.5f);
    // The reused slot must not change the order: the listener added last is still called before
    // the one that stayed.
    EXPECT_EQ(log, (std::vector<std::string>{"L", "K"}));
    p.ForgetListener(&keep);
    p.ForgetListener(&last);
}

TEST(ParameterProperty, AFullListenerListRefusesFurtherListeners) {
    ParameterProperty p;
    std::vector<std::unique_ptr<RecordingListener>> ls;
    for (int i = 0; i < kMaxPropertyListeners; ++i) {
        ls.push_back(std::make_unique<RecordingListener>("L", nullptr));
        ASSERT_TRUE(p.AddListener(ls.back().get(), false));
    }
    RecordingListener extra("X", nullptr);
    // A full list reports false and leaves its entries alone, so the listeners already there are
    // each called once afterwards. The refused one was never registered and needs no forget.
    EXPECT_FALSE(p.AddListener(&extra, false));
    p.setValue(0.5f);
    for (auto& l : ls) EXPECT_EQ(l->changed, 1);
    for (auto& l : ls) p.ForgetListener(l.get());
}

namespace {
// Leaves its property from within the callback, while the walk that called it is still going on.
class SelfRemovingListener : public Arbel::ParameterChangeListener {
public:
    explicit SelfRemovingListener(ParameterProperty* p) : m_p(p) {}
    void parameterChanged(ParameterProperty*) override {
        ++calls;
        m_p->ForgetListener(this);  // must not wait for its own notification
    }
    int calls = 0;

private:
    ParameterProperty* m_p;
};
}  // namespace

TEST(ParameterProperty, AListenerCanLeaveFromItsOwnHandler) {
    ParameterProperty p;
    SelfRemovingListener s(&p);
    RecordingListener other("O", nullptr);
    // Added first and therefore called second, so the walk must still reach this listener after
    // the other has removed itself.
    p.AddListener(&other, false);
    p.AddListener(&s, false);
    p.setValue(0.4f);
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(other.changed, 1);
    p.setValue(0.5f);
    EXPECT_EQ(s.calls, 1);
    p.ForgetListener(&other);
}

// Values set on another thread while the main thread adds and forgets a listener: once
// ForgetListener has returned, the listener hears nothing (the thread sanitizer cannot show a
// late call, so the test counts them).
TEST(ParameterProperty, NoForgottenListenerIsCalledAfterForgetReturned) {
    ParameterProperty p;
    struct Watched : Arbel::ParameterChangeListener {
        std::atomic<bool> forgotten{false};
        std::atomic<long> calls{0};
        std::atomic<long> late{0};
        void parameterChanged(ParameterProperty*) override {
            // The flag is raised only after ForgetListener has returned, so a call that sees it
            // set has come too late.
            if (forgotten.load(std::memory_order_seq_cst)) late.fetch_add(1, std::memory_order_relaxed);
            calls.fetch_add(1, std::memory_order_relaxed);
        }
    } watched;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        float v = 0.f;
        while (!stop.load(std::memory_order_relaxed)) p.setValue(v = v > 0.5f ? 0.1f : 0.9f);
    });
    // Every other round forgets the listener once a value has reached it, the others at once.
    long unheard = 0;
    for (int round = 0; round < 20000; ++round) {
        // Cleared before the listener is added, as a call can arrive at once and would otherwise
        // count as late. The call count is read before the add for the same reason: a first call
        // in between would be missed.
        watched.forgotten.store(false, std::memory_order_seq_cst);
        const long before = watched.calls.load(std::memory_order_relaxed);
        ASSERT_TRUE(p.AddListener(&watched, false));
        const bool heard = round % 2 != 0 || racing::awaitAtLeast(watched.calls, before + 1);
        p.ForgetListener(&watched);
        watched.forgotten.store(true, std::memory_order_seq_cst);
        if (!heard) {
            ++unheard;
            // Breaks out so that the stop and the join below still run; destroying a std::thread
            // that was not joined ends the program.
            break;
        }
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(watched.late.load(), 0);
    EXPECT_EQ(unheard, 0) << "rounds whose listener no value reached";
    EXPECT_EQ(p.getListenerCount(), 0);
}

TEST(ParameterProperty, ForgetListenerWaitsForANotificationOnAnotherThread) {
    ParameterProperty p;
    std::atomic<bool> inside{false}, release{false};
    struct Slow : Arbel::ParameterChangeListener {
        std::atomic<bool>* inside;
        std::atomic<bool>* release;
        std::atomic<int> calls{0};
        void parameterChanged(ParameterProperty*) override {
            inside->store(true);
            if (!racing::awaitUntil([&] { return release->load(); }))
                racing::failStuck("a notification held until the forget was seen waiting");
            ++calls;
        }
    } slow;
    slow.inside = &inside;
    slow.release = &release;
    p.AddListener(&slow, false);
    std::thread audio([&] { p.setValue(0.9f); });
    // The forget may start only when the handler is known to be running, or there would be nothing
    // for it to wait for.
    if (!racing::awaitUntil([&] { return inside.load(); })) racing::failStuck("a notification on another thread");
    std::atomic<bool> forgotten{false};
    std::thread main([&] {
        p.ForgetListener(&slow);
        forgotten.store(true);
    });
    // Gives the second thread time to reach ForgetListener. If it is slower than that, the next
    // check still holds, so a busy machine cannot make the test fail here.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(forgotten.load());  // still waiting for the running notification
    // Must come before both joins: the handler waits for this flag, and the forget waits for the
    // handler.
    release.store(true);
    audio.join();
    main.join();
    EXPECT_TRUE(forgotten.load());
    EXPECT_EQ(slow.calls.load(), 1);
}

// Another thread notifies without pause while this one fills the list to its last slot and
// frees the slots below a listener that stays, so that the next registration finds the list
// full of holes: however the list is reorganised, no walk calls that listener twice.
RACING_TEST(ParameterProperty, ReusingFreedSlotsWhileAnotherThreadNotifiesCallsNoListenerTwice) {
    ParameterProperty p;
    // The maximum is 2^24, up to which a float holds every whole number exactly, so successive
    // walks carry different values.
    const ParameterPropertySetup setup = fwtest::makeSetup("P", 0.f, 16777216.f, 0.f);
    p.setup(&setup);
    // Each walk of the notifying thread carries its own value, so a second call in one walk
    // shows as the same value twice in a row.
    struct Watched : Arbel::ParameterChangeListener {
        // Starts outside the range, so the first call cannot look like a repeat. A plain float is
        // enough because only the notifying thread makes these calls.
        float last = -1.f;
        std::atomic<long> calls{0};
        std::atomic<long> twice{0};
        void parameterChanged(ParameterProperty* property) override {
            const float v = property->getValue();
            if (v == last) twice.fetch_add(1, std::memory_order_relaxed);
            last = v;
            calls.fetch_add(1, std::memory_order_relaxed);
        }
    } watched;
    std::vector<std::unique_ptr<RecordingListener>> fillers;
    // One fewer than the capacity, so that the watched listener takes the last slot. Once the
    // fillers have left, the free slots all lie below it.
    for (int i = 0; i < kMaxPropertyListeners - 1; ++i)
        fillers.push_back(std::make_unique<RecordingListener>("F", nullptr));
    RecordingListener late("X", nullptr);
    std::atomic<bool> stop{false};
    std::atomic<long> walks{0};
    std::thread audio([&] {
        for (long n = 1; !stop.load(std::memory_order_relaxed); ++n) {
            p.setValue(float(n % 16777216));
            walks.store(n, std::memory_order_relaxed);
        }
    });
    // A failed round ends the test with its count: the notifying thread stops first.
    struct Stopper {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Stopper() {
            stop.store(true);
            thread.join();
        }
    } stopper{stop, audio};
    for (int round = 0; round < 1000; ++round) {
        for (auto& f : fillers) ASSERT_TRUE(p.AddListener(f.get(), false)) << round;
        ASSERT_TRUE(p.AddListener(&watched, false)) << round;
        for (auto& f : fillers) p.ForgetListener(f.get());
        const long before = walks.load(std::memory_order_relaxed);
        ASSERT_TRUE(p.AddListener(&late, false)) << round;
        // Two walks more: the second began after the first ended, with the listener that stays
        // in the list, whose call is then certain.
        ASSERT_TRUE(racing::awaitAtLeast(walks, before + 2)) << round;
        p.ForgetListener(&late);
        p.ForgetListener(&watched);
    }
    stop.store(true);
    // The thread may still be running here, but the watched listener was forgotten in the last
    // round, so its counts no longer change. Each of the 1000 rounds made at least one call
    // certain.
    EXPECT_EQ(watched.twice.load(), 0);
    EXPECT_GE(watched.calls.load(), 1000);
    EXPECT_EQ(p.getListenerCount(), 0);
}

namespace {
// A listener whose first call meets a second thread at a barrier and then forgets `forget` on
// `from`.
struct ForgettingListener : Arbel::ParameterChangeListener {
    racing::Barrier* barrier = nullptr;
    ParameterProperty* from = nullptr;
    Arbel::ParameterChangeListener* forget = nullptr;
    std::atomic<bool> acted{false};
    std::atomic<bool> forgotten{false};
    std::atomic<long> late{0};  // calls after it was forgotten
    void parameterChanged(ParameterProperty*) override {
        if (forgotten.load(std::memory_order_seq_cst)) late.fetch_add(1);
        // Only the first call goes on to the barrier. A later one, such as the check after the
        // round, would wait there with no partner. Late calls are counted before this return.
        if (acted.exchange(true)) return;
        barrier->arrive();
        from->ForgetListener(forget);
    }
};
}  // namespace

// Two notifications on two threads, each forgetting from inside a listener: on two properties
// each the other thread's listener, or on one property a listener that is not registered at all.
// Neither waits for the other forever, and a forgotten listener is not called again.
RACING_TEST(ParameterProperty, ForgetsFromInsideNotificationsOnTwoThreadsBothReturn) {
    RecordingListener absent("Z", nullptr);
    for (const bool eachOther : {false, true}) {
        struct Round {
            ParameterProperty p, q;
            racing::Barrier barrier{2};
            ForgettingListener a, b;
        };
        // Both thread functions reach the round through this pointer, so each run works on the
        // newest one, with an unused barrier and fresh flags.
        std::unique_ptr<Round> round;
        auto second = [&]() -> ParameterProperty& { return eachOther ? round->q : round->p; };
        racing::RoundThreads threads({[&](int) { round->p.setValue(0.25f); },
                                      [&](int) { second().setValue(0.75f); }});
        long late = 0;
        for (int n = 0; n < 200; ++n) {
            round = std::make_unique<Round>();
            ForgettingListener& a = round->a;
            ForgettingListener& b = round->b;
            a.barrier = b.barrier = &round->barrier;
            // In the crossed case a runs on p and forgets b on q while b runs on q and forgets a
            // on p. If each forget waited for the other's handler, neither could finish.
            a.from = &second();
            b.from = &round->p;
            a.forget = eachOther ? static_cast<Arbel::ParameterChangeListener*>(&b) : &absent;
            b.forget = eachOther ? static_cast<Arbel::ParameterChangeListener*>(&a) : &absent;
            ASSERT_TRUE(round->p.AddListener(&a, false));
            // With both listeners on one property, each walk comes to b first. One thread stays in
            // b at the barrier; the other finds b already acted, goes on to a and meets it there.
            ASSERT_TRUE(second().AddListener(&b, false));
            threads.run(n, eachOther ? "two forgets, each of the other's listener"
                                     : "two forgets of an absent listener on one property");
            if (eachOther) {
                // Both forgets have returned by now, so the two values set next must reach neither
                // listener; any call adds to the late count.
                a.forgotten.store(true);
                b.forgotten.store(true);
                round->p.setValue(0.5f);
                round->q.setValue(0.5f);
                late += a.late.load() + b.late.load();
            }
            // In the crossed case both are already gone and these calls find nothing. In the other
            // case they take the listeners off before the round is replaced.
            round->p.ForgetListener(&a);
            second().ForgetListener(&b);
        }
        EXPECT_EQ(late, 0) << (eachOther ? "each other's" : "absent");
    }
}

// A forget that finds nothing to remove does not wait for a notification running elsewhere.
RACING_TEST(ParameterProperty, AForgetThatFindsNothingDoesNotWait) {
    ParameterProperty p;
    std::atomic<bool> inside{false}, returned{false}, sawReturn{false};
    struct Holding : Arbel::ParameterChangeListener {
        std::atomic<bool>* inside;
        std::atomic<bool>* returned;
        std::atomic<bool>* sawReturn;
        void parameterChanged(ParameterProperty*) override {
            inside->store(true);
            // Bounded (half the round's), so that a forget that waits for this call shows as a
            // failure of this check.
            const auto deadline = std::chrono::steady_clock::now() + racing::kRoundBound / 2;
            racing::Pause pause;
            while (!returned->load() && std::chrono::steady_clock::now() < deadline)
                pause();
            // Records whether the forget came back while this handler was still running. If the
            // forget waited for the handler, the loop would end at its deadline with false.
            sawReturn->store(returned->load());
        }
    } holding;
    holding.inside = &inside;
    holding.returned = &returned;
    holding.sawReturn = &sawReturn;
    ASSERT_TRUE(p.AddListener(&holding, false));
    RecordingListener absent("Z", nullptr);
    {
        racing::RoundThreads threads({[&](int) { p.setValue(0.5f); },
                                      [&](int) {
                                          // Holds the forget back until the handler has been
                                          // entered, so that the two really overlap.
                                          racing::awaitUntil([&] { return inside.load(); });
                                          p.ForgetListener(&absent);
                                          returned.store(true);
                                      }});
        threads.run(0, "a forget of an absent listener beside a running notification");
    }
    EXPECT_TRUE(sawReturn.load());
    p.ForgetListener(&holding);
}
