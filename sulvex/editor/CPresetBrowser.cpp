/*
 * Turns clicks on three arrow images into preset loads, saves, renames and deletes, all carried
 * out by the preset folder object. A click either steps through the ordered list or rebuilds the
 * menus and pops them up. The chosen entry comes back as a property change, which parameterChanged
 * passes to handleContextClick as a choice number. That number means a fixed command, a preset
 * lying in the folder itself, or a position inside one category's sub-menu. m_busy marks the
 * control's own changes to the effect's name, so that the name listener does not take them for a
 * user's edit and detach the effect from its file.
 */
#include "sulvex/editor/CPresetBrowser.h"
#include "sulvex/editor/PresetFileType.h"

#include "sulvex/editor/CPresetInterface.h"
#include "sulvex/effect/CSulvex.h"
#include "sulvex/framework/CFileFormat.h"
#include "sulvex/framework/OSUtilities.h"
#include "sulvex/framework/ResourceStore.h"
#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFrame.h"
#include "sulvex/gui/toolkit/Tenro_TextEdit.h"

#include "kWyxEditionPresets.h"
#include "kWyxPresets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kContextCode = 0x434E5458;     // 'CNTX'
constexpr int kSubContextCode = 0x53435458;  // 'SCTX'
constexpr long kLeftButton = Tenro::kLButton;
constexpr long kRightButton = Tenro::kRButton;
constexpr long kCommandKey = Tenro::kControl;

// Paths are joined and split here on '/', so "a\b" becomes "a/b" before use.
std::string slashes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Numbers shown to the user start at 1, as in "1 - Bass". A null name leaves the part after the
// dash empty, and text longer than kEntrySize - 1 characters is cut.
std::string entryText(int number, const char* name)
{
    char text[Tenro::COptionMenu::kEntrySize];
    std::snprintf(text, sizeof text, "%i - %s", number, name ? name : "");
    return text;
}

// A factory entry name that may be written into the folder: "x.fxp", one component, not hidden.
bool plainPresetFileName(const char* name)
{
    if (!name || !name[0] || name[0] == '.')
        return false;
    // The length test must come before the suffix test: with fewer than 4 characters, name + n - 4
    // would point before the string. Five is the shortest pass, one character plus ".fxp", as in
    // "a.fxp".
    const size_t n = std::strlen(name);
    if (n < 5 || n > 255 || std::strcmp(name + n - 4, ".fxp") != 0)
        return false;
    // Separators would let a name leave its folder. The cast keeps bytes of 0x80 and above, which
    // are negative where char is signed, from being rejected as control characters.
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    return true;
}

} // namespace

void CPresetBrowser::CInfo::createObject()
{
    createdView = new CPresetBrowser(this);
}

// The record holds its own reference to the menu and gives it back here, so clearing m_subContexts
// also lets go of the sub-menus.
CPresetBrowser::CSubContext::~CSubContext()
{
    if (menu)
        menu->forget();
}

std::unique_ptr<CPresetBrowser::CSubContext> createNewContext(const char* name, Tenro::CFrame* frame,
                                                              Tenro::Tenro_ContextMenu::TenroContextInfo placement)
{
    auto record = std::make_unique<CPresetBrowser::CSubContext>();
    record->name = name ? std::string(name).substr(0, 511) : std::string();
    std::fill(std::begin(record->entries), std::end(record->entries), -1);
    record->property.setTag(kSubContextCode);
    record->property.setMin(0.0f);
    record->property.setMax(255.0f);
    record->property.setParamLongName(record->name.c_str());
    // placement is a by-value copy, so pointing it at this record's property leaves the caller's
    // m_placement on the top menu's property. Choices from a sub-menu therefore arrive through a
    // different property than those of the top menu.
    placement.property = &record->property;
    record->menu = new Tenro::Tenro_ContextMenu(&placement);
    record->menu->setFrame(frame);
    return record;
}

CPresetBrowser::CPresetBrowser(CInfo* info)
    : CControl(info->size, nullptr, 0, nullptr),
      m_effect(info->effect),
      m_presets(info->presets),
      m_nameProperty(info->nameProperty),
      m_nameField(info->nameField),
      m_images{info->leftImage, info->rightImage, info->downImage}
{
    // Stays set until the end of construction, so a name change reported meanwhile does not reach
    // setIndexToFile(nullptr) in parameterChanged.
    m_busy = true;
    m_parentFrame = nullptr;
    std::fill(std::begin(m_topChoices), std::end(m_topChoices), -1);
    std::memset(&m_fileRequest, 0, sizeof m_fileRequest);

    m_choiceProperty.AddListener(this, false);
    m_choiceProperty.setMin(0.0f);
    m_choiceProperty.setMax(2550.0f);
    m_choiceProperty.setID("BROWSERCTC");
    m_choiceProperty.setTag(kContextCode);
    if (m_nameProperty) {
        m_nameProperty->AddListener(this, true);
        add(m_nameProperty);
    }
    m_placement.size = info->size;
    m_placement.property = &m_choiceProperty;
    m_topMenu = new Tenro::Tenro_ContextMenu(&m_placement);
    m_topMenu->setFrame(info->frame);
    // The file selector needs a system window. Without a frame it stays null and doSavePresetAs
    // returns at once.
    if (info->frame)
        m_fileSelector = std::make_unique<Tenro::CFileSelector>(info->frame->getSystemWindow());

    // Each image holds two states stacked vertically, so an arrow is half the image's height, and
    // the left image sets the size for all three. With a 20 x 30 image at x = 100, the left arrow
    // spans 100 to 120, the right one 121 to 141 and the down arrow 140 to 160, each 15 high.
    if (m_images[0] && m_images[1]) {
        const double w = m_images[0]->getWidth(), h = std::floor(m_images[0]->getHeight() / 2);
        const double x = info->size.left + info->arrowX, y = info->size.top + info->arrowY;
        m_arrowRect[0] = Tenro::CRect(x, y, x + w, y + h);
        m_arrowRect[1] = m_arrowRect[0];
        m_arrowRect[1].offset(std::floor(w) + 1, 0);
        if (m_images[2]) {
            m_arrowRect[2] = m_arrowRect[1];
            m_arrowRect[2].offset(w - 1, 0);
        }
    }
    // One reference is taken per image and returned in the destructor; the two loops must stay
    // matched.
    for (Tenro::CBitmap* image : m_images)
        if (image)
            image->remember();
    m_busy = false;
    setDirty(true);
}

CPresetBrowser::~CPresetBrowser()
{
    // The name property belongs to the caller, so it must drop its pointer to this control before
    // the control goes away.
    if (m_nameProperty)
        m_nameProperty->ForgetListener(this);
    m_choiceProperty.ForgetListener(this);
    clearSubContexts();
    if (m_topMenu)
        m_topMenu->forget();
    for (Tenro::CBitmap* image : m_images)
        if (image)
            image->forget();
}

void CPresetBrowser::clearSubContexts()
{
    // Listeners are removed while the properties still exist, since clear() destroys them with
    // their records. Every CSubContext pointer handed out earlier is invalid afterwards.
    for (auto& record : m_subContexts)
        record->property.ForgetListener(this);
    m_subContexts.clear();
}

// Gives -1 for numbers out of range and for those of fixed commands and sub-menus, because only
// presets lying directly in the folder are entered in m_topChoices.
int CPresetBrowser::getTopChoice(int choice) const
{
    return choice >= 0 && choice < kMaxTopChoices ? m_topChoices[choice] : -1;
}

void CPresetBrowser::draw(Tenro::CDrawContext* context)
{
    for (int i = 0; i < 3; ++i) {
        if (!m_images[i])
            continue;
        Tenro::CRect r = m_arrowRect[i];
        // The upper half of the image is the idle state and the lower half the pressed one, so a
        // pressed arrow reads from one arrow height further down.
        const Tenro::CPoint source(0, m_pressed[i] ? r.height() : 0);
        m_images[i]->drawTransparent(context, r, source);
    }
    setDirty(false);
}

std::vector<int> CPresetBrowser::preparePresetOrder() const
{
    std::vector<int> order;
    if (!m_presets)
        return order;
    // Pass 0 takes the presets with a category and pass 1 those without, each in list order.
    // Categories 'yes, no, yes' for presets 0, 1, 2 give the order 0, 2, 1.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < m_presets->getNumPresets(); ++i)
            if (m_presets->getPreset(i)->hasCategory == (pass == 0))
                order.push_back(i);
    return order;
}

void CPresetBrowser::loadAndName(int index)
{
    if (!m_presets)
        return;
    const bool loaded = m_presets->loadPreset(index);
    // The effect takes the name of the loaded record while m_busy is set; without the flag, this
    // change would count as an edit and detach the file just loaded.
    m_busy = true;
    const CPresetInterface::eSinglePreset* record = m_presets->getPreset(index);
    if (loaded && record && m_effect)
        m_effect->setPresetName(record->name.c_str());
    m_busy = false;
    setDirty(true);
}

void CPresetBrowser::restoreCurrentName()
{
    // The typed name was refused or not written: the old file stays current, so the effect (and
    // with it the name field and the state a host saves) goes back to that file's name.
    const CPresetInterface::eSinglePreset* current =
        m_presets ? m_presets->getPreset(m_presets->getCurrentPreset()) : nullptr;
    if (!current || !m_effect)
        return;
    // A copy of the name is passed on, so the text does not depend on the list's record while
    // listeners of the name run.
    const std::string name = current->name;
    m_busy = true;
    m_effect->setPresetName(name.c_str());
    m_busy = false;
    setDirty(true);
}

void CPresetBrowser::stepPreset(int direction)
{
    m_pressed[direction < 0 ? 0 : 1] = true;
    if (!m_presets)
        return;
    // The list is refreshed before the order is built, so the positions and the current index
    // belong to the same state of the folder.
    m_presets->refresh();
    const std::vector<int> order = preparePresetOrder();
    const int n = static_cast<int>(order.size());
    // Stays -1 when the current preset is not in the list, for instance when there is none.
    int position = -1;
    for (int i = 0; i < n; ++i)
        if (order[size_t(i)] == m_presets->getCurrentPreset())
            position = i;
    int target = -1;
    // Stepping wraps at both ends: with three presets, left from position 0 goes to 2 and right
    // from 2 goes to 0. With no current position, left takes the last and right the first. An
    // empty list leaves target at -1.
    if (n > 0) {
        if (direction < 0)
            target = order[size_t(position <= 0 ? n - 1 : position - 1)];
        else
            target = order[size_t(position < 0 || position + 1 >= n ? 0 : position + 1)];
    }
    loadAndName(target);
}

long CPresetBrowser::onMouseDown(Tenro::CPoint& where, const long& buttons)
{
    long b = buttons;
    // Control with the left button counts as a right click and opens the menu. The left bit stays
    // set, so over the left or right arrow, which are tested first, such a click still steps.
    if ((b & kCommandKey) && (b & kLeftButton))
        b |= kRightButton;
    const bool left = (b & kLeftButton) != 0;
    if (left && m_images[0] && m_arrowRect[0].pointInside(where)) {
        stepPreset(-1);
        return Tenro::kMouseEventHandled;
    }
    if (left && m_images[1] && m_arrowRect[1].pointInside(where)) {
        stepPreset(+1);
        return Tenro::kMouseEventHandled;
    }
    const bool onDown = left && m_images[2] && m_arrowRect[2].pointInside(where);
    if (!(b & kRightButton) && !onDown)
        return Tenro::kMouseEventNotHandled;
    // The down arrow is pressed only while prepareContext runs. The flag is cleared right after
    // it, because the returned value asks for no mouse-up event; the other two arrows are released
    // in onMouseUp.
    if (onDown)
        m_pressed[2] = true;
    m_clickPoint = where;
    prepareContext(where);
    m_pressed[2] = false;
    setDirty(true);
    return Tenro::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

long CPresetBrowser::onMouseUp(Tenro::CPoint&, const long&)
{
    m_pressed[0] = m_pressed[1] = m_pressed[2] = false;
    setDirty(true);
    return Tenro::kMouseEventHandled;
}

long CPresetBrowser::onMouseMoved(Tenro::CPoint&, const long&)
{
    return Tenro::kMouseEventNotHandled;
}

// Finds the category's record or makes it on first use. The vector holds owning pointers, so a
// returned record stays put when more categories are added, until clearSubContexts.
CPresetBrowser::CSubContext* CPresetBrowser::getSubContext(const char* name)
{
    for (auto& record : m_subContexts)
        if (record->name == name)
            return record.get();
    m_subContexts.push_back(createNewContext(name, m_topMenu ? m_topMenu->getFrame() : nullptr, m_placement));
    CSubContext* record = m_subContexts.back().get();
    record->property.AddListener(this, false);
    return record;
}

void CPresetBrowser::addEntryToSubContext(CSubContext* record, const char* name, int index, bool isCurrent)
{
    if (!record || !name || record->count >= CSubContext::kMaxEntries)
        return;
    // The position in the menu is the index into entries, which holds the preset's index in the
    // folder list. The third entry is shown as "3 - name", reports choice 2 and loads entries[2].
    // Presets beyond kMaxEntries are left out of the menu.
    record->entries[record->count] = index;
    record->menu->addEntry(entryText(record->count + 1, name).c_str());
    if (isCurrent) {
        record->menu->setStyle(Tenro::COptionMenu::kCheckStyle);
        record->menu->checkEntryAlone(record->count);
        record->menu->setValue(float(record->count));
        record->holdsCurrent = true;
    }
    ++record->count;
}

// Expects m_clickPoint to be set already, since the popup position is taken from it and not from
// the argument.
void CPresetBrowser::prepareContext(Tenro::CPoint&)
{
    // The top menu drops its entries before clearSubContexts releases the sub-menus those entries
    // refer to.
    m_topMenu->removeAllEntry();
    if (!m_presets)
        return;
    m_presets->refresh();
    clearSubContexts();
    std::fill(std::begin(m_topChoices), std::end(m_topChoices), -1);

    // m_size is relative to the parent view, so the parent's offset is added to place the menu.
    Tenro::CRect place = m_size;
    if (m_parentView)
        place.offset(m_parentView->getViewSize().left, m_parentView->getViewSize().top);
    m_topMenu->setViewSize(place);
    m_topMenu->setNbItemsPerColumn(32);

    const int current = m_presets->getCurrentPreset();
    const bool hasCurrent = current >= 0;
    m_choiceCount = 0;
    // Nine entries are added, three of them separators, and the other six must follow the order of
    // the kSave to kRestoreFactory choices. Delete and Rename change only their text when no
    // preset is current; leaving them out would shift the numbers after them.
    for (const char* entry : {"Save Preset", "Save Preset as..", "-", hasCurrent ? "Delete Preset" : "-GDelete Preset",
                              hasCurrent ? "Rename Preset" : "-GRename Preset", "-", "Go to Presetfolder",
                              "Restore Factory Presets", "-"})
        m_topMenu->addEntry(entry);
    m_choiceCount += kFirstListChoice;

    // Sub-menus are filled before they are hung into the top menu, and they appear in the order in
    // which their categories first occur in the list.
    for (int i = 0; i < m_presets->getNumPresets(); ++i) {
        const CPresetInterface::eSinglePreset* p = m_presets->getPreset(i);
        if (p->hasCategory)
            addEntryToSubContext(getSubContext(p->category.c_str()), p->name.c_str(), i, i == current);
    }
    m_topMenu->setStyle(0);
    int k = 0;
    for (auto& record : m_subContexts) {
        if (m_choiceCount + k >= kMaxTopChoices)
            break;
        m_topMenu->addEntry(record->menu, record->name.c_str());
        if (record->holdsCurrent) {
            m_topMenu->setStyle(Tenro::COptionMenu::kCheckStyle);
            // Choice numbers skip the three separators while entry positions count them, hence the
            // + 3. With two categories, the sub-menus are choices 6 and 7 at entries 9 and 10, and
            // the first preset without a category is choice 8 at entry 11.
            m_topMenu->checkEntryAlone(m_choiceCount + k + 3);
            m_topMenu->setValue(float(m_choiceCount + k + 3));
        }
        ++k;
    }
    m_choiceCount += k;
    m_topPresetCount = 0;
    for (int i = 0; i < m_presets->getNumPresets() && m_choiceCount < kMaxTopChoices; ++i) {
        const CPresetInterface::eSinglePreset* p = m_presets->getPreset(i);
        if (p->hasCategory)
            continue;
        m_topMenu->addEntry(entryText(m_topPresetCount + 1, p->name.c_str()).c_str());
        if (i == current) {
            m_topMenu->setStyle(Tenro::COptionMenu::kCheckStyle);
            m_topMenu->checkEntryAlone(m_choiceCount + 3);
            m_topMenu->setValue(float(m_choiceCount + 3));
        }
        ++m_topPresetCount;
        // Only these presets are recorded; the slots of the sub-menus keep their -1, so
        // handleContextClick ignores such a number.
        m_topChoices[m_choiceCount] = i;
        ++m_choiceCount;
    }
    Tenro::CPoint point = m_clickPoint;
    m_topMenu->onMouseDown(point, kRightButton);
}

void CPresetBrowser::parameterChanged(Arbel::ParameterProperty* property)
{
    setDirty(true);
    if (!property)
        return;
    if (property == m_nameProperty) {
        if (m_renamePending) {
            // Cleared before the rename starts, so a further name change that arrives during it
            // cannot start the rename a second time.
            m_renamePending = false;
            // Only the name field's own commit completes the rename; any other change of the
            // name (a state restore, a load) cancels it.
            auto* field = dynamic_cast<Tenro::Tenro_TextEdit*>(m_nameField);
            if (field && field->isCommitting()) {
                const std::string text = field->getText();
                if (m_presets && !m_presets->renameCurrentPreset(text.c_str()))
                    restoreCurrentName();
                return;
            }
        }
        // A name edited outside a rename no longer matches the file, so no file stays current. The
        // control's own changes, made under m_busy, are exempt.
        if (!m_busy && m_presets)
            m_presets->setIndexToFile(nullptr, false);
        return;
    }
    if (property == &m_choiceProperty) {
        // Adding 0.1 before rounding down absorbs a small float error: 6.9999 gives 7, and 7 stays
        // 7. A value of -1 becomes -0.9 and rounds down to -1, which is then rejected as no
        // choice.
        handleContextClick(int(std::floor(property->getValue() + 0.1f)), nullptr);
        return;
    }
    // Sub-menu properties are recognised by their shared tag, and the long name tells which
    // category the choice belongs to.
    if (property->getTag() == kSubContextCode)
        handleContextClick(int(std::floor(property->getValue() + 0.1f)), property->getParamLongName());
}

// A non-null category makes choice a position in that sub-menu; null makes it a number of the top
// menu. A category without a record is ignored.
void CPresetBrowser::handleContextClick(int choice, const char* category)
{
    if (choice < 0)
        return;
    if (category) {
        for (auto& record : m_subContexts)
            if (record->name == category) {
                if (choice < record->count)
                    loadAndName(record->entries[choice]);
                if (m_parentFrame)
                    m_parentFrame->invalid();
                return;
            }
        return;
    }
    if (!m_presets)
        return;
    if (choice >= kFirstListChoice) {
        const int index = getTopChoice(choice);
        if (index < 0)
            return;
        loadAndName(index);
        if (m_parentFrame)
            m_parentFrame->invalid();
        return;
    }
    switch (choice) {
    case kSave: {
        const char* name = m_nameProperty ? static_cast<const char*>(m_nameProperty->getUserData()) : nullptr;
        doSavePreset(name ? name : "Error", true);
        break;
    }
    case kSaveAs:
        doSavePresetAs();
        break;
    case kDelete:
        m_presets->deletePreset(m_presets->getCurrentPreset());
        break;
    case kRename:
        doRenamePreset();
        break;
    case kGoToFolder: {
        const std::string command = "open " + slashes(m_presets->getPresetFolder());
        Arbel::runProcess(command.c_str());
        break;
    }
    case kRestoreFactory:
        // Nothing is written unless the user agrees. The second set goes to a subfolder whose
        // trailing slash is required, because storePresetsToDisk appends file names directly.
        if (Arbel::showMessageBox_YES_NO("Warning!", "%s", kRestoreQuestion)) {
            storePresetsToDisk(kWyxPresets, static_cast<unsigned long>(kWyxPresets_size), "");
            storePresetsToDisk(kWyxEditionPresets, static_cast<unsigned long>(kWyxEditionPresets_size),
                               "Wyx Edition/");
        }
        break;
    default:
        break;
    }
}

void CPresetBrowser::doSavePreset(const char* nameOrPath, bool inFolder)
{
    if (!m_presets || !nameOrPath)
        return;
    const std::string argument = nameOrPath;
    const std::string base = Arbel::getFileName(argument.c_str());
    std::string target = argument;
    // With flag set, target is a bare name inside the preset folder; without it, target is a full
    // path. Both must change together, and every later call here gets the same pair.
    bool flag = inFolder;
    const CPresetInterface::eSinglePreset* current = m_presets->getPreset(m_presets->getCurrentPreset());
    // "Save Preset" with the current preset's own name overwrites that preset's file.
    if (inFolder && current && base == current->name) {
        target = current->path;
        flag = false;
    }
    std::string checked;
    // The target is checked before the overwrite question and before the effect is touched, so a
    // refusal at either step leaves name and current file as they were.
    if (!m_presets->targetFor(target.c_str(), flag, checked)) {
        Arbel::showMessageBox_OK("Preset", "%s", CPresetInterface::kUnableToOpen);
        return;
    }
    if (!m_presets->doAskForOverwrite(target.c_str(), flag))
        return;
    // The file carries the new name, so the effect takes it before the save; a save that fails
    // gives the effect its old name and the folder its old current preset back.
    const std::string oldName = m_effect ? m_effect->getPresetName() : "";
    // Copied before the name changes: m_busy is not set for the new name, so parameterChanged may
    // detach the current file, and the old path is needed if the save fails.
    const std::string oldCurrent = current ? current->path : std::string();
    if (m_effect)
        m_effect->setPresetName(base.c_str());
    if (m_presets->savePreset(target.c_str(), flag)) {
        m_presets->setIndexToFile(target.c_str(), flag);
        return;
    }
    if (m_effect) {
        // Putting the old name back is muted, so that it does not count as an edit; the old file
        // is then made current again, or none if there was none.
        m_busy = true;
        m_effect->setPresetName(oldName.c_str());
        m_busy = false;
    }
    m_presets->setIndexToFile(oldCurrent.empty() ? nullptr : oldCurrent.c_str(), false);
    setDirty(true);
}

void CPresetBrowser::doSavePresetAs()
{
    if (!m_fileSelector || !m_presets)
        return;
    std::memset(&m_fileRequest, 0, sizeof m_fileRequest);
    m_fileRequest.command = Tenro::TenrosaFileSelect::kSave;
    m_fileRequest.nbFileTypes = 1;
    m_fileRequest.fileTypes = &PresetType;
    std::snprintf(m_fileRequest.title, sizeof m_fileRequest.title, "Save Preset as...");
    std::string initial = slashes(m_presets->getPresetFolder());
    // The request points into the local string, which must outlive run(). The pointer is cleared
    // afterwards so that the member does not keep an address that is about to die.
    m_fileRequest.initialPath = &initial[0];
    m_fileRequest.pathMode = 1;
    const long chosen = m_fileSelector->run(&m_fileRequest);
    m_fileRequest.initialPath = nullptr;
    if (chosen >= 1 && m_fileRequest.returnPath) {
        // The result is copied before the buffer is freed below. If it holds no '/', rfind gives
        // npos, and npos + 1 is 0, so the whole string is taken as the file name.
        std::string path = slashes(m_fileRequest.returnPath);
        // The extension is added unless the file name already ends with it.
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".fxp") != 0)
            path += ".fxp";
        doSavePreset(path.c_str(), false);
    }
    // The returned path is the caller's to free once it is used.
    delete[] m_fileRequest.returnPath;
    // The request is a member and survives the call, so the freed pointer is cleared and cannot be
    // used or freed again.
    m_fileRequest.returnPath = nullptr;
    m_fileRequest.returnPathSize = 0;
    m_fileRequest.selectorAllocated = 0;
}

void CPresetBrowser::doRenamePreset()
{
    if (!m_nameField)
        return;
    const Tenro::CRect& r = m_nameField->getViewSize();
    Tenro::CPoint where(r.left + 2, r.top + 2);
    // Set before the click, so a commit that happens during it already counts as the rename. The
    // work is finished in parameterChanged, when the field commits its text.
    m_renamePending = true;
    // A simulated double click two units inside the field's corner takes the place of the user's
    // own, to start editing the name.
    m_nameField->onMouseDown(where, Tenro::kLButton | Tenro::kDoubleClick);
}

void CPresetBrowser::storePresetsToDisk(const char* blob, unsigned long size, const char* subFolder)
{
    // Without a preset folder there is nowhere to write.
    if (!m_presets || !blob || m_presets->getPresetFolder().empty())
        return;
    // Selects the blob that the following resource calls read from, so no other blob may be
    // selected before FreeResources at the end.
    Arbel::Resource::SetResourcePtr(blob, long(size));
    const int count = Arbel::Resource::GetNumberOfResources();
    // Names are appended without a separator, so the preset folder and a non-empty subFolder must
    // each end with one.
    const std::string folder = slashes(m_presets->getPresetFolder() + (subFolder ? subFolder : ""));
    Arbel::mkDir_(folder.c_str());
    for (int i = 0; i < count; ++i) {
        const char* name = Arbel::Resource::GetResourceName(i);
        unsigned long length = 0;
        char* data = Arbel::Resource::GetResource(i, length);
        // Entries without data or with a name that is not a plain preset file name are skipped,
        // and the rest are still written.
        if (!plainPresetFileName(name) || !data)
            continue;
        const std::string path = folder + name;
        Arbel::kFileFormatNone->saveToFile(path.c_str(), data, long(length));
    }
    Arbel::Resource::FreeResources();
}

bool CPresetBrowser::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CPresetBrowser") == 0 || CControl::isTypeOf(s);
}
