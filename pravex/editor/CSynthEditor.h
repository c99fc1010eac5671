// The editor of Pravex1Demo: it reaches the instrument only through Audio Unit calls on the
// instance it edits, and the instrument reaches it through its message handler once it has
// registered. The host's main thread builds, opens, idles and closes it; messages may come from
// the instrument's audio thread, where the handler only stores what changed for the next idle.
#pragma once

#include "pravex/editor/AEffGUIEditor.h"
#include "pravex/editor/CentreDisplay.h"
#include "pravex/editor/FilterPanels.h"
#include "pravex/editor/KeyboardView.h"
#include "pravex/editor/MixerPanels.h"
#include "pravex/editor/ModPanel.h"
#include "pravex/editor/OscPanels.h"
#include "pravex/editor/PendingUpdates.h"
#include "pravex/shell/instrument/EditorLink.h"

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnit.h>

#include <atomic>
#include <string>
#include <thread>

namespace VSTGUI {

class CSynthEditor : public AEffGUIEditor, public CControlListener, public OSTDIG::CPluginMessageReceiver {
public:
    static constexpr int kNumParameters = 243;
    static constexpr int kProgramsPerBank = 128;

    explicit CSynthEditor(void* effect);
    ~CSynthEditor() override;

    void setParameter(long index, float value) override;
    bool open(void* window) override;
    void close() override;
    void idle() override;
    bool setKnobMode(int mode) override { return AEffGUIEditor::setKnobMode(mode); }

    void valueChanged(CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;

    void OnPluginMessage(int code, void* data1, void* data2) override;

    void CreatePanels(CFrame* frame);
    void SetPartSelect(float value);
    void FillPresetMenu(int bank);
    void SetStatusText(const char* text);
    void OpenURL(const char* address);

    static float DestValueToMenuIndex(float value);
    static float DestMenuIndexToValue(float index);

    bool GetPluginProperty(int id, void* data, UInt32 size = 4);
    bool SetPluginProperty(int id, const void* data, UInt32 size = 4);
    float GetPluginParameter(int index);
    void SetPluginParameter(int index, float value, bool notify);

    // Section copy and paste through the clipboard.
    void CopySettings(int section, bool paste);
    // One transfer between parameter index and clipboard slot index + slotOffset.
    void CopyParameter(int index, bool paste, int slotOffset);

    // For tests and the view.
    bool IsOpen() const { return isOpen; }
    int PartShown() const { return partShown; }
    int LastParameter() const { return lastParameter; }
    CDisplayView* Display() const { return displayView; }
    CHeaderView* Header() const { return headerView; }
    CKeyboardView* Keyboard(int i) const { return keyboardViews[i]; }
    CViewContainer* PartPanel(int i) const;

private:
    void ApplyProgram(int program);
    void ApplyProgramList(int program);
    void ApplyProgramName(int idx, const char* name);
    void ApplyPendingMenu();
    void RunFileDialog(int item);
    void ApplyPending();
    bool OnMainThread() const { return std::this_thread::get_id() == mainThread; }

    CBitmap* background = nullptr;
    COscAView* oscAView = nullptr;
    COscBView* oscBView = nullptr;
    CFilterAView* filterAView = nullptr;
    CFilterBView* filterBView = nullptr;
    CHeaderView* headerView = nullptr;
    CPortaView* portaView = nullptr;
    CFilterCtlView* filterCtlView = nullptr;
    CMixerView* mixerView = nullptr;
    CDisplayView* displayView = nullptr;
    CModulationView* modulationView = nullptr;
    CKeyboardView* keyboardViews[5] = {};
    CWheelView* wheelView = nullptr;
    float clipboard[kNumParameters] = {};
    std::atomic<bool> isOpen{false};
    int partShown = -1;
    int lastParameter = -1;
    AudioUnitParameter auParameter{};
    AudioUnitEvent auEvent{};

    // What messages from other threads left for the next idle tick.
    std::thread::id mainThread;
    CPendingUpdates pending;
};

}  // namespace VSTGUI
