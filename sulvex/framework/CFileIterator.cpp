#include "sulvex/framework/CFileIterator.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace Arbel {

namespace {

void copyCut(const std::string& text, char* name, size_t capacity) {
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
}

}  // namespace

CFileIterator::CFileIterator(const char* folder, bool) : m_folder(folder ? folder : "") {}

CFileIterator::~CFileIterator() = default;

// Reads the folder's entries at once, so that they can be answered in byte order.
bool CFileIterator::open() {
    DIR* dir = opendir(m_folder.c_str());
    if (!dir) return false;
    std::string prefix = m_folder;
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        const bool isFolder = stat((prefix + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        m_entries.push_back({name, isFolder});
    }
    closedir(dir);
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

bool CFileIterator::findNext(char* name, size_t capacity) {
    if (!name || capacity == 0) return false;
    if (!m_opened) {
        m_opened = true;
        if (!open()) {
            m_entries.clear();
            return false;
        }
        copyCut("/..", name, capacity);
        return true;
    }
    if (m_next >= m_entries.size()) return false;
    const Entry& e = m_entries[m_next++];
    if (e.name[0] == '.')
        copyCut(std::string(), name, capacity);
    else if (e.isFolder)
        copyCut("/" + e.name, name, capacity);
    else
        copyCut(e.name, name, capacity);
    return true;
}

}  // namespace Arbel
