/*
 * Checks what a save through FileReplacement, or through the one-call replaceFile, leaves on disk:
 * contents, mode, owner, links and the folder's listing, after the save succeeds, is refused or
 * breaks off. An object is constructed, which may already refuse the path, then written to, then
 * committed; error() holds the errno of a failure. The table tests build a new scratch folder for
 * each case, so no case sees another's files. Umask, folder modes and the file size limit are
 * changed only around the save they concern, and giving up root happens in a forked child because
 * it cannot be undone.
 */
#include <gtest/gtest.h>

#include "FileFaults.h"
#include "platform/FileReplacement.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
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

// With a null buffer realpath allocates the result, so it must be freed here; free accepts the
// null returned for a path that cannot be resolved, and the caller then gets "". The path has to
// exist, so the link test compares targets only after the commit.
std::string canonical(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    const std::string out = resolved ? resolved : "";
    std::free(resolved);
    return out;
}

bool save(const std::string& path, const std::string& bytes) { return replaceFile(path, bytes.data(), bytes.size()); }

// The folder of a file made unwritable for this thread while it lives, so that a save of the file
// has to write it in place.
class LockedFolder {
public:
    // The path must contain a slash: "/s/bank.fxb" gives "/s", but a bare name would come back
    // whole and the file itself would lose its write bits.
    explicit LockedFolder(const std::string& file) : m_folder(file.substr(0, file.rfind('/'))) {
        // Without write permission on the folder no temporary can be made in it or renamed over
        // the file, while the file itself stays writable. Members are built before this body and
        // destroyed after the destructor's, so both chmod calls run while m_asUser is in force.
        chmod(m_folder.c_str(), 0555);
    }
    // The folder always ends as 0755, whatever mode it had before.
    ~LockedFolder() { chmod(m_folder.c_str(), 0755); }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

private:
    std::string m_folder;
    // Root passes permission checks whatever the mode bits say, so 0555 alone would not hold back
    // a test run as root.
    testfaults::WriteChecksApply m_asUser;
};

// A new file gets 0666 less the umask, as an ordinary create would give: 0666 with umask 022 is
// 0644. An old file's mode wins over the umask: 0640 under 077 stays 0640, where a plain create
// would leave 0600.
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
            // chmod ignores the umask, so the old file has exactly the mode of the case, whatever
            // umask the test was started with.
            ASSERT_EQ(chmod(path.c_str(), mode_t(c.existingMode)), 0);
        }
        // The umask belongs to the whole process. It is put back before the result is asserted,
        // because a failing ASSERT returns from the test at once and would leave it set for later
        // tests.
        const mode_t saved = umask(c.umaskValue);
        const bool ok = save(path, "new contents");
        umask(saved);
        ASSERT_TRUE(ok);
        EXPECT_EQ(readFile(path), "new contents");
        EXPECT_EQ(modeOf(path), c.expected);
        // The exact listing also catches a temporary left behind by a successful save.
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"preset.fxp"});
    }
}

// The refusal must come from the constructor, before a byte is written, and the object must then
// stay refused: write and commit both return false.
TEST(FileReplacement, RefusedSavesLeaveEverythingAsItWas) {
    struct Case {
        const char* what;
        const char* path;  // relative to the scratch folder
        int expectedError;
    };
    const Case cases[] = {
        {"read-only file", "locked/ro.fxp", EACCES},
        {"new file in an unwritable folder", "locked/new.fxp", EACCES},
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
        // The link names itself, so following it never ends and the system reports ELOOP.
        ASSERT_EQ(symlink("loop", (dir / "open/loop").c_str()), 0);
        ASSERT_EQ(symlink("/dev/null", (dir / "open/null").c_str()), 0);
        ASSERT_EQ(mkdir((dir / "locked").c_str(), 0755), 0);
        ASSERT_TRUE(writeFile(dir / "locked/ro.fxp", "read-only"));
        ASSERT_TRUE(writeFile(dir / "locked/rw.fxp", "writable"));
        ASSERT_EQ(chmod((dir / "locked/ro.fxp").c_str(), 0444), 0);
        // rfind with position 0 is a test for a prefix. The read-only case keeps its folder
        // writable on purpose: the folder alone would then permit a rename over the file, so the
        // EACCES has to come from the file's own mode.
        const bool lockFolder = std::string(c.path).rfind("locked/", 0) == 0 && std::string(c.path) != "locked/ro.fxp";
        if (lockFolder) {
            ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
        }
        const auto openBefore = namesIn(dir / "open");
        const auto lockedBefore = namesIn(dir / "locked");
        {
            // The inner block destroys the replacement before the checks below, so anything its
            // destructor did to the folders would show in the listings.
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

// A save through a link must change the file at the end of the chain and leave each link a link.
// Renaming over the given path instead would turn the link into a plain file and leave the target
// old.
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
        // Link text is resolved from the folder holding the link. In the "link to a link" case
        // a/link.fxp leads to a/hop.fxp, and from there ../b/real.fxp leads to b/real.fxp.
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
                // The first letter of the path rebuilds the original text: when a/real.fxp is the
                // target, b/real.fxp must still hold "old b".
                EXPECT_EQ(readFile(dir / other), std::string("old ") + other[0]) << other;
            }
        }
        if (std::string(c.target) == "b/real.fxp") {
            EXPECT_EQ(modeOf(dir / c.target), 0600u);
        }
    }
}

// Each case returns whether the save claimed success, and the old file must survive intact with
// nothing beside it. Returning true early marks a case that broke before reaching the failure it
// is meant to test.
TEST(FileReplacement, FailedWritesKeepTheOldFileAndLeaveNoTemporary) {
    // Both the whole and its half, 32768 bytes, are longer than the old file's 20000, and the
    // letters differ, so a partial overwrite changes the length or the contents that are compared.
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
             // After abandon the commit must refuse, though the write before it succeeded.
             return file.commit();
         }},
        {"destroyed without commit", [](const std::string& path, const std::string& bytes) {
             FileReplacement file(path);
             file.write(bytes.data(), bytes.size());
             // Nothing was committed, so there is no result to report; the real check is the old
             // contents, read after the destructor has run.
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
        {"in place: writer gives up midway", [](const std::string& path, const std::string& bytes) {
             // The folder has to be locked before the replacement is constructed, and as the
             // earlier local it is unlocked only after the replacement is destroyed.
             LockedFolder locked(path);
             FileReplacement file(path);
             if (!file.write(bytes.data(), bytes.size() / 2)) return true;
             file.abandon();
             return file.commit();
         }},
        {"in place: disk full", [](const std::string& path, const std::string& bytes) {
             LockedFolder locked(path);
             // The old file's 20000 bytes lie beyond the limit too, so the old contents cannot be
             // saved by writing them back while the limit holds.
             testfaults::FileSizeLimit full(4096);
             FileReplacement file(path);
             const bool ok = file.write(bytes.data(), bytes.size()) && file.commit();
             EXPECT_EQ(file.error(), EFBIG);
             return ok;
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
    // 255 bytes is the usual longest file name, so a temporary named by adding a suffix to the
    // target's name could not be created.
    const std::string longName(255, 'n');
    const std::string path = dir / longName;
    ASSERT_TRUE(writeFile(path, "old"));
    FileReplacement file(path);
    ASSERT_TRUE(file.ready()) << std::strerror(file.error());
    const auto names = namesIn(dir.path());
    // The temporary exists from construction on, before the first write: the listing holds it and
    // the target.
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
    // These names resemble ones a save might pick for its temporary. None may be overwritten or
    // removed, either by the twenty good saves or by the failed one.
    const char* others[] = {"Deep.fxp.tmp", "Deep.tmp", "Deep.fxp.XXXXXX", ".tmpAAAAAA", "Deep.fxp~"};
    for (const char* n : others) ASSERT_TRUE(writeFile(dir / n, std::string("mine: ") + n));
    ASSERT_TRUE(writeFile(dir / "Deep.fxp", "old"));
    for (int round = 0; round < 20; ++round) ASSERT_TRUE(save(dir / "Deep.fxp", "new " + std::to_string(round)));
    // The limit lasts to the end of the test, where only reads follow. The failed save must leave
    // the contents of the last good round, 19.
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
    // The first save comes before the thread starts, so the reader never finds the file missing.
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
    // Runs until there are both 200 saves and 100 reads, since either thread may be the slower.
    // The cap ends the loop if the reader hardly runs, and the check on the number of reads then
    // fails.
    while (saves < 200 || reads.load() < 100) {
        // The file starts as `a` and round 0 writes `b`, so every save changes both contents and
        // size.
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

// Who saves and who owns. Run as root, the saver is an unprivileged account (a child process that
// gives up root) and the files belong to a third one; run as a user, the saver is that user, and
// the cases that need another account or a second group of the user's are not run.
struct Accounts {
    bool root = false;
    uid_t saverUid = 0, otherUid = 0;
    gid_t saverGid = 0, otherGid = 0;
    gid_t sharedGid = 0;  // a group the saver belongs to besides its own
    // A separate flag, because 0 is a valid group id and cannot mean "none".
    bool hasShared = false;
};

Accounts accounts() {
    Accounts a;
    if (geteuid() == 0) {
        a.root = true;
        // The ids need no account entries, since chown, setgid and setuid take plain numbers; they
        // only have to differ from each other and from root's.
        a.saverUid = 65534;
        a.saverGid = 65534;
        a.otherUid = 4242;
        a.otherGid = 4242;
        a.sharedGid = 4343;
        a.hasShared = true;
        return a;
    }
    a.saverUid = geteuid();
    a.saverGid = getegid();
    gid_t groups[256];
    // On failure getgroups returns -1, the loop does not run and hasShared stays false, so the
    // shared-group case is left out. The list may include the saver's own group, which is skipped.
    const int n = getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != a.saverGid) {
            a.sharedGid = groups[i];
            a.hasShared = true;
            break;
        }
    return a;
}

// Saves `name` in `folder` from a child process, as root or as the saver's account. The child
// enters the folder before it gives up root, so the folders above need not be open to the saver.
// 0 when the save succeeded, else the errno it reported.
int saveInChild(const Accounts& a, bool asRoot, const std::string& folder, const char* name, const std::string& bytes) {
    const pid_t pid = fork();
    if (pid < 0) return errno;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(120);
        if (a.root && !asRoot) {
            const gid_t groups[] = {a.sharedGid};
            // The user id goes last, because setgroups and setgid need root. Setting the group
            // list also drops the groups inherited from root, which could otherwise grant access
            // the saver should not have.
            if (setgroups(1, groups) != 0 || setgid(a.saverGid) != 0 || setuid(a.saverUid) != 0) _exit(121);
        }
        FileReplacement file(name);
        const bool ok = file.write(bytes.data(), bytes.size()) && file.commit();
        // Errno values from 1 to 118 pass through as the exit code; 119 stands for a failure
        // without such a value, 120 and 121 for a failed setup. _exit skips the flush of output
        // buffers copied from the parent, which would print their text twice, and runs no
        // destructors.
        _exit(ok ? 0 : (file.error() > 0 && file.error() < 120 ? file.error() : 119));
    }
    int status = 0;
    // A child ended by a signal has no exit code and gives -1, which differs from both success and
    // an errno.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(FileReplacement, ReplacedFileKeepsItsOwnerGroupAndMode) {
    enum class Owner { saver, other };
    enum class Group { saver, other, shared };
    struct Case {
        const char* what;
        bool rootSaves;
        Owner fileOwner;
        Group fileGroup;
        unsigned fileMode;
        Owner folderOwner;
        Group folderGroup;
        unsigned folderMode;
        bool inPlace;  // the file is rewritten, not replaced: the same inode
    };
    // The saver can replace a file only if it may create files in the folder and give the new one
    // the old owner and group. Only root can hand a file to another user, so the shared 0664 file
    // is rewritten in place, but a member may give its own file to the shared group. The last two
    // cases are in place because the folder refuses the saver.
    const Case cases[] = {
        {"root saves a user's preset", true, Owner::other, Group::other, 0640, Owner::other, Group::other, 0755, false},
        {"a group member saves a shared 0664 file (its owner cannot be given)", false, Owner::other, Group::shared,
         0664, Owner::other, Group::shared, 0775, true},
        {"the saver's own file keeps its shared group", false, Owner::saver, Group::shared, 0664, Owner::saver,
         Group::saver, 0755, false},
        {"a writable file in a folder the saver may not write", false, Owner::saver, Group::saver, 0644, Owner::saver,
         Group::saver, 0555, true},
        {"another account's writable file in its folder", false, Owner::other, Group::other, 0666, Owner::other,
         Group::other, 0755, true},
    };
    const Accounts a = accounts();
    auto uidOf = [&](Owner o) { return o == Owner::saver ? a.saverUid : a.otherUid; };
    auto gidOf = [&](Group g) {
        return g == Group::saver ? a.saverGid : g == Group::other ? a.otherGid : a.sharedGid;
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool needsOther = c.fileOwner == Owner::other || c.folderOwner == Owner::other ||
                                c.fileGroup == Group::other || c.folderGroup == Group::other;
        const bool needsShared = c.fileGroup == Group::shared || c.folderGroup == Group::shared;
        // Giving files to another account takes root, while the shared group only takes
        // membership. The case with the saver's own file, group and folder passes this test for
        // every user, so at least one case runs.
        if (!a.root && (c.rootSaves || needsOther || (needsShared && !a.hasShared))) {
            std::printf("not run without root: %s\n", c.what);
            continue;
        }
        ++run;
        testfaults::ScratchFolder scratch("replace-owner");
        const std::string folder = scratch / "presets";
        const std::string file = folder + "/Shared.fxp";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        // The old text is longer, so a rewrite in place that failed to shorten the file would
        // leave its tail after "new preset".
        ASSERT_TRUE(writeFile(file, "the old preset, longer than the new one"));
        // Owners first: a change of owner may clear mode bits.
        ASSERT_EQ(chown(file.c_str(), uidOf(c.fileOwner), gidOf(c.fileGroup)), 0) << std::strerror(errno);
        ASSERT_EQ(chmod(file.c_str(), mode_t(c.fileMode)), 0);
        ASSERT_EQ(chown(folder.c_str(), uidOf(c.folderOwner), gidOf(c.folderGroup)), 0) << std::strerror(errno);
        // The folder's mode is set last: once it is 0555, a test not run as root could no longer
        // create the file in it.
        ASSERT_EQ(chmod(folder.c_str(), mode_t(c.folderMode)), 0);
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);

        const int result = saveInChild(a, c.rootSaves, folder, "Shared.fxp", "new preset");
        EXPECT_EQ(result, 0) << (result > 0 ? std::strerror(result) : "child failed");

        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(readFile(file), "new preset");
        EXPECT_EQ(after.st_uid, uidOf(c.fileOwner));
        EXPECT_EQ(after.st_gid, gidOf(c.fileGroup));
        // The mask keeps the set-user-id, set-group-id and sticky bits, so a save that adds or
        // loses one of them fails too.
        EXPECT_EQ(unsigned(after.st_mode & 07777), c.fileMode);
        // A replacement exists beside the old file until the rename, so the two must have
        // different inode numbers; an equal number means the old file was rewritten.
        EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace) << "inode " << before.st_ino << " -> " << after.st_ino;
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"Shared.fxp"});
    }
    EXPECT_GE(run, 1);
}

}  // namespace
