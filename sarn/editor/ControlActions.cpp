// The editor's listener: every control's tag and value become a plug-in call or an editor action;
// the preset menu, the destination sub-menus, the learn menu and the file menus.
#include "sarn/editor/SarnEditorActions.h"

#include "sarn/editor/MenuButtons.h"
#include "sarn/engine/FactoryData.h"
#include "sarn/plugin/VstSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace sarnparam;

namespace {

constexpr int kPresetMenuRow = 331;
constexpr int kCommentRow = 344;
// Also the number of slots in menuProgramMap() that the preset menu uses, so each index into that
// map is checked against it.
constexpr int kMenuEntries = 128;
// First destination-table row of each destination sub-menu (tags 1000..1007).
constexpr int kSubMenuFirstRow[8] = {1, 17, 24, 30, 45, 48, 63, 87};

// The added 0.0001 lifts a value that rounding left just below a whole number: 2.99995 gives 3,
// not 2. NaN and infinity give -1, which range checks refuse and clamps turn into 0.
int truncIndex(float v) { return std::isfinite(v) ? static_cast<int>(v + 0.0001f) : -1; }

// The stored id of row trunc(v + 0.0001) of a table, or false when the row is outside it.
bool tableId(const VocabRow* table, int rows, float v, float& id)
{
    const int r = truncIndex(v);
    if (r < 0 || r >= rows)
        return false;
    id = static_cast<float>(table[r].id);
    return true;
}

// A name that fills its whole field has no terminating zero, so the length is bounded by the
// field.
std::string recordName(const preset& p) { return std::string(p.name, strnlen(p.name, sizeof p.name)); }

} // namespace

// The reverse of tableId: finds the menu row that holds a stored id. The first matching row wins,
// and -1 means that the id is unknown or the value is not finite.
int vocabularyRow(const VocabRow* table, int rows, float stored)
{
    if (!std::isfinite(stored))
        return -1;
    const int id = static_cast<int>(stored + 1e-6f);
    for (int r = 0; r < rows; ++r)
        if (table[r].id == id)
            return r;
    return -1;
}

SarnEditorActions::SarnEditorActions(VstSynth* plugin) : m_plugin(plugin)
{
    for (int k = 0; k < kNumKeys; ++k) {
        m_held[k].store(false);
        m_redraw[k].store(true);
    }
}

SarnEditorActions::~SarnEditorActions() { releaseLearnMenu(); }

float SarnEditorActions::patchParam(int i) const { return m_plugin ? m_plugin->getParameter(i) : 0.0f; }

void SarnEditorActions::redrawFrame()
{
    if (CFrame* f = editorFrame())
        f->redraw();
}

void SarnEditorActions::updateDisplay()
{
    if (m_plugin)
        m_plugin->updateDisplay();
}

// ---- the listener ----

void SarnEditorActions::valueChanged(CControl* c)
{
    // waveRocker, filterRocker, arpPresetChosen and learnMenuChosen use m_plugin without a test of
    // their own and rely on this one.
    if (!c || !m_plugin)
        return;
    VstSynth& p = *m_plugin;
    const long t = c->getTag();
    const float v = c->getValue();
    const long e = truncIndex(v);
    float id = 0.0f;

    // The first match wins, so the tags backed by a table are tested ahead of the plain ranges
    // 127..328 and 0..126, which would store the menu row itself instead of the id found in that
    // row. A row outside its table leaves the parameter as it was.
    if (t >= kModDst && t < kModDst + 24) {
        if (tableId(alldest, 95, v, id))
            p.setParameterNonAutomated(t, id);
    } else if (t >= kModSrc && t < kModSrc + 24) {
        if (tableId(allsource, 26, v, id))
            p.setParameterNonAutomated(t, id);
    } else if (t >= kModVoc && t < kModVoc + 24) {
        if (tableId(voicecombos, 27, v, id))
            p.setParameterNonAutomated(t, id);
    } else if (t >= 127 && t <= 328) {
        p.setParameterNonAutomated(t, v);
    } else if (t == kArpOn) {
        p.setParameterNonAutomated(kArpOn, v);
        p.requestAllNotesOff();
    } else if (t == kArpMode) {
        // Notes are released even when the chosen row turns out to be outside the table.
        p.requestAllNotesOff();
        if (tableId(arpmodes, 7, v, id))
            p.setParameterNonAutomated(kArpMode, id);
    } else if (t == kFilterType) {
        if (tableId(allfilters, 21, v, id))
            p.setParameterNonAutomated(kFilterType, id);
    } else if (t >= 0 && t <= 126) {
        p.setParameterAutomated(t, v);
    } else {
        switch (t) {
        case kPresetMenuRow:
            // A map slot of -1 has no program behind it, so choosing such a row does nothing.
            if (e >= 0 && e < kMenuEntries && p.menuProgramMap()[e] >= 0)
                p.setProgram(p.menuProgramMap()[e]);
            break;
        case 332:
            // Only the value 1 steps; the 0 of a button's release falls through.
            if (static_cast<int>(v) == 1)
                prevProgram();
            break;
        case 349:
            if (static_cast<int>(v) == 1)
                nextProgram();
            break;
        case 335:
        case 336:
            waveRocker(static_cast<int>(t), v);
            break;
        case 340:
            // The knob's 0..1 becomes a whole range of 0..64, so 0.5 gives 32. Both ranges are set
            // in one call, so the one that did not move is passed back unchanged.
            p.setBendRanges(static_cast<int32_t>(v * 64.0f), p.bendDownRange());
            break;
        case 341:
            p.setBendRanges(p.bendUpRange(), static_cast<int32_t>(v * 64.0f));
            break;
        case 342:
            filterRocker(v);
            break;
        case 343:
            // Four switch positions: 0, 1/3, 2/3 and 1 select views 0, 1, 2 and 3, with limits
            // just above each third to absorb rounding.
            changeTVView(v < 1e-5f ? 0 : (v < 0.34f ? 1 : (v < 0.67f ? 2 : 3)));
            break;
        case kCommentRow:
            if (c->isTypeOf("CTextEdit")) {
                char text[256] = {};
                static_cast<CTextEdit*>(c)->getText(text);
                preset& rec = p.engine().GetSoundBank()[p.getProgram()];
                std::memset(rec.comment, 0, sizeof rec.comment);
                std::memcpy(rec.comment, text, strnlen(text, sizeof text - 1));
            }
            break;
        case 345:
            changeFxKbView(v < 1e-5f ? 0 : 1);
            break;
        case kPitchWheel:
            p.setParameterAutomated(kPitchWheel, v);
            break;
        case 351:
            // Category 0 means no filter. The menu must be rebuilt after a change here or of the
            // bank, since its rows then stand for other programs.
            p.setCategoryFilter(std::clamp<long>(e, 0, 13));
            UpdateAllPresetNames();
            break;
        case 352:
            // Positions 0, 0.5 and 1 give banks 0, 1 and 2.
            p.setBankIndex(static_cast<int32_t>(2.0f * v + 0.001f));
            UpdateAllPresetNames();
            break;
        case 353:
            sortMM();
            break;
        case 354:
            arpPresetChosen(e);
            break;
        case 355:
            // Entries 0 and 1 become LoadFXB modes 2 and 3 here, and modes 0 and 1 for tag 356.
            if (e == 0 || e == 1)
                LoadFXB(static_cast<int>(e) + 2);
            break;
        case 356:
            if (e == 0 || e == 1)
                LoadFXB(static_cast<int>(e));
            break;
        case kLearnMenuTag:
            learnMenuChosen(e);
            break;
        default:
            // A sub-menu entry counts from its own first row: entry 3 of tag 1002 is row 24 + 3 =
            // 27 of the destination table. It applies to the destination tag remembered in
            // m_nLastDestTag.
            if (t >= 1000 && t <= 1007)
                SetDest(m_nLastDestTag, static_cast<int>(e) + kSubMenuFirstRow[t - 1000]);
            break;
        }
    }
}

void SarnEditorActions::waveRocker(int row, float v)
{
    // Only the press steps; the release (0) leaves the wave alone. The wave comes from the stored
    // parameter, which a press updates at once (the engine applies it at the next block).
    if (v == 0.0f)
        return;
    const int param = row == 335 ? kOsc1Wave : kOsc2Wave;
    const float stored = patchParam(param);
    // The wave is stored as its number over 128, so wave 5 is 0.0390625; the 0.001 keeps rounding
    // from turning it into 4. A negative press steps up and a positive one down, stopping at 69
    // and 0 without wrapping.
    int w = std::clamp(static_cast<int>(128.0f * (std::isfinite(stored) ? stored : 0.0f) + 0.001f), 0, 69);
    if (v < 0.0f && w != 69)
        ++w;
    else if (v > 0.0f && w != 0)
        --w;
    m_plugin->setParameterAutomated(param, static_cast<float>(w) * 0.0078125f);
}

// Steps through the rows of the filter table, not through ids, starting from the row the menu
// control holds. The row with id 111 is passed over in the direction of travel: if row 5 held it,
// a step up from row 4 would land on row 6. The ends do not wrap.
void SarnEditorActions::filterRocker(float v)
{
    CControl* menu = control(kFilterType);
    if (!menu || v == 0.0f)
        return;
    int i = std::clamp(truncIndex(menu->getValue()), 0, 20);
    if (v > 0.0f && i != 0) {
        --i;
        if (allfilters[i].id == 111 && i > 0)
            --i;
    } else if (v < 0.0f && i != 20) {
        ++i;
        if (allfilters[i].id == 111 && i < 20)
            ++i;
    }
    m_plugin->setParameterNonAutomated(kFilterType, static_cast<float>(allfilters[i].id));
    UpdateMM();
}

void SarnEditorActions::arpPresetChosen(long e)
{
    m_plugin->requestAllNotesOff();
    // Entry 0 copies nothing, yet the notes are still released and the display refreshed.
    if (e > 0 && e < kNumArpPresets) {
        const preset& source = arppresets[e];
        m_plugin->CopyArp(source);
        if (CControl* mode = control(kArpMode)) {
            // The preset holds an id while the menu counts rows, so the id is looked up first; an
            // unknown id leaves the menu where it was.
            const int r = vocabularyRow(arpmodes, 7, source.param[kArpMode]);
            if (r >= 0)
                mode->setValue(static_cast<float>(r));
        }
    }
    redrawFrame();
    updateDisplay();
}

// ---- preset menu ----

void SarnEditorActions::UpdateAllPresetNames()
{
    // Menu entries and map slots are filled in step: entry i always stands for program map[i],
    // which valueChanged, prevProgram and nextProgram rely on.
    CControl* c = control(kPresetMenuRow);
    if (!c || !c->isTypeOf("COptionMenu") || !m_plugin)
        return;
    auto* menu = static_cast<COptionMenu*>(c);
    VstSynth& p = *m_plugin;
    const preset* bank = p.engine().GetSoundBank();
    int16_t* map = p.menuProgramMap();

    menu->removeAllEntry();
    menu->setNbItemsPerColumn(32);
    // Slots past the last entry must read -1, or a shorter list would still lead to programs of
    // the previous one.
    std::fill(map, map + kMenuEntries, int16_t(-1));
    const int cur = p.getProgram();
    const int b = std::clamp(p.bankIndex(), 0, 2);
    const int cat = p.categoryFilter();
    int count = 0;
    long selection = -1;
    char text[64];

    if (cat == 0) {
        for (int i = 0; i < kMenuEntries; ++i) {
            // With bank 1, row 5 maps to program 133 and is labelled 006.
            map[i] = static_cast<int16_t>(128 * b + i);
            std::snprintf(text, sizeof text, "%.03d: %s", i + 1, recordName(bank[map[i]]).c_str());
            menu->addEntry(text);
        }
        count = kMenuEntries;
    } else {
        // A category gathers programs from all banks, in program order, and matches beyond the
        // 128th are left out.
        for (int n = 0; n < kNumPrograms && count < kMenuEntries; ++n) {
            const float stored = loadRecordParam(bank[n], kCategory);
            if (std::isfinite(stored) && static_cast<int>(stored) == cat)
                map[count++] = static_cast<int16_t>(n);
        }
        // Equal names keep their program order. The comparison is by character code, so capitals
        // come before small letters.
        std::stable_sort(map, map + count, [bank](int16_t x, int16_t y) {
            return std::strcmp(recordName(bank[x]).c_str(), recordName(bank[y]).c_str()) < 0;
        });
        for (int i = 0; i < count; ++i)
            menu->addEntry(recordName(bank[map[i]]).c_str());
    }
    for (int i = 0; i < count; ++i)
        if (map[i] == cur)
            selection = i;
    // When the current program is not in the new list, the first listed one is loaded, so changing
    // the bank or category can change the sound. An empty category leaves the program alone.
    if (selection < 0 && count > 0) {
        p.setProgram(map[0]);
        selection = 0;
    }
    if (selection < 0)
        return;
    menu->setCurrent(selection, true);
    menu->checkEntryAlone(selection);
    CControl* comment = control(kCommentRow);
    if (comment && comment->isTypeOf("CTextEdit")) {
        const preset& rec = bank[map[selection]];
        static_cast<CTextEdit*>(comment)->setText(std::string(rec.comment, strnlen(rec.comment, sizeof rec.comment)).c_str());
    }
}

void SarnEditorActions::prevProgram()
{
    auto* menu = static_cast<COptionMenu*>(control(kPresetMenuRow));
    if (!menu || !m_plugin)
        return;
    const long e = menu->getCurrent();
    // The step follows menu rows, not program numbers, so it stays within the listed bank or
    // category and stops at the first row.
    if (e > 0 && e <= kMenuEntries && m_plugin->menuProgramMap()[e - 1] >= 0) {
        m_plugin->setProgram(m_plugin->menuProgramMap()[e - 1]);
        menu->setCurrent(e - 1, true);
        menu->checkEntryAlone(e - 1);
    }
}

void SarnEditorActions::nextProgram()
{
    auto* menu = static_cast<COptionMenu*>(control(kPresetMenuRow));
    if (!menu || !m_plugin)
        return;
    const long e = menu->getCurrent();
    // In a list of 12 entries slot 12 holds -1, so row 11 is the last one reached.
    if (e >= 0 && e < kMenuEntries - 1 && m_plugin->menuProgramMap()[e + 1] >= 0) {
        m_plugin->setProgram(m_plugin->menuProgramMap()[e + 1]);
        menu->setCurrent(e + 1, true);
        menu->checkEntryAlone(e + 1);
    }
}

// ---- destinations and files ----

void SarnEditorActions::SetDest(long tag, int row)
{
    // The row is the sum of a sub-menu's first row and its entry, and the tag is a remembered one,
    // so both are checked before the table is read.
    if (row < 0 || row >= 95 || tag < kModDst || tag >= kModDst + 24 || !m_plugin)
        return;
    m_plugin->setParameter(tag, static_cast<float>(alldest[row].id));
    redrawFrame();
    updateDisplay();
}

void SarnEditorActions::LoadFXB(int mode)
{
    if (!m_plugin || mode < 0 || mode > 3)
        return;
    // Modes 0 and 1 are for banks, 2 and 3 for single programs; the odd ones save and the even
    // ones open. A cancelled dialog or an empty path does nothing.
    const bool bank = mode < 2;
    std::string path;
    const bool chosen = (mode == 1 || mode == 3) ? m_plugin->saveFileDialog(bank, path)
                                                 : m_plugin->openFileDialog(bank, path);
    if (chosen && !path.empty())
        m_plugin->LoadSave(path, mode);
}

// ---- learn menu ----

void SarnEditorActions::createLearnMenu()
{
    releaseLearnMenu();
    // This object is the listener, so a choice comes back through valueChanged to learnMenuChosen.
    // The order of the entries below matters there: 0 learns, 1 forgets.
    m_pLearnMenu = new CLittleRightClickMenu(CRect(10, 10, 100, 20), this, kLearnMenuTag, nullptr, nullptr, 0);
    m_pLearnMenu->addEntry("MIDI Learn");
    m_pLearnMenu->addEntry("MIDI Forget");
}

void SarnEditorActions::releaseLearnMenu()
{
    if (m_pLearnMenu)
        m_pLearnMenu->forget();
    m_pLearnMenu = nullptr;
}

void SarnEditorActions::popupLearnMenu(CControl* c)
{
    CFrame* frame = editorFrame();
    if (!c || !m_pLearnMenu || !frame)
        return;
    CRect r;
    c->getViewSize(r);
    m_pLearnMenu->setViewSize(r, false);
    // Must be set before the menu opens, because learnMenuChosen reads it to know which control
    // was meant.
    m_pLearnMenu->m_nTargetTag = c->getTag();
    // The menu lives outside the frame's views; it borrows the frame while it is up, so that it
    // pops up over the control.
    m_pLearnMenu->setParentFrame(frame);
    m_pLearnMenu->setParentView(frame);
    // The extra reference keeps the menu alive while takeFocus() runs; the forget() below gives it
    // back.
    m_pLearnMenu->remember();
    m_pLearnMenu->takeFocus();
    m_pLearnMenu->setParentView(nullptr);
    m_pLearnMenu->forget();
}

void SarnEditorActions::learnMenuChosen(long entry)
{
    // Any other entry returns before the MIDI map is marked as changed.
    if (!m_pLearnMenu || (entry != 0 && entry != 1))
        return;
    m_plugin->setMidiMapDirty(true);
    const long target = m_pLearnMenu->m_nTargetTag;
    if (entry == 0)
        m_plugin->setMidiLearnTarget(static_cast<int32_t>(target));
    else
        m_plugin->ForgetController(static_cast<int32_t>(target));
}
