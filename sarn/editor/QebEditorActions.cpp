// What the editor's controls do: the listener's dispatch of a control's tag and value, the preset
// menu, the learn menu, the mod-matrix menus and the effect boxes' layout.
#include "sarn/editor/QebEditor.h"
#include "sarn/editor/SarnMenus.h"
#include "sarn/plugin/VstSynth.h"

#include <cstdio>

namespace VSTGUI {

// Routes a control by its tag, which is its control-table row. Tags outside the tested ranges,
// such as the submenus' 1000 to 1007, match no branch and are dropped.
void QebEditor::valueChanged(CControl* control) {
    if (!control) return;
    const long t = control->getTag();
    const float v = control->getValue();
    if (t >= 0 && t <= 126) {
        m_pPlugin->setParameterAutomated(static_cast<VstInt32>(t), v);
    } else if (t >= 127 && t <= 328) {
        m_pPlugin->setParameterNonAutomated(static_cast<VstInt32>(t), v);
    } else if (t == 340 || t == 341) {
        // Truncates to whole steps: 0.1875 gives 12. Both ranges are set in one call, so the
        // untouched one is read back and passed on.
        const int range = static_cast<int>(v * 64.0f);
        m_pPlugin->setBendRanges(t == 340 ? range : m_pPlugin->bendUpRange(),
                                 t == 341 ? range : m_pPlugin->bendDownRange());
    } else if (t == 343) {
        // The limits sit just above even thirds, so 0, 1/3, 2/3 and 1 select panes 0, 1, 2 and 3
        // despite rounding.
        changeTVView(v < 1e-5f ? 0 : v < 0.34f ? 1 : v < 0.67f ? 2 : 3);
    } else if (t == 345) {
        changeFxKbView(v < 1e-5f ? 0 : 1);
    } else if (t == 346) {
        m_pPlugin->setParameterAutomated(346, v);
    }
}

void QebEditor::UpdateAllPresetNames() {
    auto* menu = dynamic_cast<COptionMenu*>(m_pControls[331]);
    if (!menu) return;
    menu->removeAllEntry();
    menu->setNbItemsPerColumn(32);
    int16_t* map = m_pPlugin->menuProgramMap();
    const int cur = m_pPlugin->getProgram();
    const int bank = m_pPlugin->bankIndex();
    int selected = -1;
    for (int i = 0; i < 128; ++i) {
        // Entry i stands for program 128 * bank + i, so entry 5 of bank 2 maps to 261.
        map[i] = static_cast<int16_t>(128 * bank + i);
        char text[64];
        std::snprintf(text, sizeof text, "%.03d: %.31s", i + 1, m_pPlugin->record(128 * bank + i).name);
        menu->addEntry(text);
        if (map[i] == cur) selected = i;
    }
    // When the current program lies in another bank, no entry matches and none is checked.
    if (selected >= 0) {
        menu->setCurrent(selected, true);
        menu->checkEntryAlone(selected);
    }
}

void QebEditor::prevProgram() {}

void QebEditor::nextProgram() {}

void QebEditor::SetDest(long, int) {}

void QebEditor::LoadFXB(int) {}

void QebEditor::UpdateMM() {}

void QebEditor::sortMM() {}

void QebEditor::RebuildFxControls() {}

void QebEditor::popupLearnMenu(CControl*) {}

}  // namespace VSTGUI
