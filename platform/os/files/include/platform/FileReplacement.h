// Replacing a user's file without ever leaving it half written.
//
// A save that truncates the file and writes it again loses the old contents when the write fails
// (a full disk, a dying process), and a reader that opens the file meanwhile gets a short one.
// FileReplacement writes a new file beside the old one instead and renames it over the path when
// every byte is on disk, so that a reader sees the old file or the new one and a failed save
// leaves the old file as it was:
//
//   - a symbolic link is followed first: its target is what gets replaced, and the link stays;
//   - an existing file that the user may not write, or that is no regular file (a folder, a
//     device), is refused, as writing it in place would have been;
//   - the temporary is made in the target's folder under a short unique name (".tmp" and six
//     characters, created exclusively), so a name of any length the folder allows can be saved and
//     no other file of the user's is ever opened or removed;
//   - the new file gets the old file's permission bits, or, for a new file, 0666 less the umask,
//     and the old file's owner and group, so that root saving a user's file or a group member
//     saving a shared one leaves it its owner's;
//   - the data is flushed to the disk before the rename, and the folder after it;
//   - on any failure the temporary is removed and the old file stays.
//
// Where the folder cannot hold a temporary (the user may write the file but not the folder) or
// the temporary cannot be given the old file's owner or group, the file is rewritten in place,
// as a plain save would: the bytes are kept in memory until commit(), which writes them over the
// old contents; should that write fail, the old contents are written back where they could be
// read first.
//
// Any thread; one object belongs to one thread. Not for the audio thread (it blocks on the disk).
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class FileReplacement {
public:
    // Resolves the path and opens the temporary. ready() tells whether that worked.
    explicit FileReplacement(const std::string& path);
    // Removes the temporary unless commit() succeeded.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // True while the temporary is open and nothing has failed: the target may be written.
    bool ready() const { return m_fd >= 0; }
    // Appends bytes to the temporary; false (and the save abandoned) when not all were written.
    bool write(const void* data, size_t size);
    // Flushes the temporary and renames it over the target (or, in place, writes the bytes over
    // the old contents and flushes them). False when any step failed or the replacement was not
    // ready; the old file is then as it was.
    bool commit();
    // Removes the temporary; the old file stays. Later writes and the commit fail.
    void abandon();

    // The file that is replaced: the path with its symbolic links followed.
    const std::string& target() const { return m_target; }
    // The errno of the first failure (0 while none occurred).
    int error() const { return m_error; }

private:
    bool fail(int error);
    int openTemporary(const std::string& folder);
    bool giveOldOwnership();
    void openInPlace();
    bool commitInPlace();

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    bool m_exists = false;
    unsigned m_oldMode = 0;
    unsigned m_oldOwner = 0;
    unsigned m_oldGroup = 0;
    // Rewriting the old file itself: m_fd is the file, opened for reading too when m_canRestore.
    bool m_inPlace = false;
    bool m_canRestore = false;
    std::string m_pending;
    int m_error = 0;
};

// One whole file from one block of bytes (size 0 writes an empty file). True when it replaced the
// path; false, with the old file as it was, otherwise.
bool replaceFile(const std::string& path, const void* data, size_t size);

}  // namespace platform
