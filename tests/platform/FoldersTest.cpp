#include <gtest/gtest.h>

#include "platform/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Folders, DomainsMapUnderTheRootAndAreMadeOnlyWhenAsked) {
    char tmpl[] = "/tmp/h-cf-root-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    const char* saved = std::getenv("PLUGIN_FS_ROOT");
    std::string keep = saved ? saved : "";
    setenv("PLUGIN_FS_ROOT", root.c_str(), 1);

    using platform::FolderDomain;
    using platform::FolderKind;
    std::string local = platform::findFolder(FolderDomain::local, FolderKind::audioPlugIns, false);
    std::string user = platform::findFolder(FolderDomain::user, FolderKind::audioPlugIns, false);
    EXPECT_EQ(local, root + "/Library/Audio/Plug-Ins");
    EXPECT_EQ(user, local);
    EXPECT_FALSE(isDir(root + "/Library"));  // nothing made without asking

    std::string made = platform::findFolder(FolderDomain::user, FolderKind::applicationSupport, true);
    EXPECT_EQ(made, root + "/Library/Application Support");
    EXPECT_TRUE(isDir(made));
    EXPECT_EQ(platform::findFolder(FolderDomain::local, FolderKind::preferences, false), root + "/Library/Preferences");

    rmdir(made.c_str());
    rmdir((root + "/Library").c_str());
    rmdir(root.c_str());
    if (saved)
        setenv("PLUGIN_FS_ROOT", keep.c_str(), 1);
    else
        unsetenv("PLUGIN_FS_ROOT");
}

}  // namespace
