/*
 * Counts what a thread does inside watched render calls: enter() and leave() keep a per-thread
 * depth, and the interposed allocator and lock functions (or the sanitizer's malloc hook) add to
 * process-wide atomic totals only while that depth is above 0. Each interposer counts first and
 * then forwards to the real function, so callers get its usual result. The counters are relaxed
 * atomics because they are only totals and order no other data. install() hands the single Counter
 * to the host library, which reaches it through the RealtimeWatch interface.
 */
#include "host/alloccount/AllocationCounter.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ALLOCCOUNT_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ALLOCCOUNT_SANITIZER_HOOKS 1
#endif
#endif

#if ALLOCCOUNT_SANITIZER_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" void __sanitizer_print_stack_trace();
#endif

namespace host::alloccount {

namespace {

// Static TLS of the executable: reading it never allocates, even inside malloc.
__attribute__((tls_model("initial-exec"))) thread_local int tlsDepth = 0;
// Set while this thread prints a stack trace, so that allocations and locks made by the printing
// are neither counted nor traced again.
__attribute__((tls_model("initial-exec"))) thread_local bool tlsTracing = false;

std::atomic<uint64_t> gCalls{0};
std::atomic<uint64_t> gAllocations{0};
std::atomic<uint64_t> gLocks{0};
std::atomic<int> gTrace{0};

// Takes one unit of the trace budget per printed stack. The load keeps a spent budget from being
// decremented further at every event; the fetch_sub settles races. With 1 left and two threads
// past the load, one gets 1 and prints, the other gets 0 and returns.
void trace() {
#if ALLOCCOUNT_SANITIZER_HOOKS
    if (tlsTracing || gTrace.load(std::memory_order_relaxed) <= 0) return;
    if (gTrace.fetch_sub(1, std::memory_order_relaxed) <= 0) return;
    tlsTracing = true;
    __sanitizer_print_stack_trace();
    tlsTracing = false;
#endif
}

inline void countAllocation() {
    if (tlsDepth > 0 && !tlsTracing) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        trace();
    }
}

inline void countLock() {
    if (tlsDepth > 0 && !tlsTracing) {
        gLocks.fetch_add(1, std::memory_order_relaxed);
        trace();
    }
}

class Counter : public RealtimeWatch {
public:
    void enter() override {
        // Only the outermost enter() counts as a call: nesting 0 to 1 to 2 adds one. Every enter()
        // needs its leave() on the same thread, since the depth is thread-local.
        if (tlsDepth++ == 0) gCalls.fetch_add(1, std::memory_order_relaxed);
    }
    void leave() override { --tlsDepth; }
    RealtimeCounts counts() const override {
        RealtimeCounts c;
        c.calls = gCalls.load(std::memory_order_relaxed);
        c.allocations = gAllocations.load(std::memory_order_relaxed);
        c.locks = gLocks.load(std::memory_order_relaxed);
        return c;
    }
    void reset() override {
        gCalls = 0;
        gAllocations = 0;
        gLocks = 0;
    }
};

Counter& counter() {
    static Counter instance;
    return instance;
}

#if ALLOCCOUNT_SANITIZER_HOOKS
void onMalloc(const volatile void*, size_t) { countAllocation(); }
void onFree(const volatile void*) {}
#endif

// The next definition of a lock function (the sanitizer's interceptor or glibc's), looked up once.
template <typename Fn>
Fn next(std::atomic<void*>& slot, const char* name) {
    // Threads racing on an empty slot each look the name up and store the result. RTLD_NEXT
    // searches after the object holding this code, so the lookup does not return the interposer
    // itself. A failed lookup leaves the slot null and is tried again at the next call.
    void* f = slot.load(std::memory_order_acquire);
    if (!f) {
        f = ::dlsym(RTLD_NEXT, name);
        slot.store(f, std::memory_order_release);
    }
    return reinterpret_cast<Fn>(f);
}

std::atomic<void*> nextMutexLock{nullptr};
std::atomic<void*> nextMutexTimedLock{nullptr};
std::atomic<void*> nextRdLock{nullptr};
std::atomic<void*> nextWrLock{nullptr};

}  // namespace

RealtimeWatch& install() {
    Counter& c = counter();
#if ALLOCCOUNT_SANITIZER_HOOKS
    // The static initialiser registers the hooks once, however often install() is called.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    (void)hooked;
#endif
    setRealtimeWatch(&c);
    return c;
}

void setTraceCount(int count) { gTrace.store(count, std::memory_order_relaxed); }

}  // namespace host::alloccount

using namespace host::alloccount;

// The interposers are exported (the project builds with hidden visibility) so that every object
// in the process binds to them.
#define INTERPOSE __attribute__((visibility("default")))

extern "C" {

INTERPOSE int pthread_mutex_lock(pthread_mutex_t* mutex) {
    // Counted before forwarding, so an uncontended lock counts as well as one that waits.
    countLock();
    auto f = next<int (*)(pthread_mutex_t*)>(nextMutexLock, "pthread_mutex_lock");
    return f ? f(mutex) : EINVAL;
}

INTERPOSE int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until) {
    countLock();
    auto f = next<int (*)(pthread_mutex_t*, const struct timespec*)>(nextMutexTimedLock,
                                                                     "pthread_mutex_timedlock");
    return f ? f(mutex, until) : EINVAL;
}

INTERPOSE int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    countLock();
    auto f = next<int (*)(pthread_rwlock_t*)>(nextRdLock, "pthread_rwlock_rdlock");
    return f ? f(lock) : EINVAL;
}

INTERPOSE int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    countLock();
    auto f = next<int (*)(pthread_rwlock_t*)>(nextWrLock, "pthread_rwlock_wrlock");
    return f ? f(lock) : EINVAL;
}

#if !ALLOCCOUNT_SANITIZER_HOOKS
// glibc's allocator under its own names; everything else in the process reaches it through these.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);

INTERPOSE void* malloc(size_t size) {
    countAllocation();
    return __libc_malloc(size);
}

INTERPOSE void free(void* p) { __libc_free(p); }

INTERPOSE void* calloc(size_t count, size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}

INTERPOSE void* realloc(void* p, size_t size) {
    // Each call counts once, even one that shrinks the block or leaves it in place.
    countAllocation();
    return __libc_realloc(p, size);
}

INTERPOSE void* memalign(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}

INTERPOSE void* aligned_alloc(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}

INTERPOSE int posix_memalign(void** out, size_t alignment, size_t size) {
    // Rejected before counting. A power of two shares no bits with itself minus one: 16 & 15 is 0
    // and passes, 24 & 23 is 16 and fails; 0 already fails the size test.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    countAllocation();
    void* p = __libc_memalign(alignment, size);
    // A null result for size 0 is a success. On failure *out keeps its old value, and the error is
    // returned instead of being left in errno.
    if (!p && size != 0) return ENOMEM;
    *out = p;
    return 0;
}

INTERPOSE void* valloc(size_t size) {
    countAllocation();
    return __libc_valloc(size);
}

INTERPOSE void* pvalloc(size_t size) {
    countAllocation();
    return __libc_pvalloc(size);
}
#endif

}  // extern "C"
