// Faults of the file system for the tests of file saves, made with the system's own means:
//
// - WriteChecksApply: the permission bits hold for the calling thread even when the tests run as
//   root (it drops the capabilities that override them from this thread's effective set, and
//   raises them again when it ends), so a read-only file or folder refuses writes as it does for a
//   user.
// - FileSizeLimit: writes beyond a file size fail with EFBIG (RLIMIT_FSIZE, SIGXFSZ ignored),
//   which a save meets as it would meet a full disk. Process-wide while it lives.
// - ScratchFolder: a fresh folder under $TMPDIR (inside the build tree), removed with its contents.
//   Without TMPDIR (a test binary run by hand) it goes to the build tree's test-tmp folder, an
//   absolute path, so tests that hand it on as a root or change folder still find it.
#pragma once

#include <dirent.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace testfaults {

class WriteChecksApply {
public:
    WriteChecksApply() {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WriteChecksApply() {
        if (m_active) syscall(SYS_capset, &m_header, m_saved);
    }
    WriteChecksApply(const WriteChecksApply&) = delete;
    WriteChecksApply& operator=(const WriteChecksApply&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

// The names in a folder, without "." and "..".
inline std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

inline unsigned modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : ~0u;
}

inline bool isLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class ScratchFolder {
public:
    explicit ScratchFolder(const char* tag) {
        std::string pattern = base() + "/" + tag + "-XXXXXX";
        if (mkdtemp(&pattern[0])) m_path = pattern;
    }
    ~ScratchFolder() {
        if (!m_path.empty()) removeAll(m_path);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    static std::string base() {
        if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
#ifdef PLUGINS_BINARY_DIR
        const std::string folder = std::string(PLUGINS_BINARY_DIR) + "/test-tmp";
        mkdir(folder.c_str(), 0755);
        return folder;
#else
        return "/tmp";
#endif
    }

    static void removeAll(const std::string& path) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            chmod(path.c_str(), 0755);
            for (const std::string& n : namesIn(path)) removeAll(path + "/" + n);
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }

    std::string m_path;
};

}  // namespace testfaults
