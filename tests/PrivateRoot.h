// A file system root of a test's own, for code that, when faulty, writes at "/" or into the
// working folder (a folder path built on an empty base).
//
// run(body) calls body(top) in a forked child whose root is a fresh folder of the build tree
// (chroot; a process without the privilege takes it in a user namespace of its own) and whose
// working folder is "/work" in it; top is "", so the body names its files top + "/x". Whatever
// the body writes, at the root or anywhere else, stays inside that folder, and a folder left at the
// real root by an earlier run cannot hide a new write. Where no root of its own can be had, the
// body runs in this process with top = the folder and its "work" as the working folder, and the
// watched paths of the real root (given to the constructor) are compared by their entries and
// modification times instead.
//
// Afterwards writtenOutside(keep) lists what the body left in the folder outside the paths in
// keep (relative to it) and the empty "work", and every watched path that changed.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FileFaults.h"

namespace testfaults {

class PrivateRoot {
public:
    PrivateRoot(const char* tag, std::vector<std::string> watched) : m_folder(tag), m_watched(std::move(watched)) {
        std::filesystem::create_directories(m_folder / "work");
    }

    const std::string& path() const { return m_folder.path(); }
    bool wasPrivate() const { return m_private; }

    void run(const std::function<void(const std::string& top)>& body) {
        for (const std::string& w : m_watched) m_before[w] = signature(w);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!enterRoot(path())) _exit(kNoPrivateRoot);
            // The child ends here whatever the body does: it must not go on to the next test.
            try {
                body("");
            } catch (...) {
                ADD_FAILURE() << "the body threw in the test's own root";
            }
            std::fflush(nullptr);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the body died in its root";
        if (WEXITSTATUS(status) != kNoPrivateRoot) {
            m_private = true;
            EXPECT_EQ(WEXITSTATUS(status), 0) << "checks failed in the test's own root (above)";
            return;
        }
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(m_folder / "work");
        body(path());
        std::filesystem::current_path(here);
    }

    std::vector<std::string> writtenOutside(const std::vector<std::string>& keep) const {
        std::vector<std::string> out;
        namespace fs = std::filesystem;
        const fs::path base = path();
        for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
            const std::string rel = fs::relative(it->path(), base).string();
            bool kept = rel == "work";
            for (const std::string& k : keep)
                if (rel == k || rel.rfind(k + "/", 0) == 0 || k.rfind(rel + "/", 0) == 0) kept = true;
            if (!kept) out.push_back(rel);
        }
        for (const auto& [w, before] : m_before)
            if (signature(w) != before) out.push_back(w + " (changed)");
        return out;
    }

private:
    static constexpr int kNoPrivateRoot = 97;

    // The path's entries, each with its kind and modification time; empty when it does not exist.
    static std::map<std::string, std::string> signature(const std::string& top) {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> sig;
        const auto add = [&](const fs::path& p) {
            struct stat st {};
            if (lstat(p.c_str(), &st) == 0)
                sig[p.string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                                  std::to_string(st.st_mtim.tv_nsec);
        };
        std::error_code ec;
        add(top);
        for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            add(it->path());
        return sig;
    }

    static bool writeText(const char* file, const std::string& text) {
        std::ofstream out(file);
        out << text;
        return bool(out.flush());
    }

    // Makes `folder` this process's root and "/work" its working folder.
    static bool enterRoot(const std::string& folder) {
        if (geteuid() != 0) {
            const uid_t uid = getuid();
            const gid_t gid = getgid();
            if (unshare(CLONE_NEWUSER) != 0 || !writeText("/proc/self/setgroups", "deny") ||
                !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                return false;
        }
        return chroot(folder.c_str()) == 0 && chdir("/work") == 0;
    }

    ScratchFolder m_folder;
    std::vector<std::string> m_watched;
    std::map<std::string, std::map<std::string, std::string>> m_before;
    bool m_private = false;
};

}  // namespace testfaults
