// Marks the thread that is rendering. The shells open a scope around their render call, so that
// code reached from a parameter change can tell the audio thread (act at once) from the main
// thread (leave a request for the next slice).
//
// The mark is kept in a fixed table keyed by thread id rather than in thread-local storage: the
// bundle is loaded with dlopen, and its thread-local block would be allocated on the host's audio
// thread on the first render.
#pragma once

#include "platform/ThreadSlots.h"

namespace Arbel {

class RenderThreadScope {
public:
    RenderThreadScope() { table().enter(); }
    ~RenderThreadScope() { table().leave(); }
    RenderThreadScope(const RenderThreadScope&) = delete;
    RenderThreadScope& operator=(const RenderThreadScope&) = delete;

    // True while the calling thread is inside a render scope.
    static bool active() { return table().depth() > 0; }

private:
    // Threads rendering at once in one process.
    static constexpr int kMaxRenderThreads = 32;
    static platform::ThreadDepths<kMaxRenderThreads>& table() {
        static platform::ThreadDepths<kMaxRenderThreads> renderThreads;
        return renderThreads;
    }
};

}  // namespace Arbel
