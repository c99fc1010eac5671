// Walks the entries of one folder through the File Manager, main thread only.
//
// The first findNext answers "/.." for a folder that can be opened; the entries follow one a call
// in the File Manager's order (byte order of the names): a folder as "/" + name, a file as its
// plain name, an invisible entry as an empty name. false at the end, or when the folder cannot
// be opened. Names are converted to the system script's text encoding.
#pragma once

#include <Carbon/Carbon.h>

#include <cstddef>
#include <string>

namespace Arbel {

class CFileIterator {
public:
    // Keeps the folder path (any length); the flag has no effect.
    CFileIterator(const char* folder, bool unused = false);
    // Closes the iteration and disposes of the converter.
    ~CFileIterator();
    CFileIterator(const CFileIterator&) = delete;
    CFileIterator& operator=(const CFileIterator&) = delete;

    // Writes the next answer into name, cut to capacity - 1 bytes and terminated; false at the end
    // (and when capacity is 0, nothing is written).
    bool findNext(char* name, size_t capacity);

private:
    bool open();
    std::string convertName(const HFSUniStr255& unicode) const;

    std::string m_folder;
    FSIterator m_iterator = nullptr;
    bool m_hasConverter = false;
    UnicodeToTextInfo m_converter = nullptr;
};

}  // namespace Arbel
