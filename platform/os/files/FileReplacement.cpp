#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

namespace platform {

namespace {

// The most links followed before the path counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;
constexpr int kMaxNameAttempts = 100;
constexpr char kTemporaryPrefix[] = ".tmp";
constexpr int kTemporaryRandomChars = 6;
// The largest old file kept in memory during an in-place rewrite to undo a failed one.
constexpr uint64_t kMaxRestoreBytes = 64ull << 20;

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

// Writes all the bytes from the file's start. False with errno set when not all were written.
bool writeAllAt(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The whole file, when it can be read and is no larger than kMaxRestoreBytes.
bool readAll(int fd, std::string& bytes) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < 0 || uint64_t(info.st_size) > kMaxRestoreBytes) return false;
    bytes.assign(size_t(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pread(fd, &bytes[done], bytes.size() - done, off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    bytes.resize(done);
    return true;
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
        m_exists = true;
        m_oldMode = unsigned(info.st_mode & 07777);
        m_oldOwner = unsigned(info.st_uid);
        m_oldGroup = unsigned(info.st_gid);
    }
    if (const int error = openTemporary(folderOf(m_target)); error != 0) {
        // The user may write the file but the folder takes no new one.
        if (m_exists)
            openInPlace();
        else
            fail(error);
        return;
    }
    if (!m_exists) return;
    // At once, so a private file is never readable by others while it is being written.
    if (fchmod(m_fd, mode_t(m_oldMode)) != 0) {
        fail(errno);
        return;
    }
    if (!giveOldOwnership()) {
        abandon();
        openInPlace();
    }
}

FileReplacement::~FileReplacement() { abandon(); }

int FileReplacement::openTemporary(const std::string& folder) {
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string name = folder + kTemporaryPrefix + randomSuffix();
        // 0666: the kernel takes the umask off, which is what a new file gets.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = std::move(name);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

bool FileReplacement::giveOldOwnership() {
    struct stat info {};
    if (fstat(m_fd, &info) != 0) return false;
    const uid_t owner = info.st_uid == uid_t(m_oldOwner) ? uid_t(-1) : uid_t(m_oldOwner);
    const gid_t group = info.st_gid == gid_t(m_oldGroup) ? gid_t(-1) : gid_t(m_oldGroup);
    if (owner == uid_t(-1) && group == gid_t(-1)) return true;
    if (fchown(m_fd, owner, group) != 0) return false;
    // A change of owner or group may clear the set-user and set-group bits.
    if (fstat(m_fd, &info) != 0) return false;
    return unsigned(info.st_mode & 07777) == m_oldMode || fchmod(m_fd, mode_t(m_oldMode)) == 0;
}

void FileReplacement::openInPlace() {
    // Opened for reading too where that is allowed, so that a failed write can be undone.
    const int flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = open(m_target.c_str(), O_RDWR | flags);
    m_canRestore = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = open(m_target.c_str(), O_WRONLY | flags);
    if (fd < 0) {
        fail(errno);
        return;
    }
    m_fd = fd;
    m_inPlace = true;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        fail(errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) fail(EINVAL);
}

bool FileReplacement::write(const void* data, size_t size) {
    if (!ready()) return false;
    if (size > 0 && !data) return fail(EINVAL);
    const char* p = static_cast<const char*>(data);
    if (m_inPlace) {
        try {
            if (size > 0) m_pending.append(p, size);
        } catch (const std::bad_alloc&) {
            return fail(ENOMEM);
        } catch (const std::length_error&) {
            return fail(EFBIG);
        }
        return true;
    }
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
    if (m_inPlace) return commitInPlace();
    if (fsync(m_fd) != 0) return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0) return fail(errno);
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0) return fail(errno);
    m_temporary.clear();
    syncFolder(folderOf(m_target));
    return true;
}

bool FileReplacement::commitInPlace() {
    std::string old;
    const bool restorable = m_canRestore && readAll(m_fd, old);
    // The new bytes go over the old ones before the file is cut to their length, so a write that
    // stops at a size limit leaves the old bytes beyond it.
    int error = 0;
    if (!writeAllAt(m_fd, m_pending))
        error = errno;
    else if (ftruncate(m_fd, off_t(m_pending.size())) != 0)
        error = errno;
    else if (fsync(m_fd) != 0)
        error = errno;
    if (error != 0) {
        if (restorable) {
            writeAllAt(m_fd, old);
            if (ftruncate(m_fd, off_t(old.size())) == 0) fsync(m_fd);
        }
        return fail(error);
    }
    const int fd = m_fd;
    m_fd = -1;
    m_pending.clear();
    if (close(fd) != 0) return fail(errno);
    return true;
}

void FileReplacement::abandon() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_pending.clear();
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
