#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

// The most links followed before the path counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;
constexpr int kMaxNameAttempts = 100;
constexpr char kTemporaryPrefix[] = ".tmp";
constexpr int kTemporaryRandomChars = 6;

// The folder part of a path, with its final "/" ("" for a bare name, "/" for the root).
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links at the end of the path until it names a file or nothing. False with
// errno set when a link cannot be read or the chain is too long.
bool followLinks(std::string& path, struct stat& info, bool& exists) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        if (lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) return false;
            exists = false;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            return true;
        }
        std::vector<char> link(size_t(info.st_size > 0 ? info.st_size : 255) + 1);
        for (;;) {
            const ssize_t n = readlink(path.c_str(), link.data(), link.size());
            if (n < 0) return false;
            if (size_t(n) < link.size()) {
                link.resize(size_t(n));
                break;
            }
            link.resize(link.size() * 2);
        }
        std::string next(link.begin(), link.end());
        if (next.empty()) {
            errno = ENOENT;
            return false;
        }
        path = next[0] == '/' ? next : folderOf(path) + next;
    }
    errno = ELOOP;
    return false;
}

// Six characters for a temporary's name; the exclusive create settles any collision.
std::string randomSuffix() {
    static std::atomic<uint64_t> counter{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 30) ^ (uint64_t(getpid()) << 17) ^
                 (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
    // splitmix64's finaliser spreads neighbouring inputs over the whole word.
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int i = 0; i < kTemporaryRandomChars; ++i) {
        s += kAlphabet[x % 62];
        x /= 62;
    }
    return s;
}

// Opens the file for writing without changing it, the check an in-place save would have made.
bool mayWrite(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void syncFolder(const std::string& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path) : m_target(path) {
    if (m_target.empty()) {
        fail(ENOENT);
        return;
    }
    if (m_target.back() == '/') {
        fail(EISDIR);
        return;
    }
    struct stat info {};
    bool exists = false;
    if (!followLinks(m_target, info, exists)) {
        fail(errno);
        return;
    }
    if (exists) {
        if (!S_ISREG(info.st_mode)) {
            fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
            return;
        }
        if (!mayWrite(m_target)) {
            fail(errno);
            return;
        }
        m_hasOldMode = true;
        m_oldMode = unsigned(info.st_mode & 07777);
    }
    const std::string folder = folderOf(m_target);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string name = folder + kTemporaryPrefix + randomSuffix();
        // 0666: the kernel takes the umask off, which is what a new file gets.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = std::move(name);
            break;
        }
        if (errno != EEXIST) {
            fail(errno);
            return;
        }
    }
    if (m_fd < 0) {
        fail(EEXIST);
        return;
    }
    // At once, so a private file is never readable by others while it is being written.
    if (m_hasOldMode && fchmod(m_fd, mode_t(m_oldMode)) != 0) fail(errno);
}

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::write(const void* data, size_t size) {
    if (!ready()) return false;
    if (size > 0 && !data) return fail(EINVAL);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) return fail(EIO);
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool FileReplacement::commit() {
    if (!ready()) return false;
    if (fsync(m_fd) != 0) return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0) return fail(errno);
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0) return fail(errno);
    m_temporary.clear();
    syncFolder(folderOf(m_target));
    return true;
}

void FileReplacement::abandon() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool FileReplacement::fail(int error) {
    if (m_error == 0) m_error = error != 0 ? error : EIO;
    abandon();
    return false;
}

bool replaceFile(const std::string& path, const void* data, size_t size) {
    FileReplacement file(path);
    return file.write(data, size) && file.commit();
}

}  // namespace platform
