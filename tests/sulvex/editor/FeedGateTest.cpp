#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sulvex/editor/CFFTRenderer.h"
#include "sulvex/editor/EditorFeedGate.h"
#include "sulvex/editor/SulvexDisplayMath.h"
#include "Racing.h"

namespace {

// What the render feeds: the meters and the analyser of one open editor.
struct Views {
    Sulvex::MeterChannel meters[4];
    FFTRENDERER::CFFTRenderer analyser;
    Views() { analyser.setEnabled(true); }
};

TEST(FeedGate, ClosedGateRunsNothing) {
    Sulvex::EditorFeedGate gate;
    int runs = 0;
    EXPECT_FALSE(gate.feed([&] { ++runs; }));
    gate.open();
    EXPECT_TRUE(gate.feed([&] { ++runs; }));
    gate.close();
    EXPECT_FALSE(gate.feed([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
}

// Open and close 50 times while another thread renders into the views: the views are made on
// open and freed right after close, and the sanitizers see no access to freed views.
TEST(FeedGate, OpenAndCloseWhileRenderingFreesNothingInUse) {
    Sulvex::EditorFeedGate gate;
    std::atomic<Views*> current{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<long> fed{0};
    std::thread render([&] {
        std::vector<float> left(64, 0.25f), right(64, -0.25f);
        long now = 0;
        while (!stop.load()) {
            gate.feed([&] {
                Views* v = current.load(std::memory_order_acquire);
                for (auto& m : v->meters) m.feed(0.25f, now);
                v->analyser.copyData(left.data(), right.data(), 64);
                fed.fetch_add(1);
            });
            now += 1;
        }
    });
    for (int cycle = 0; cycle < 50; ++cycle) {
        auto views = std::make_unique<Views>();
        current.store(views.get(), std::memory_order_release);
        gate.open();
        const long before = fed.load();
        if (!racing::awaitUntil([&] { return fed.load() >= before + 3; }))
            racing::failStuck("cycle " + std::to_string(cycle) + " of feeds into open views");
        gate.close();
        current.store(nullptr, std::memory_order_release);
        EXPECT_GT(views->meters[0].levelDb(), -13.0f);
        views.reset();
    }
    stop.store(true);
    render.join();
}

}  // namespace
