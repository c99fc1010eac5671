// Walks the entries of one folder, main thread only.
//
// The first findNext answers "/.." for a folder that can be read; the entries follow one a call in
// byte order of their names: a folder as "/" + name, a file as its plain name, an invisible entry
// (a name starting with '.') as an empty name. false at the end, or when the folder cannot be read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Arbel {

class CFileIterator {
public:
    // Keeps the folder path (any length); the flag has no effect.
    CFileIterator(const char* folder, bool unused = false);
    ~CFileIterator();
    CFileIterator(const CFileIterator&) = delete;
    CFileIterator& operator=(const CFileIterator&) = delete;

    // Writes the next answer into name, cut to capacity - 1 bytes and terminated; false at the end
    // (and when capacity is 0, nothing is written).
    bool findNext(char* name, size_t capacity);

private:
    struct Entry {
        std::string name;
        bool isFolder;
    };

    bool open();

    std::string m_folder;
    bool m_opened = false;
    std::vector<Entry> m_entries;
    size_t m_next = 0;
};

}  // namespace Arbel
