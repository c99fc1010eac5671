#include <gtest/gtest.h>

#include "FileFaults.h"
#include "platform/Folders.h"
#include "platform/Platform.h"

#include <Carbon/Files.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using platform::FolderDomain;
using platform::FolderKind;

bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Enters a folder for the scope.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& folder) {
        char old[PATH_MAX];
        if (getcwd(old, sizeof old)) m_old = old;
        EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
    }
    ~ScopedWorkingFolder() {
        if (!m_old.empty()) {
            EXPECT_EQ(chdir(m_old.c_str()), 0);
        }
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::string m_old;
};

TEST(Folders, DomainsMapUnderTheRootAndAreMadeOnlyWhenAsked) {
    testfaults::ScratchFolder scratch("folders-root");
    const std::string& root = scratch.path();
    ScopedEnv fsRoot("PLUGIN_FS_ROOT", root.c_str());

    std::string local = platform::findFolder(FolderDomain::local, FolderKind::audioPlugIns, false);
    std::string user = platform::findFolder(FolderDomain::user, FolderKind::audioPlugIns, false);
    EXPECT_EQ(local, root + "/Library/Audio/Plug-Ins");
    EXPECT_EQ(user, local);
    EXPECT_FALSE(isDir(root + "/Library"));  // nothing made without asking

    std::string made = platform::findFolder(FolderDomain::user, FolderKind::audioPresets, true);
    EXPECT_EQ(made, root + "/Library/Audio/Presets");
    EXPECT_TRUE(isDir(made));
}

// A fresh account (an empty root) holds the folders every macOS account has, whether or not the
// lookup asks for them to be made; the others stay absent until asked for.
TEST(Folders, AFreshAccountHasTheFoldersEveryAccountHas) {
    struct Case {
        FolderKind kind;
        OSType type;
        const char* path;
        bool alwaysThere;
    };
    const Case cases[] = {
        {FolderKind::library, kDomainLibraryFolderType, "Library", true},
        {FolderKind::preferences, kPreferencesFolderType, "Library/Preferences", true},
        {FolderKind::applicationSupport, kApplicationSupportFolderType, "Library/Application Support", true},
        {FolderKind::caches, kCachedDataFolderType, "Library/Caches", true},
        {FolderKind::audioPlugIns, kAudioPlugInsFolderType, "Library/Audio/Plug-Ins", false},
        {FolderKind::audioPresets, kAudioPresetsFolderType, "Library/Audio/Presets", false},
        {FolderKind::desktop, kDesktopFolderType, "Desktop", false},
        {FolderKind::documents, kDocumentsFolderType, "Documents", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (const bool carbon : {false, true}) {
            testfaults::ScratchFolder scratch("folders-fresh");
            ScopedEnv fsRoot("PLUGIN_FS_ROOT", scratch.path().c_str());
            const std::string expected = scratch / c.path;
            if (carbon) {
                FSRef ref{};
                EXPECT_EQ(FSFindFolder(kUserDomain, c.type, kDontCreateFolder, &ref), c.alwaysThere ? noErr : fnfErr);
            } else {
                EXPECT_EQ(platform::findFolder(FolderDomain::user, c.kind, false), expected);
            }
            EXPECT_EQ(isDir(expected), c.alwaysThere);
            if (!c.alwaysThere) {
                EXPECT_FALSE(isDir(scratch / "Library"));
            }
        }
    }
}

// A relative root is taken from the working directory once: the folders stay where they were
// when the process later changes its working directory.
TEST(Folders, ARelativeRootIsMadeAbsoluteOnce) {
    for (const char* variable : {"PLUGIN_FS_ROOT", "HOME"}) {
        SCOPED_TRACE(variable);
        testfaults::ScratchFolder scratch("folders-relative");
        ASSERT_EQ(mkdir((scratch / "start").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((scratch / "elsewhere").c_str(), 0755), 0);
        // A name of this run's own: a relative root keeps the meaning it was first given.
        const std::string name = "account-" + scratch.path().substr(scratch.path().rfind('/') + 1);
        const std::string relative = "./" + name;
        const std::string account = scratch / ("start/" + name);
        ASSERT_EQ(mkdir(account.c_str(), 0755), 0);
        char real[PATH_MAX];
        ASSERT_NE(realpath(account.c_str(), real), nullptr);

        ScopedEnv fsRoot("PLUGIN_FS_ROOT", std::string(variable) == "HOME" ? nullptr : relative.c_str());
        ScopedEnv home("HOME", std::string(variable) == "HOME" ? relative.c_str() : "/nonexistent");
        {
            ScopedWorkingFolder in(scratch / "start");
            EXPECT_EQ(platform::fileSystemRoot(), real);
        }
        ScopedWorkingFolder moved(scratch / "elsewhere");
        EXPECT_EQ(platform::fileSystemRoot(), real);
        const std::string presets = platform::findFolder(FolderDomain::local, FolderKind::audioPresets, true);
        EXPECT_EQ(presets, std::string(real) + "/Library/Audio/Presets");
        EXPECT_TRUE(isDir(account + "/Library/Audio/Presets"));
        EXPECT_FALSE(isDir(scratch / ("elsewhere/" + name)));
    }
}

// A root that names no folder yet is the home of a fresh account: the first lookup makes it (with
// the folders above it), whether the root comes from PLUGIN_FS_ROOT or HOME and whether the lookup
// asks for its folder to be made; below it the lookup makes what it always makes.
TEST(Folders, AMissingRootIsMadeByTheFirstLookup) {
    struct Case {
        FolderKind kind;
        bool create;
        const char* made;  // below the root, besides the root itself; "" for nothing
    };
    const Case cases[] = {
        {FolderKind::audioPlugIns, false, ""},
        {FolderKind::audioPlugIns, true, "Library/Audio/Plug-Ins"},
        {FolderKind::preferences, false, "Library/Preferences"},
    };
    for (const char* variable : {"PLUGIN_FS_ROOT", "HOME"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(variable) + " " + platform::folderRelativePath(c.kind) +
                         (c.create ? ", made" : ""));
            testfaults::ScratchFolder scratch("folders-missing-root");
            const std::string root = scratch / "new/account";
            ScopedEnv fsRoot("PLUGIN_FS_ROOT", std::string(variable) == "HOME" ? nullptr : root.c_str());
            ScopedEnv home("HOME", std::string(variable) == "HOME" ? root.c_str() : "/nonexistent");
            EXPECT_EQ(platform::findFolder(FolderDomain::local, c.kind, c.create),
                      root + "/" + platform::folderRelativePath(c.kind));
            EXPECT_TRUE(isDir(root));
            if (*c.made) {
                EXPECT_TRUE(isDir(root + "/" + c.made));
            } else {
                EXPECT_FALSE(isDir(root + "/Library"));
            }
        }
    }
}

// A root that cannot be made (a regular file stands where a folder of its path should be) gives
// no path to a lookup that asks for its folder, and FSFindFolder finds none, so nothing is built
// on an empty base; the file stays as it was.
TEST(Folders, ARootThatCannotBeMadeGivesNoFolder) {
    testfaults::ScratchFolder scratch("folders-root-below-file");
    const std::string file = scratch / "file";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::string root = file + "/account";
    ScopedEnv fsRoot("PLUGIN_FS_ROOT", root.c_str());
    for (const FolderKind kind : {FolderKind::audioPlugIns, FolderKind::library, FolderKind::audioPresets}) {
        EXPECT_EQ(platform::findFolder(FolderDomain::local, kind, true), "")
            << platform::folderRelativePath(kind);
    }
    FSRef ref{};
    EXPECT_EQ(FSFindFolder(kLocalDomain, kAudioPlugInsFolderType, kCreateFolder, &ref), fnfErr);
    EXPECT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &ref), fnfErr);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// Test binaries run by hand, without TMPDIR, still get an absolute scratch folder of their own.
TEST(Folders, ScratchFolderWithoutTmpdirIsAbsolute) {
    ScopedEnv tmpdir("TMPDIR", nullptr);
    testfaults::ScratchFolder scratch("folders-no-tmpdir");
    ASSERT_FALSE(scratch.path().empty());
    EXPECT_EQ(scratch.path()[0], '/') << scratch.path();
    EXPECT_TRUE(isDir(scratch.path()));
    EXPECT_EQ(scratch.path().rfind(std::string(PLUGINS_BINARY_DIR) + "/", 0), 0u) << scratch.path();
    testfaults::ScratchFolder other("folders-no-tmpdir");
    EXPECT_NE(other.path(), scratch.path());
}

}  // namespace
