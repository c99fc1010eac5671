#pragma once
// The gate between the effect's render and the editor's views. The render hands meter values and
// spectrum samples to views that the main thread creates on open and destroys on the next open or
// at the editor's destruction. The render only passes through the gate: it counts itself in,
// checks that the views are live, stores its values, and counts itself out. Closing clears the
// live flag and waits for the render calls already inside to leave, so nothing the render still
// feeds is freed under it. The render never waits and never allocates here.

#include <atomic>

namespace Sulvex {

class EditorFeedGate {
public:
    // Main thread: the views exist and may be fed.
    void open() { m_live.store(true, std::memory_order_seq_cst); }
    // Main thread: no feed starts after this returns, and none is still running.
    void close();
    bool isLive() const { return m_live.load(std::memory_order_seq_cst); }

    // Audio thread: runs feed() only while the views are live; true when it ran.
    template <class Feed>
    bool feed(Feed&& f) {
        m_inFlight.fetch_add(1, std::memory_order_seq_cst);
        const bool live = m_live.load(std::memory_order_seq_cst);
        if (live) f();
        m_inFlight.fetch_sub(1, std::memory_order_seq_cst);
        return live;
    }

private:
    std::atomic<bool> m_live{false};
    std::atomic<int> m_inFlight{0};
};

}  // namespace Sulvex
