// Marks the thread that is rendering. The shells open a scope around their render call, so that
// code reached from a parameter change can tell the audio thread (act at once) from the main
// thread (leave a request for the next slice).
#pragma once

namespace Arbel {

class RenderThreadScope {
public:
    RenderThreadScope() : m_previous(flag()) { flag() = true; }
    ~RenderThreadScope() { flag() = m_previous; }
    RenderThreadScope(const RenderThreadScope&) = delete;
    RenderThreadScope& operator=(const RenderThreadScope&) = delete;

    // True while the calling thread is inside a render scope.
    static bool active() { return flag(); }

private:
    static bool& flag() {
        static thread_local bool inRender = false;
        return inRender;
    }
    bool m_previous;
};

}  // namespace Arbel
