// The preset folder of the Sulvex editor: the folder on disk that holds the user's and the
// factory presets ("Brasque/sulvex/Presets/" under the local Audio Plug-Ins folder), the list of
// preset files found there (the folder itself and one level of category sub-folders), and the
// file operations: load a preset into the effect, save the effect's state as a preset (.fxp,
// without the global limiter switch), save under a new name, delete after a question, and the
// overwrite question.
//
// Names typed by the user or restored from a host state never leave the folder: a preset name is
// one component, or "Category/Name" into an existing category. Refused names and failed file
// operations are reported in an alert ("Unable to open file", "Invalid preset file") and change
// nothing. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace Sulvex {
class CSulvex;
}

class CPresetInterface {
public:
    // One preset file.
    struct eSinglePreset {
        std::string path;      // folder, "/" and file name with extension
        std::string name;      // file name without folder and extension
        std::string category;  // the category folder's name; empty for a preset in the folder itself
        bool hasCategory = false;
    };

    // The messages of the failure alerts.
    static constexpr const char* kUnableToOpen = "Unable to open file";
    static constexpr const char* kInvalidPreset = "Invalid preset file";
    // Category names longer than this are not listed.
    static constexpr size_t kMaxNameBytes = 255;

    CPresetInterface() = default;
    CPresetInterface(const CPresetInterface&) = delete;
    CPresetInterface& operator=(const CPresetInterface&) = delete;

    // The base folder of the maker's plug-in data, "<local Audio Plug-Ins>/Brasque"; created when
    // missing.
    static std::string libraryPath();

    void setEffect(Sulvex::CSulvex* effect) { m_effect = effect; }
    Sulvex::CSulvex* getEffect() const { return m_effect; }

    // Folder = libraryPath() + "/" + relative (backslashes to "/", ending in "/"); then refresh().
    // Where the base folder cannot be had, there is no folder (empty): nothing is listed, and
    // saves by name fail.
    void setPresetFolder(const char* relative);
    const std::string& getPresetFolder() const { return m_folder; }

    // Creates the folder chain when missing and rebuilds the list; the current preset is looked up
    // again by its path (-1 when its file is gone).
    void refresh();
    void cleanUp();

    int getNumPresets() const { return static_cast<int>(m_presets.size()); }
    const eSinglePreset* getPreset(int index) const;
    const char* getPresetName(long index) const;
    const char* getPresetFileExt() const;
    int getCurrentPreset() const { return m_current; }

    // Appends a record when the file name is a preset file ("x.fxp"); true when appended.
    bool addPreset(const char* folder, const char* fileName, bool inCategory);
    static void setPresetsData(eSinglePreset* record, const char* folder, const char* fileName, bool inCategory);

    // Makes the file current (after a rescan) when it is listed; null: no current preset.
    void setIndexToFile(const char* nameOrPath, bool inFolder);
    // True when the target may be written: no file there, or the user answered yes. A name that
    // may not be saved is not asked about (the save refuses it).
    bool doAskForOverwrite(const char* nameOrPath, bool inFolder);
    // Writes the effect's state as a preset file. With inFolder the argument is a preset name, else
    // a full path. False (after the alert) when the name is refused or the file cannot be written.
    bool savePreset(const char* nameOrPath, bool inFolder);
    // Loads the preset into the effect and makes it current. An index outside the list does
    // nothing; a file that cannot be read or is no preset of this effect is reported and changes
    // nothing.
    bool loadPreset(int index);
    // Writes the effect's state under a new name beside the current preset's file (after the
    // overwrite question when that name exists) and makes the new file current; the old one stays.
    bool renameCurrentPreset(const char* newName);
    // Deletes the preset file after the question, then loads the preset before it in the new list,
    // which becomes current when it loads; when it does not (reported), no preset is current.
    bool deletePreset(int index);

    // The target path of a name or path; false for a name that would leave the preset folder or
    // that no category of it holds.
    bool targetFor(const char* nameOrPath, bool inFolder, std::string& target) const;
    // The path of `name` (".fxp" added) inside `folder`, when the name is safe there.
    bool targetInFolder(const std::string& folder, const std::string& name, std::string& target) const;

private:
    void scanCategory(const std::string& name);
    bool readPreset(const std::string& path, bool report);
    void resolveCurrent();

    Sulvex::CSulvex* m_effect = nullptr;
    std::string m_folder;
    std::vector<eSinglePreset> m_presets;
    int m_current = -1;
    std::string m_currentPath;  // the current preset's file; empty for none
};
