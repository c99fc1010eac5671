/*
 * Scans a preset folder and one level of category folders into a list of records, and loads,
 * saves, copies and deletes the files behind them. Names and paths from callers become a target
 * path in targetFor, which refuses the unusable ones. The current preset is held twice:
 * m_currentPath identifies it, and m_current is its index in the present list. refresh throws the
 * records away, and resolveCurrent finds the index again from the path. A record pointer is
 * therefore dead after a refresh, and the operations here copy what they need first.
 */
#include "sulvex/editor/CPresetInterface.h"

#include "platform/Folders.h"
#include "sulvex/effect/CSulvex.h"
#include "sulvex/framework/CFileIterator.h"
#include "sulvex/framework/CPresetFormatFXP.h"
#include "sulvex/framework/OSUtilities.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kExtension = ".fxp";
constexpr const char* kAlertTitle = "Preset";

// Runs ahead of the code that splits or compares paths, so "Bass\Sub" counts as category "Bass"
// and name "Sub".
std::string slashes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool isFolder(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder; a path it cannot
    // reach counts as none.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One path component a name may use: not empty, no leading ".", no separator or control
// character, at most 255 bytes.
bool safeComponent(const std::string& c)
{
    if (c.empty() || c.size() > CPresetInterface::kMaxNameBytes || c[0] == '.')
        return false;
    // The bytes are read as unsigned: with a signed char, the bytes of a UTF-8 letter such as "é"
    // would be negative, fall below 0x20 and be refused.
    for (unsigned char ch : c)
        if (ch < 0x20 || ch == 0x7F || ch == '/' || ch == '\\')
            return false;
    return true;
}

void report(const char* message)
{
    // The message goes in as an argument of "%s", so a percent sign in it is shown and not read as
    // a format.
    Arbel::showMessageBox_OK(kAlertTitle, "%s", message);
}

// A full path the effect may write: absolute, no "." or ".." component, a safe file name.
bool safeFullPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    size_t start = 1;
    std::string last;
    // "/a/b.fxp" gives "a" (start 1), then "b.fxp" (start 3). The <= matters for "/a/": start
    // reaches 3, the path's size, and the empty last component is still seen and refused; with <
    // the path would pass as a file named "a".
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string c = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (c == "." || c == "..")
            return false;
        last = c;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return safeComponent(last);
}

} // namespace

std::string CPresetInterface::libraryPath()
{
    const std::string plugIns = platform::findFolder(platform::FolderDomain::local, platform::FolderKind::audioPlugIns, true);
    if (plugIns.empty())
        return std::string();
    // The result has no trailing slash; setPresetFolder adds the separator itself.
    const std::string path = plugIns + "/Brasque";
    Arbel::mkDir_((path + "/").c_str());
    return path;
}

void CPresetInterface::setPresetFolder(const char* relative)
{
    // Without the base folder there is no preset folder: nothing is built on an empty base.
    const std::string base = libraryPath();
    m_folder = base.empty() ? std::string() : slashes(base + "/" + (relative ? relative : ""));
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder += "/";
    refresh();
}

void CPresetInterface::cleanUp()
{
    m_presets.clear();
}

void CPresetInterface::refresh()
{
    cleanUp();
    if (m_folder.empty())
        return;
    Arbel::mkDir_(m_folder.c_str());
    Arbel::CFileIterator it(m_folder.c_str());
    char entry[1024];
    while (it.findNext(entry, sizeof entry)) {
        const std::string name = slashes(entry);
        // Entries that begin with a slash are handled as sub-folders, those without one as files.
        // These two must be dropped first, or the folder itself and its parent would be scanned as
        // categories.
        if (name == "/." || name == "/..")
            continue;
        if (name.find('/') == std::string::npos)
            addPreset(m_folder.c_str(), name.c_str(), false);
        else if (name[0] == '/' && name.size() - 1 <= kMaxNameBytes)
            scanCategory(name.substr(1));
    }
    resolveCurrent();
}

void CPresetInterface::scanCategory(const std::string& name)
{
    // Unlike m_folder, this path ends without a slash: setPresetsData adds one for category
    // presets and takes the category name from the path's last part.
    const std::string folder = m_folder + name;
    Arbel::CFileIterator it(folder.c_str());
    char entry[1024];
    while (it.findNext(entry, sizeof entry)) {
        const std::string file = slashes(entry);
        if (file.find('/') == std::string::npos)
            addPreset(folder.c_str(), file.c_str(), true);
    }
}

// Turns the remembered path back into an index after a rescan. When the file is no longer listed
// the path is forgotten too, so a file that reappears later does not become current by itself.
void CPresetInterface::resolveCurrent()
{
    m_current = -1;
    if (m_currentPath.empty())
        return;
    for (size_t i = 0; i < m_presets.size(); ++i)
        if (m_presets[i].path == m_currentPath) {
            m_current = static_cast<int>(i);
            return;
        }
    m_currentPath.clear();
}

// The pointer leads into the list's own storage and holds only until the list next changes.
const CPresetInterface::eSinglePreset* CPresetInterface::getPreset(int index) const
{
    return index >= 0 && index < getNumPresets() ? &m_presets[size_t(index)] : nullptr;
}

const char* CPresetInterface::getPresetName(long index) const
{
    // The range is checked on the long itself; passing it on to getPreset could narrow a large
    // value to a valid-looking int.
    const eSinglePreset* p = index >= 0 && index < getNumPresets() ? &m_presets[size_t(index)] : nullptr;
    return p ? p->name.c_str() : nullptr;
}

const char* CPresetInterface::getPresetFileExt() const
{
    return Arbel::kPresetFormatFXP->getFileExt();
}

bool CPresetInterface::addPreset(const char* folder, const char* fileName, bool inCategory)
{
    if (!folder || !fileName)
        return false;
    const std::string name = fileName;
    if (name.find('/') != std::string::npos)
        return false;
    // The extension must also end the name: "a.fxp.bak" is refused. The comparison is
    // case-sensitive, so "a.FXP" is not listed.
    const size_t ext = name.find(kExtension);
    if (ext == std::string::npos || name.compare(ext, std::string::npos, kExtension) != 0)
        return false;
    eSinglePreset record;
    setPresetsData(&record, folder, fileName, inCategory);
    m_presets.push_back(std::move(record));
    return true;
}

void CPresetInterface::setPresetsData(eSinglePreset* record, const char* folder, const char* fileName, bool inCategory)
{
    if (!record || !folder || !fileName)
        return;
    const std::string dir = folder;
    const std::string file = fileName;
    // With folder "/P/Bass", file "Sub.fxp" and inCategory set, the path is "/P/Bass/Sub.fxp", the
    // name "Sub" and the category "Bass". A preset of the top folder gets no slash here, because
    // m_folder already ends in one.
    record->path = slashes(dir + (inCategory ? "/" : "") + file);
    const size_t dot = file.rfind('.');
    record->name = dot == std::string::npos ? file : file.substr(0, dot);
    record->hasCategory = inCategory;
    if (inCategory) {
        const size_t slash = dir.rfind('/');
        record->category = slash == std::string::npos ? dir : dir.substr(slash + 1);
    } else {
        record->category.clear();
    }
}

bool CPresetInterface::targetInFolder(const std::string& folder, const std::string& name, std::string& target) const
{
    const std::string n = slashes(name);
    // Only the first slash splits the name. In "A/B/C" the file part is "B/C", which safeComponent
    // then refuses, so nothing deeper than one category can be named.
    const size_t slash = n.find('/');
    if (slash == std::string::npos) {
        if (!safeComponent(n))
            return false;
        target = folder + n + kExtension;
        return true;
    }
    // "Category/Name": into an existing category of the preset folder only.
    const std::string category = n.substr(0, slash), file = n.substr(slash + 1);
    // The category form needs the preset folder itself as its base. From renameCurrentPreset, a
    // preset inside a category can therefore take only a plain name, beside the old file.
    if (folder != m_folder || !safeComponent(category) || !safeComponent(file) || !isFolder(folder + category))
        return false;
    target = folder + category + "/" + file + kExtension;
    return true;
}

bool CPresetInterface::targetFor(const char* nameOrPath, bool inFolder, std::string& target) const
{
    if (!nameOrPath)
        return false;
    if (inFolder)
        return !m_folder.empty() && targetInFolder(m_folder, nameOrPath, target);
    // The target is written before the check, so callers may use it only when the result is true.
    target = slashes(nameOrPath);
    return safeFullPath(target);
}

void CPresetInterface::setIndexToFile(const char* nameOrPath, bool inFolder)
{
    if (!nameOrPath) {
        m_current = -1;
        m_currentPath.clear();
        return;
    }
    // The target is a copy made before the rescan, since the argument may point into a record that
    // refresh destroys. A refused name returns earlier and leaves both the list and the current
    // preset alone.
    std::string target;
    if (!targetFor(nameOrPath, inFolder, target))
        return;
    refresh();
    for (size_t i = 0; i < m_presets.size(); ++i)
        if (m_presets[i].path == target) {
            m_current = static_cast<int>(i);
            m_currentPath = target;
            return;
        }
}

bool CPresetInterface::doAskForOverwrite(const char* nameOrPath, bool inFolder)
{
    std::string target;
    if (!targetFor(nameOrPath, inFolder, target))
        return true;
    return Arbel::askForOverwrite(target.c_str(), true);
}

bool CPresetInterface::savePreset(const char* nameOrPath, bool inFolder)
{
    std::string target;
    if (!m_effect || !targetFor(nameOrPath, inFolder, target)) {
        report(kUnableToOpen);
        return false;
    }
    // Save mode 0 applies just to this one chunk. It goes back to 1 before the result is checked,
    // so the failure path restores it as well.
    m_effect->setSaveMode(0);
    char* data = nullptr;
    const long size = m_effect->getDataChunk(&data);
    m_effect->setSaveMode(1);
    if (size <= 0 || !data || !Arbel::kPresetFormatFXP->saveToFile(target.c_str(), data, size)) {
        report(kUnableToOpen);
        return false;
    }
    return true;
}

bool CPresetInterface::readPreset(const std::string& path, bool reportFailure)
{
    // Opened only as a probe, so that a file that cannot be opened gets a different alert from one
    // whose content is refused.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (reportFailure)
            report(kUnableToOpen);
        return false;
    }
    std::fclose(f);
    char* data = nullptr;
    long size = 0;
    Arbel::kPresetFormatFXP->loadFromFile(path.c_str(), &data, size);
    // A data pointer still null after loading marks a file that was not accepted. Without an
    // effect, a readable file is enough for success. The array belongs to this method and is
    // deleted on both outcomes.
    bool ok = data != nullptr;
    if (ok && m_effect)
        ok = m_effect->loadDataChunk(data, size);
    delete[] data;
    if (!ok && reportFailure)
        report(kInvalidPreset);
    return ok;
}

bool CPresetInterface::loadPreset(int index)
{
    const eSinglePreset* record = getPreset(index);
    if (!record)
        return false;
    // A copy, because setIndexToFile below rebuilds the list and the record goes with it.
    const std::string path = slashes(record->path);
    if (!readPreset(path, true))
        return false;
    // Set before the rescan, because setIndexToFile changes nothing when it refuses the path;
    // otherwise refresh looks the index up again.
    m_current = index;
    m_currentPath = path;
    setIndexToFile(path.c_str(), false);
    return true;
}

bool CPresetInterface::renameCurrentPreset(const char* newName)
{
    const eSinglePreset* record = getPreset(m_current);
    if (!record || !newName)
        return false;
    // The new name is appended directly to this folder, so it has to end in a slash. The target
    // then carries its extension, which is why the calls below pass it as a full path.
    const std::string folder = Arbel::getFilePath(record->path.c_str());
    std::string target;
    if (!targetInFolder(slashes(folder), newName, target)) {
        report(kUnableToOpen);
        return false;
    }
    if (!doAskForOverwrite(target.c_str(), false))
        return false;
    if (!savePreset(target.c_str(), false))
        return false;
    // Changing the path before the rescan is what moves the current preset: resolveCurrent looks
    // for the new file and finds its index.
    m_currentPath = target;
    refresh();
    return true;
}

bool CPresetInterface::deletePreset(int index)
{
    const eSinglePreset* record = getPreset(index);
    if (!record)
        return false;
    const std::string path = slashes(record->path);
    if (!Arbel::askForDelete(path.c_str(), true))
        return false;
    if (std::remove(path.c_str()) != 0) {
        report(kUnableToOpen);
        return false;
    }
    // The preset before it in the new list is loaded; it becomes current only once it has been
    // read, so a neighbour that fails to load leaves no preset current.
    const int next = std::max(0, m_current - 1);
    // Forgotten before the rescan, so resolveCurrent has nothing to look up and the new list
    // starts without a current preset.
    m_current = -1;
    m_currentPath.clear();
    refresh();
    if (const eSinglePreset* neighbour = getPreset(next)) {
        // Copied for the same reason as in loadPreset: setIndexToFile destroys the neighbour's
        // record.
        const std::string path = neighbour->path;
        if (readPreset(path, true))
            setIndexToFile(path.c_str(), false);
    }
    return true;
}
