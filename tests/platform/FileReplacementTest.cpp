#include <gtest/gtest.h>

#include "FileFaults.h"
#include "platform/FileReplacement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

namespace {

using platform::FileReplacement;
using platform::replaceFile;
using testfaults::modeOf;
using testfaults::namesIn;
using testfaults::readFile;
using testfaults::writeFile;

std::string canonical(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    const std::string out = resolved ? resolved : "";
    std::free(resolved);
    return out;
}

bool save(const std::string& path, const std::string& bytes) { return replaceFile(path, bytes.data(), bytes.size()); }

TEST(FileReplacement, ModeOfTheNewFile) {
    struct Case {
        const char* what;
        mode_t umaskValue;
        int existingMode;  // -1: no old file
        unsigned expected;
    };
    const Case cases[] = {
        {"new file, umask 077", 077, -1, 0600},
        {"new file, umask 022", 022, -1, 0644},
        {"new file, umask 002", 002, -1, 0664},
        {"existing 0600 keeps it", 022, 0600, 0600},
        {"existing 0640 keeps it under umask 077", 077, 0640, 0640},
        {"existing 0755 keeps it", 022, 0755, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testfaults::ScratchFolder dir("replace-mode");
        const std::string path = dir / "preset.fxp";
        if (c.existingMode >= 0) {
            ASSERT_TRUE(writeFile(path, "old"));
            ASSERT_EQ(chmod(path.c_str(), mode_t(c.existingMode)), 0);
        }
        const mode_t saved = umask(c.umaskValue);
        const bool ok = save(path, "new contents");
        umask(saved);
        ASSERT_TRUE(ok);
        EXPECT_EQ(readFile(path), "new contents");
        EXPECT_EQ(modeOf(path), c.expected);
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"preset.fxp"});
    }
}

TEST(FileReplacement, RefusedSavesLeaveEverythingAsItWas) {
    struct Case {
        const char* what;
        const char* path;  // relative to the scratch folder
        int expectedError;
    };
    const Case cases[] = {
        {"read-only file", "locked/ro.fxp", EACCES},
        {"new file in an unwritable folder", "locked/new.fxp", EACCES},
        {"existing file in an unwritable folder", "locked/rw.fxp", EACCES},
        {"target is a folder", "open/sub", EISDIR},
        {"path ends with a slash", "open/x.fxp/", EISDIR},
        {"folder does not exist", "missing/x.fxp", ENOENT},
        {"link loop", "open/loop", ELOOP},
        {"device", "open/null", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testfaults::ScratchFolder dir("replace-refused");
        ASSERT_EQ(mkdir((dir / "open").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "open/sub").c_str(), 0755), 0);
        ASSERT_EQ(symlink("loop", (dir / "open/loop").c_str()), 0);
        ASSERT_EQ(symlink("/dev/null", (dir / "open/null").c_str()), 0);
        ASSERT_EQ(mkdir((dir / "locked").c_str(), 0755), 0);
        ASSERT_TRUE(writeFile(dir / "locked/ro.fxp", "read-only"));
        ASSERT_TRUE(writeFile(dir / "locked/rw.fxp", "writable"));
        ASSERT_EQ(chmod((dir / "locked/ro.fxp").c_str(), 0444), 0);
        const bool lockFolder = std::string(c.path).rfind("locked/", 0) == 0 && std::string(c.path) != "locked/ro.fxp";
        if (lockFolder) {
            ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
        }
        const auto openBefore = namesIn(dir / "open");
        const auto lockedBefore = namesIn(dir / "locked");
        {
            testfaults::WriteChecksApply asUser;
            FileReplacement file(dir / c.path);
            EXPECT_FALSE(file.ready());
            EXPECT_EQ(file.error(), c.expectedError) << std::strerror(file.error());
            EXPECT_FALSE(file.write("x", 1));
            EXPECT_FALSE(file.commit());
        }
        EXPECT_EQ(readFile(dir / "locked/ro.fxp"), "read-only");
        EXPECT_EQ(readFile(dir / "locked/rw.fxp"), "writable");
        EXPECT_EQ(modeOf(dir / "locked/ro.fxp"), 0444u);
        EXPECT_EQ(namesIn(dir / "open"), openBefore);
        EXPECT_EQ(namesIn(dir / "locked"), lockedBefore);
        EXPECT_TRUE(namesIn(dir / "open/sub").empty());
    }
}

TEST(FileReplacement, SymbolicLinksReplaceTheirTarget) {
    struct Case {
        const char* what;
        const char* link;      // the path saved to
        const char* linkText;  // what the link holds
        const char* target;    // the file that must change
    };
    const Case cases[] = {
        {"relative link", "a/link.fxp", "real.fxp", "a/real.fxp"},
        {"link into another folder", "a/link.fxp", "../b/real.fxp", "b/real.fxp"},
        {"link to a link", "a/link.fxp", "hop.fxp", "b/real.fxp"},
        {"dangling link creates its target", "a/link.fxp", "../b/new.fxp", "b/new.fxp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testfaults::ScratchFolder dir("replace-link");
        ASSERT_EQ(mkdir((dir / "a").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "b").c_str(), 0755), 0);
        ASSERT_TRUE(writeFile(dir / "a/real.fxp", "old a"));
        ASSERT_TRUE(writeFile(dir / "b/real.fxp", "old b"));
        ASSERT_EQ(chmod((dir / "b/real.fxp").c_str(), 0600), 0);
        ASSERT_EQ(symlink("../b/real.fxp", (dir / "a/hop.fxp").c_str()), 0);
        ASSERT_EQ(symlink(c.linkText, (dir / c.link).c_str()), 0);

        FileReplacement file(dir / c.link);
        ASSERT_TRUE(file.ready()) << std::strerror(file.error());
        ASSERT_TRUE(file.write("new", 3));
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(canonical(file.target()), canonical(dir / c.target));

        EXPECT_TRUE(testfaults::isLink(dir / c.link));
        EXPECT_TRUE(testfaults::isLink(dir / "a/hop.fxp"));
        EXPECT_EQ(readFile(dir / c.target), "new");
        EXPECT_EQ(readFile(dir / c.link), "new");
        for (const char* other : {"a/real.fxp", "b/real.fxp"}) {
            if (std::string(other) != c.target) {
                EXPECT_EQ(readFile(dir / other), std::string("old ") + other[0]) << other;
            }
        }
        if (std::string(c.target) == "b/real.fxp") {
            EXPECT_EQ(modeOf(dir / c.target), 0600u);
        }
    }
}

TEST(FileReplacement, FailedWritesKeepTheOldFileAndLeaveNoTemporary) {
    const std::string big(64 * 1024, 'n');
    struct Case {
        const char* what;
        bool (*run)(const std::string& path, const std::string& bytes);
    };
    const Case cases[] = {
        {"writer gives up midway", [](const std::string& path, const std::string& bytes) {
             FileReplacement file(path);
             if (!file.write(bytes.data(), bytes.size() / 2)) return true;
             file.abandon();
             return file.commit();
         }},
        {"destroyed without commit", [](const std::string& path, const std::string& bytes) {
             FileReplacement file(path);
             file.write(bytes.data(), bytes.size());
             return false;
         }},
        {"disk full (file size limit)", [](const std::string& path, const std::string& bytes) {
             testfaults::FileSizeLimit full(4096);
             FileReplacement file(path);
             const bool ok = file.write(bytes.data(), bytes.size()) && file.commit();
             EXPECT_EQ(file.error(), EFBIG);
             return ok;
         }},
        {"whole-file call on a full disk", [](const std::string& path, const std::string& bytes) {
             testfaults::FileSizeLimit full(4096);
             return save(path, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testfaults::ScratchFolder dir("replace-fail");
        const std::string path = dir / "bank.fxb";
        const std::string old(20000, 'o');
        ASSERT_TRUE(writeFile(path, old));
        EXPECT_FALSE(c.run(path, big));
        EXPECT_EQ(readFile(path), old);
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"bank.fxb"});
    }
}

TEST(FileReplacement, TemporaryIsShortAndBesideTheTarget) {
    testfaults::ScratchFolder dir("replace-temp");
    const std::string longName(255, 'n');
    const std::string path = dir / longName;
    ASSERT_TRUE(writeFile(path, "old"));
    FileReplacement file(path);
    ASSERT_TRUE(file.ready()) << std::strerror(file.error());
    const auto names = namesIn(dir.path());
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& n : names)
        if (n != longName) {
            EXPECT_EQ(n.rfind(".tmp", 0), 0u) << n;
            EXPECT_LE(n.size(), 10u) << n;
        }
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{longName});
    // A new file of the longest name too.
    const std::string other(255, 'm');
    EXPECT_TRUE(save(dir / other, "fresh"));
    EXPECT_EQ(readFile(dir / other), "fresh");
}

TEST(FileReplacement, OtherFilesOfTheUserAreUntouched) {
    testfaults::ScratchFolder dir("replace-others");
    const char* others[] = {"Deep.fxp.tmp", "Deep.tmp", "Deep.fxp.XXXXXX", ".tmpAAAAAA", "Deep.fxp~"};
    for (const char* n : others) ASSERT_TRUE(writeFile(dir / n, std::string("mine: ") + n));
    ASSERT_TRUE(writeFile(dir / "Deep.fxp", "old"));
    for (int round = 0; round < 20; ++round) ASSERT_TRUE(save(dir / "Deep.fxp", "new " + std::to_string(round)));
    testfaults::FileSizeLimit full(2);
    EXPECT_FALSE(save(dir / "Deep.fxp", "this does not fit"));
    EXPECT_EQ(readFile(dir / "Deep.fxp"), "new 19");
    for (const char* n : others) EXPECT_EQ(readFile(dir / n), std::string("mine: ") + n) << n;
    EXPECT_EQ(namesIn(dir.path()).size(), std::size(others) + 1);
}

// Two contents of different sizes saved in turn while another thread reads the file: every read
// is one of them, whole.
TEST(FileReplacement, ReaderNeverSeesAShortFile) {
    testfaults::ScratchFolder dir("replace-reader");
    const std::string path = dir / "MidiLearn.dat";
    const std::string a(3000, 'a'), b(70000, 'b');
    ASSERT_TRUE(save(path, a));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const std::string seen = readFile(path);
            if (seen != a && seen != b) torn.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    int saves = 0;
    while (saves < 200 || reads.load() < 100) {
        ASSERT_TRUE(save(path, saves % 2 ? a : b));
        ++saves;
        if (saves > 100000) break;
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_GE(reads.load(), 100);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"MidiLearn.dat"});
}

}  // namespace
