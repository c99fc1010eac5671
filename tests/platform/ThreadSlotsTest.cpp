// Per-thread scopes without thread-local storage, and the bundles' freedom from thread-local
// storage (a loaded bundle's thread-local block is allocated on each thread's first touch).
#include <gtest/gtest.h>

#include <elf.h>

#include <atomic>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ThreadSlots.h"

namespace {

TEST(ThreadSlots, DepthsBelongToTheirThread) {
    platform::ThreadDepths<4> depths;
    EXPECT_EQ(depths.depth(), 0);
    {
        platform::ThreadDepths<4>::Scope outer(depths);
        platform::ThreadDepths<4>::Scope inner(depths);
        EXPECT_EQ(depths.depth(), 2);
        int other = -1, otherInside = -1;
        // The new thread starts at 0 although two scopes are open here, and its own scope does not
        // show in this thread's depth.
        std::thread t([&] {
            other = depths.depth();
            platform::ThreadDepths<4>::Scope own(depths);
            otherInside = depths.depth();
        });
        t.join();
        // Read after the join, which orders the other thread's writes to these plain ints before
        // the reads.
        EXPECT_EQ(other, 0);
        EXPECT_EQ(otherInside, 1);
        EXPECT_EQ(depths.depth(), 2);
    }
    EXPECT_EQ(depths.depth(), 0);
    depths.leave();  // an unmatched leave changes nothing
    EXPECT_EQ(depths.depth(), 0);
}

TEST(ThreadSlots, MoreThreadsThanSlotsTakeTurns) {
    static platform::ThreadDepths<2> depths;
    // inside counts the threads within a scope now, most keeps the highest count seen, and wrong
    // counts the depths that were not 1.
    std::atomic<int> inside{0}, most{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // With six threads and two slots, a thread that finds both taken has to wait here.
                platform::ThreadDepths<2>::Scope scope(depths);
                const int now = ++inside;
                int seen = most.load();
                // A failed exchange reloads seen, so the loop ends once this count, or a higher
                // one, is stored.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                if (depths.depth() != 1) ++wrong;
                // Counted down while the scope is still open; otherwise a thread that had already
                // given up its slot could push the count to 3.
                --inside;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // At most, not exactly: the threads may happen never to overlap.
    EXPECT_LE(most.load(), 2);
    EXPECT_EQ(wrong.load(), 0);
}

// True when the ELF file at path has a PT_TLS program header.
bool hasThreadLocalSegment(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        // Steps by the entry size given in the file's header, with the offset computed in 64 bits.
        in.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<uint64_t>(i) * header.e_phentsize));
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) return false;
        if (segment.p_type == PT_TLS) return true;
    }
    return false;
}

TEST(ThreadSlots, BundlesCarryNoThreadLocalStorage) {
    const std::string root = PLUGINS_BUNDLE_DIR;
    DIR* dir = opendir(root.c_str());
    ASSERT_NE(dir, nullptr) << root;
    int checked = 0;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string suffix = ".bundle";
        // The size test also drops a bare ".bundle", which has no stem, and keeps the subtraction
        // from wrapping on shorter names.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // For example, Foo.bundle leads to Foo.bundle/Contents/MacOS/Foo.so.
        const std::string binary =
            root + "/" + name + "/Contents/MacOS/" + name.substr(0, name.size() - suffix.size()) + ".so";
        if (!std::ifstream(binary)) continue;
        EXPECT_FALSE(hasThreadLocalSegment(binary)) << binary;
        ++checked;
    }
    closedir(dir);
    // Without this, a directory holding no bundles would pass.
    EXPECT_GT(checked, 0);
}

}  // namespace
