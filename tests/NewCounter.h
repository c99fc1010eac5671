// Counts the C++ allocations one thread makes while a NewCounter is alive. Include this header
// in exactly one source file of a test binary: it replaces the global allocation functions.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace test_alloc {

inline std::atomic<std::thread::id>& countedThread() {
    static std::atomic<std::thread::id> id{};
    return id;
}
inline std::atomic<long>& allocations() {
    static std::atomic<long> n{0};
    return n;
}

// Arms the count for the thread that constructs it (or the one given).
class NewCounter {
public:
    explicit NewCounter(std::thread::id thread = std::this_thread::get_id()) {
        allocations() = 0;
        countedThread() = thread;
    }
    ~NewCounter() { countedThread() = std::thread::id{}; }
    NewCounter(const NewCounter&) = delete;
    NewCounter& operator=(const NewCounter&) = delete;
    long count() const { return allocations().load(); }
};

// Kept out of line so the compiler does not pair the replaced new with free() itself.
__attribute__((noinline)) inline void* acquire(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
__attribute__((noinline)) inline void release(void* p) noexcept { std::free(p); }

}  // namespace test_alloc

void* operator new(std::size_t size) {
    if (test_alloc::countedThread().load(std::memory_order_relaxed) == std::this_thread::get_id())
        ++test_alloc::allocations();
    if (void* p = test_alloc::acquire(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { test_alloc::release(p); }
void operator delete[](void* p) noexcept { test_alloc::release(p); }
void operator delete(void* p, std::size_t) noexcept { test_alloc::release(p); }
void operator delete[](void* p, std::size_t) noexcept { test_alloc::release(p); }
