// The preset control of the Sulvex editor: three arrow buttons beside the preset-name field
// (previous, next, menu). The menu offers "Save Preset", "Save Preset as..", "Delete Preset",
// "Rename Preset", "Go to Presetfolder" and "Restore Factory Presets", one sub-menu per preset
// category and the presets lying directly in the preset folder. Choices go to the preset folder
// object; the control keeps the effect's preset name in step with the chosen or saved file and
// watches that name: an edit of the name detaches the effect from its file, and a pending rename
// completes through it. Main thread only.
#pragma once

#include "sulvex/gui/toolkit/CControl.h"
#include "sulvex/gui/toolkit/CFileSelector.h"
#include "sulvex/gui/toolkit/TenroObjectInfo.h"
#include "sulvex/gui/toolkit/Tenro_ContextMenu.h"

#include "sulvex/framework/ParameterProperty.h"

#include <memory>
#include <string>
#include <vector>

namespace Sulvex {
class CSulvex;
}
namespace Tenro {
class CBitmap;
class CFrame;
}
class CPresetInterface;

class CPresetBrowser : public Tenro::CControl {
public:
    class CInfo : public Tenro::Tenro_ObjectConstructorInfoBase {
    public:
        void createObject() override;

        Sulvex::CSulvex* effect = nullptr;
        CPresetInterface* presets = nullptr;
        Arbel::ParameterProperty* nameProperty = nullptr;
        Tenro::CBitmap* leftImage = nullptr;
        Tenro::CBitmap* rightImage = nullptr;
        Tenro::CBitmap* downImage = nullptr;
        double arrowX = 0.0;
        double arrowY = 0.0;
        Tenro::CControl* nameField = nullptr;
    };

    // One sub-menu per category.
    struct CSubContext {
        static constexpr int kMaxEntries = 255;
        CSubContext() = default;
        CSubContext(const CSubContext&) = delete;
        CSubContext& operator=(const CSubContext&) = delete;
        ~CSubContext();

        Tenro::Tenro_ContextMenu* menu = nullptr;
        std::string name;
        int count = 0;
        Arbel::ParameterProperty property;
        bool holdsCurrent = false;
        int entries[kMaxEntries];
    };

    static constexpr int kMaxTopChoices = 255;
    // The fixed entries of the top menu and the choices they stand for.
    enum { kSave = 0, kSaveAs, kDelete, kRename, kGoToFolder, kRestoreFactory, kFirstListChoice };
    static constexpr const char* kRestoreQuestion =
        "Restoring Factory Presets will overwrite all Presets with the same name.\nContinue?";

    explicit CPresetBrowser(CInfo* info);
    ~CPresetBrowser() override;
    CPresetBrowser(const CPresetBrowser&) = delete;
    CPresetBrowser& operator=(const CPresetBrowser&) = delete;

    void draw(Tenro::CDrawContext* context) override;
    long onMouseDown(Tenro::CPoint& where, const long& buttons) override;
    long onMouseUp(Tenro::CPoint& where, const long& buttons) override;
    long onMouseMoved(Tenro::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* s) const override;
    // Clones are not made of this control.
    Tenro::CView* newCopy() const override { return nullptr; }
    const char* getClassName() const override { return "CPresetBrowser"; }
    void parameterChanged(Arbel::ParameterProperty* property) override;

    // Builds the menu from a fresh scan and pops it up; returns after the choice is handled.
    void prepareContext(Tenro::CPoint& where);
    CSubContext* getSubContext(const char* name);
    void addEntryToSubContext(CSubContext* record, const char* name, int index, bool isCurrent);
    void handleContextClick(int choice, const char* category);
    void doSavePreset(const char* nameOrPath, bool inFolder);
    void doSavePresetAs();
    void doRenamePreset();
    // Writes every preset file of a factory blob into the preset folder + subFolder.
    void storePresetsToDisk(const char* blob, unsigned long size, const char* subFolder);
    // Category presets in list order, then the presets without a category.
    std::vector<int> preparePresetOrder() const;

    // For tests and the editor.
    Tenro::Tenro_ContextMenu* getTopMenu() const { return m_topMenu; }
    const Tenro::CRect& getArrowRect(int i) const { return m_arrowRect[i]; }
    int getTopChoice(int choice) const;
    bool isRenamePending() const { return m_renamePending; }

private:
    void loadAndName(int index);
    // A rename that wrote nothing: the effect takes the current preset's name again.
    void restoreCurrentName();
    void stepPreset(int direction);
    void clearSubContexts();

    Sulvex::CSulvex* m_effect;
    CPresetInterface* m_presets;
    Arbel::ParameterProperty* m_nameProperty;
    Tenro::CControl* m_nameField;
    Tenro::CBitmap* m_images[3];
    Tenro::CRect m_arrowRect[3];
    bool m_pressed[3] = {false, false, false};
    Tenro::Tenro_ContextMenu* m_topMenu = nullptr;
    Arbel::ParameterProperty m_choiceProperty;
    Tenro::Tenro_ContextMenu::TenroContextInfo m_placement;
    std::vector<std::unique_ptr<CSubContext>> m_subContexts;
    int m_choiceCount = 0;
    int m_topPresetCount = 0;
    int m_topChoices[kMaxTopChoices];
    std::unique_ptr<Tenro::CFileSelector> m_fileSelector;
    Tenro::TenrosaFileSelect m_fileRequest;
    Tenro::CPoint m_clickPoint;
    bool m_renamePending = false;
    bool m_busy = true;
};

// Makes the sub-menu record of a category: its property ('SCTX', 0..255, long name = category)
// and its menu in the frame.
std::unique_ptr<CPresetBrowser::CSubContext> createNewContext(const char* name, Tenro::CFrame* frame,
                                                              Tenro::Tenro_ContextMenu::TenroContextInfo placement);
