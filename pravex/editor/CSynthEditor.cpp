#include "pravex/editor/CSynthEditor.h"

#include "pravex/editor/PanelKit.h"

#include "pravex/shell/ImplementerConstants.h"

#include <CoreFoundation/CoreFoundation.h>
#include <LaunchServices/LaunchServices.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace VSTGUI {

using namespace OSTDIG;

namespace {

constexpr int kParamPartSelect = 241;
constexpr long kBackgroundBitmap = 10001;

// Menu parameters whose item index is not the value.
int MenuItemOf(int index, float value)
{
    auto items = [&](int n) {
        int i = static_cast<int>(value * n);
        return i >= n ? n - 1 : i;
    };
    switch (index) {
    case 9: return items(10);
    case 12:
    case 37: return items(5);
    case 207:
    case 210:
    case 213:
    case 216: return items(12);
    default: return -1;
    }
}

}  // namespace

CSynthEditor::CSynthEditor(void* effect) : AEffGUIEditor(effect), CPluginMessageReceiver(this)
{
    background = new CBitmap(kBackgroundBitmap);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<int16_t>(background->getHeight());
    rect.right = static_cast<int16_t>(background->getWidth());
    auParameter = AudioUnitParameter{static_cast<AudioUnit>(effect), 0, kAudioUnitScope_Global, 0};
}

CSynthEditor::~CSynthEditor()
{
    if (background)
        background->forget();
}

CViewContainer* CSynthEditor::PartPanel(int i) const
{
    switch (i) {
    case 0: return oscAView;
    case 1: return oscBView;
    case 2: return filterAView;
    default: return filterBView;
    }
}

bool CSynthEditor::GetPluginProperty(int id, void* data, UInt32 size)
{
    return AudioUnitGetProperty(static_cast<AudioUnit>(effect), static_cast<AudioUnitPropertyID>(id),
                                kAudioUnitScope_Global, 0, data, &size) != noErr;
}

bool CSynthEditor::SetPluginProperty(int id, const void* data, UInt32 size)
{
    return AudioUnitSetProperty(static_cast<AudioUnit>(effect), static_cast<AudioUnitPropertyID>(id),
                                kAudioUnitScope_Global, 0, data, size) != noErr;
}

float CSynthEditor::GetPluginParameter(int index)
{
    AudioUnitParameterValue value = 0;
    AudioUnitGetParameter(static_cast<AudioUnit>(effect), static_cast<AudioUnitParameterID>(index),
                          kAudioUnitScope_Global, 0, &value);
    return value;
}

void CSynthEditor::SetPluginParameter(int index, float value, bool notify)
{
    AudioUnitSetParameter(static_cast<AudioUnit>(effect), static_cast<AudioUnitParameterID>(index),
                          kAudioUnitScope_Global, 0, value, 0);
    if (notify) {
        auParameter.mParameterID = static_cast<AudioUnitParameterID>(index);
        AUParameterListenerNotify(nullptr, nullptr, &auParameter);
    }
}

bool CSynthEditor::open(void* window)
{
    AEffGUIEditor::open(window);
    mainThread = std::this_thread::get_id();
    CFrame* newFrame = new CFrame(CRect(rect.left, rect.top, rect.right, rect.bottom), window, this);
    newFrame->setBackground(background);
    CreatePanels(newFrame);
    frame = newFrame;
    setKnobMode(kLinearMode);
    // Nothing left from an earlier opening may land over the values read below.
    pending.Clear();
    isOpen = true;

    SetPluginProperty(kPropAddEditor, this, sizeof(void*));
    int32_t last = lastParameter;
    if (!GetPluginProperty(kPropLastParameter, &last))
        lastParameter = last;

    partShown = -1;
    const float part = GetPluginParameter(kParamPartSelect);
    headerView->partSelect->setValue(part);
    SetPartSelect(part);

    int32_t page = 0;
    GetPluginProperty(kPropEditorPage, &page);
    displayView->SetFxPage(page);
    float arp = 0;
    GetPluginProperty(kPropEditorArpState, &arp);
    displayView->ShowStepGroup(arp);
    float learn = 0;
    GetPluginProperty(kPropMidiLearn, &learn);
    headerView->midiLearn->setValue(learn);

    for (int i = 0; i < kNumParameters; ++i)
        setParameter(i, GetPluginParameter(i));

    int32_t program = 0;
    GetPluginProperty(kPropProgram, &program);
    const int bank = program / kProgramsPerBank;
    displayView->SelectBank(bank);
    FillPresetMenu(bank);
    displayView->presetMenu->setValue(static_cast<float>(program % kProgramsPerBank));
    frame->setDirty(true);
    return true;
}

void CSynthEditor::CreatePanels(CFrame* f)
{
    f->removeAll(true);
    headerView = new CHeaderView(CRect(30, 0, 877, 32), f, this, nullptr);
    f->addView(headerView);
    portaView = new CPortaView(CRect(798, 503, 877, 586), f, this, nullptr);
    f->addView(portaView);
    wheelView = new CWheelView(CRect(30, 503, 130, 586), f, this, nullptr);
    f->addView(wheelView);
    filterCtlView = new CFilterCtlView(CRect(30, 257, 245, 349), f, this, nullptr);
    f->addView(filterCtlView);
    mixerView = new CMixerView(CRect(655, 135, 877, 269), f, this, nullptr);
    f->addView(mixerView);
    oscAView = new COscAView(CRect(30, 31, 877, 139), f, this, nullptr);
    oscBView = new COscBView(CRect(30, 31, 877, 139), f, this, nullptr);
    filterAView = new CFilterAView(CRect(30, 136, 245, 254), f, this, nullptr);
    filterBView = new CFilterBView(CRect(30, 136, 245, 254), f, this, nullptr);
    displayView = new CDisplayView(CRect(274, 153, 629, 335), f, this, nullptr);
    f->addView(displayView);
    modulationView = new CModulationView(CRect(30, 353, 877, 505), f, this, nullptr);
    f->addView(modulationView);
    for (int i = 0; i < 5; ++i) {
        keyboardViews[i] = new CKeyboardView(CRect(131 + 131 * i, 507, 262 + 131 * i, 586), f, this);
        keyboardViews[i]->SetOctave(3 + i);
        f->addView(keyboardViews[i]);
    }
}

void CSynthEditor::SetPartSelect(float value)
{
    int part = static_cast<int>(value * 2);
    if (part == 2)
        part = 1;
    if (part == partShown || !frame)
        return;
    partShown = part;
    if (part) {
        frame->removeView(oscAView, false);
        frame->removeView(filterAView, false);
        frame->addView(oscBView);
        frame->addView(filterBView);
    } else {
        frame->removeView(oscBView, false);
        frame->removeView(filterBView, false);
        frame->addView(oscAView);
        frame->addView(filterAView);
    }
    frame->setDirty(true);
    frame->invalidateDirtyViews();
}

void CSynthEditor::FillPresetMenu(int bank)
{
    COptionMenu* menu = displayView->presetMenu;
    menu->removeAllEntry();
    for (int i = 0; i < kProgramsPerBank; ++i) {
        const int32_t program = bank * kProgramsPerBank + i;
        char buffer[kIndexedTextPropertySize] = {};
        std::memcpy(buffer, &program, sizeof program);
        GetPluginProperty(kPropProgramName, buffer, sizeof buffer);
        char name[33];
        std::memcpy(name, buffer + 4, 32);
        name[32] = 0;
        char entry[64];
        std::snprintf(entry, sizeof entry, "%.3d: %s", program + 1, name);
        menu->addEntry(entry);
    }
}

void CSynthEditor::close()
{
    // Once removed the instrument sends nothing more; what it sent before is stale at the next
    // opening.
    SetPluginProperty(kPropRemoveEditor, this, sizeof(void*));
    isOpen = false;
    pending.Clear();
    if (frame) {
        CViewContainer* parts[] = {oscAView, oscBView, filterAView, filterBView};
        CViewContainer* detached[4] = {};
        int n = 0;
        for (CViewContainer* p : parts)
            if (!frame->isChild(p))
                detached[n++] = p;
        delete frame;
        for (int i = 0; i < n; ++i)
            detached[i]->forget();
        frame = nullptr;
    }
    oscAView = nullptr;
    oscBView = nullptr;
    filterAView = nullptr;
    filterBView = nullptr;
    headerView = nullptr;
    displayView = nullptr;
    AEffGUIEditor::close();
}

void CSynthEditor::idle()
{
    if (isOpen)
        ApplyPending();
    AEffGUIEditor::idle();
}

void CSynthEditor::SetStatusText(const char* text)
{
    if (!displayView)
        return;
    displayView->StatusLabel(0)->setLabel(text);
    for (int i = 1; i < 4; ++i)
        displayView->StatusLabel(i)->setLabel("");
}

void CSynthEditor::setParameter(long index, float value)
{
    if (!isOpen || index < 0 || index >= kNumParameters)
        return;
    if (!OnMainThread()) {
        pending.PutParameter(static_cast<int>(index), value);
        return;
    }
    if (index == lastParameter && displayView) {
        char buffer[kIndexedTextPropertySize];
        const int32_t id = static_cast<int32_t>(index);
        const int texts[] = {kPropParamName, 0, kPropParamDisplay, kPropParamLabel};
        for (int i = 0; i < 4; ++i) {
            if (!texts[i]) {
                displayView->StatusLabel(i)->setLabel("=");
                continue;
            }
            std::memset(buffer, 0, sizeof buffer);
            std::memcpy(buffer, &id, sizeof id);
            GetPluginProperty(texts[i], buffer, sizeof buffer);
            buffer[sizeof buffer - 1] = 0;
            displayView->StatusLabel(i)->setLabel(buffer + 4);
        }
    }
    if (index == kParamPartSelect) {
        headerView->partSelect->setValue(value);
        SetPartSelect(value);
        return;
    }
    // A menu shows its item, every other control the value.
    const int item = MenuItemOf(static_cast<int>(index), value);
    const float shown = index >= 225 && index <= 240 ? DestValueToMenuIndex(value)
                        : item >= 0                  ? static_cast<float>(item)
                                                     : value;
    if (displayView->SetParameterControl(index, shown) || filterCtlView->SetParameterControl(index, shown))
        return;
    CViewContainer* const sections[] = {headerView, portaView,   wheelView,   mixerView,
                                        oscAView,   oscBView,    filterAView, filterBView, modulationView};
    for (CViewContainer* panel : sections)
        panelkit::SetTaggedControls(panel, index, shown);
}

float CSynthEditor::DestValueToMenuIndex(float value)
{
    int i = static_cast<int>(value * 33);
    if (i == 33)
        i = 32;
    if (i > 27)
        i = 30;
    if (i >= 1 && i <= 12)
        i += 1;
    else if (i >= 13 && i <= 18)
        i += 2;
    else if (i >= 19 && i <= 27)
        i += 3;
    return static_cast<float>(i);
}

float CSynthEditor::DestMenuIndexToValue(float index)
{
    int k = static_cast<int>(index + 0.5f);
    if (k >= 2 && k <= 13)
        k -= 1;
    else if (k >= 15 && k <= 20)
        k -= 2;
    else if (k >= 22 && k <= 31)
        k -= 3;
    return k * 0.03125f;
}

void CSynthEditor::ApplyProgram(int p)
{
    if (p < 0)
        return;
    const int bank = p / kProgramsPerBank;
    if (displayView->GetBank() != bank) {
        FillPresetMenu(bank);
        displayView->SelectBank(bank);
    }
    displayView->presetMenu->setValue(static_cast<float>(p % kProgramsPerBank));
    displayView->presetMenu->setDirty(true);
    frame->setDirty(true);
    frame->invalidateDirtyViews();
}

void CSynthEditor::ApplyProgramList(int p)
{
    if (p < 0)
        return;
    const int bank = p / kProgramsPerBank;
    FillPresetMenu(bank);
    displayView->SelectBank(bank);
    displayView->presetMenu->setValue(static_cast<float>(p % kProgramsPerBank));
    displayView->presetMenu->setDirty(true);
}

void CSynthEditor::ApplyProgramName(int idx, const char* name)
{
    char entry[64];
    std::snprintf(entry, sizeof entry, "%.3d: %.32s", idx + 1, name);
    displayView->presetMenu->setEntry(idx % kProgramsPerBank, entry);
    displayView->presetMenu->setValue(static_cast<float>(idx % kProgramsPerBank));
    displayView->presetMenu->setDirty(true);
}

// The waiting menu changes in the order they came, each as the message does on the main thread;
// a changed name is read again from the instrument, so it is current. When changes were dropped
// the bank of the instrument's current program is refilled and shown at the end.
void CSynthEditor::ApplyPendingMenu()
{
    bool any = false;
    CPendingUpdates::MenuChange change;
    while (pending.TakeMenu(change)) {
        any = true;
        const int p = change.program;
        if (p < 0 || p >= CPendingUpdates::kNumPrograms)
            continue;
        switch (change.kind) {
        case CPendingUpdates::kMenuProgram: ApplyProgram(p); break;
        case CPendingUpdates::kMenuProgramList: ApplyProgramList(p); break;
        case CPendingUpdates::kMenuProgramName: {
            char buffer[kIndexedTextPropertySize] = {};
            const int32_t program = p;
            std::memcpy(buffer, &program, sizeof program);
            GetPluginProperty(kPropProgramName, buffer, sizeof buffer);
            buffer[sizeof buffer - 1] = 0;
            ApplyProgramName(p, buffer + 4);
            break;
        }
        default: break;
        }
    }
    if (pending.TakeMenuOverflow()) {
        any = true;
        int32_t current = 0;
        if (!GetPluginProperty(kPropProgram, &current) && current >= 0 && current < CPendingUpdates::kNumPrograms)
            ApplyProgramList(current);
    }
    if (!any)
        return;
    displayView->presetMenu->setDirty(true);
    frame->setDirty(true);
    frame->invalidateDirtyViews();
}

void CSynthEditor::ApplyPending()
{
    // The status line shows whichever came last: an error text or the echo of the parameter
    // touched last.
    char error[CPendingUpdates::kTextSize];
    uint32_t errorStamp = 0;
    const bool hasError = pending.TakeError(error, errorStamp);
    const bool errorFirst = hasError && lastParameter >= 0 && lastParameter < kNumParameters &&
                            pending.Parameter(lastParameter).Stamp() != 0 &&
                            StampAfter(pending.Parameter(lastParameter).Stamp(), errorStamp);
    if (errorFirst)
        SetStatusText(error);
    if (pending.TakeAnyParameter())
        for (int i = 0; i < kNumParameters; ++i) {
            float value = 0;
            if (pending.Parameter(i).Take(value))
                setParameter(i, value);
        }
    if (hasError && !errorFirst)
        SetStatusText(error);
    ApplyPendingMenu();
    int used = 0, available = 0;
    if (pending.TakeVoiceCounts(used, available))
        headerView->SetVoiceCounts(used, available);
    pending.TakeKeys([this](int note, bool on) {
        for (CKeyboardView* k : keyboardViews)
            k->LightKey(note, on);
    });
    float f = 0;
    int32_t page = 0;
    if (pending.midiLearn.Take(f))
        headerView->midiLearn->setValue(f);
    if (pending.midiLearnReset.Take(f))
        headerView->clearLearn->setValue(f);
    if (pending.editorPage.Take(page))
        displayView->SetFxPage(page);
    if (pending.arpState.Take(f))
        displayView->ShowStepGroup(f);
}

void CSynthEditor::OnPluginMessage(int code, void* data1, void* data2)
{
    if (!isOpen || code < kMsgParameter || code > kMsgEditorArpState)
        return;
    // Off the main thread a message only leaves its values for the next idle tick; on the main
    // thread what is still waiting is older and goes first.
    const bool main = OnMainThread();
    if (main)
        ApplyPending();
    auto i1 = [&] {
        int32_t v = 0;
        if (data1)
            std::memcpy(&v, data1, sizeof v);
        return v;
    };
    auto f1 = [&] {
        float v = 0;
        if (data1)
            std::memcpy(&v, data1, sizeof v);
        return v;
    };
    switch (code) {
    case kMsgParameter: {
        float v = 0;
        if (data2)
            std::memcpy(&v, data2, sizeof v);
        setParameter(i1(), v);
        break;
    }
    case kMsgVoiceCount: {
        int32_t max = 0;
        if (data2)
            std::memcpy(&max, data2, sizeof max);
        if (main)
            headerView->SetVoiceCounts(i1(), max);
        else
            pending.PutVoiceCounts(i1(), max);
        break;
    }
    case kMsgMeterLeft:
    case kMsgMeterRight:
        // A knob's value is stored atomically and drawn at the next idle, from any thread.
        (code == kMsgMeterLeft ? mixerView->leftMeter : mixerView->rightMeter)->setValue(f1());
        break;
    case kMsgKey: {
        const int note = i1();
        const bool on = data2 && *static_cast<const uint8_t*>(data2) != 0;
        if (note < 0 || note > 127)
            break;
        if (main) {
            for (CKeyboardView* k : keyboardViews)
                k->LightKey(note, on);
        } else {
            pending.PutKey(note, on);
        }
        break;
    }
    case kMsgProgram: {
        const int p = i1();
        if (p < 0 || p >= CPendingUpdates::kNumPrograms)
            break;
        if (main)
            ApplyProgram(p);
        else
            pending.PutProgram(p);
        break;
    }
    case kMsgProgramName: {
        int32_t idx = 0;
        if (data2)
            std::memcpy(&idx, data2, sizeof idx);
        if (!data1 || idx < 0 || idx >= CPendingUpdates::kNumPrograms)
            break;
        if (main)
            ApplyProgramName(idx, static_cast<const char*>(data1));
        else
            pending.PutProgramName(idx);
        break;
    }
    case kMsgProgramList: {
        const int p = i1();
        if (p < 0 || p >= CPendingUpdates::kNumPrograms)
            break;
        if (main)
            ApplyProgramList(p);
        else
            pending.PutProgramList(p);
        break;
    }
    case kMsgError:
        if (!data1)
            break;
        if (main)
            SetStatusText(static_cast<const char*>(data1));
        else
            pending.PutError(static_cast<const char*>(data1));
        break;
    case kMsgMidiLearn:
        if (main)
            headerView->midiLearn->setValue(f1());
        else
            pending.midiLearn.Put(f1(), pending.NextStamp());
        break;
    case kMsgMidiLearnReset:
        if (main)
            headerView->clearLearn->setValue(f1());
        else
            pending.midiLearnReset.Put(f1(), pending.NextStamp());
        break;
    case kMsgEditorPage:
        if (main)
            displayView->SetFxPage(i1());
        else
            pending.editorPage.Put(i1(), pending.NextStamp());
        break;
    case kMsgEditorArpState:
        if (main)
            displayView->ShowStepGroup(f1());
        else
            pending.arpState.Put(f1(), pending.NextStamp());
        break;
    default: break;
    }
}

void CSynthEditor::controlBeginEdit(CControl* control)
{
    const long tag = control->getTag();
    if (tag < 0 || tag >= kNumParameters)
        return;
    auParameter.mParameterID = static_cast<AudioUnitParameterID>(tag);
    auEvent.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
    auEvent.mArgument.mParameter = auParameter;
    AUEventListenerNotify(nullptr, nullptr, &auEvent);
}

void CSynthEditor::controlEndEdit(CControl* control)
{
    const long tag = control->getTag();
    if (tag < 0 || tag >= kNumParameters)
        return;
    auParameter.mParameterID = static_cast<AudioUnitParameterID>(tag);
    auEvent.mEventType = kAudioUnitEvent_EndParameterChangeGesture;
    auEvent.mArgument.mParameter = auParameter;
    AUEventListenerNotify(nullptr, nullptr, &auEvent);
}

void CSynthEditor::valueChanged(CControl* control)
{
    const long tag = control->getTag();
    float value = control->getValue();
    if (tag >= 0 && tag < kNumParameters) {
        if (tag == 12 || tag == 37)
            value *= 0.25f;
        else if (tag == 9)
            value /= 9;
        else if (tag == 207 || tag == 210 || tag == 213 || tag == 216)
            value /= 11;
        else if (tag >= 225 && tag <= 240)
            value = DestMenuIndexToValue(value);
        lastParameter = static_cast<int>(tag);
        SetPluginParameter(static_cast<int>(tag), value, true);
        return;
    }
    const bool press = value > 0.5f;
    const int32_t tag32 = static_cast<int32_t>(tag);
    switch (tag) {
    case 1000: SetPluginProperty(kPropMidiLearn, &value); break;
    case 1005: {
        const int32_t page = static_cast<int32_t>(value + 0.5f);
        SetPluginProperty(kPropEditorPage, &page);
        break;
    }
    case 1006: SetPluginProperty(kPropEditorArpState, &value); break;
    case 1007: {
        const int bank = static_cast<int>(value + 0.5f);
        if (bank < 0 || bank > 3)
            break;
        FillPresetMenu(bank);
        int32_t program = 0;
        GetPluginProperty(kPropProgram, &program);
        program = program % kProgramsPerBank + bank * kProgramsPerBank;
        SetPluginProperty(kPropProgram, &program);
        break;
    }
    case 1008: SetPluginProperty(kPropResetMidiLearn, &value); break;
    case 1009:
    case 1010:
        if (press)
            CopySettings(displayView->GetFxPage(), tag == 1010);
        break;
    case 1031:
    case 1032:
        if (press)
            CopySettings(displayView->GetStepGroup() < 0.5f ? 8 : 9, tag == 1032);
        break;
    case 1033:
    case 1034:
        if (press) {
            int32_t program = 0;
            GetPluginProperty(kPropProgram, &program);
            program += tag == 1033 ? -1 : 1;
            SetPluginProperty(kPropProgram, &program);
        }
        break;
    case 1035: {
        const int32_t program = static_cast<int32_t>(value + 0.5f) +
                                kProgramsPerBank * (displayView->GetBank() < 0 ? 0 : displayView->GetBank());
        SetPluginProperty(kPropProgram, &program);
        break;
    }
    case 1037: {
        const int item = static_cast<int>(value + 0.5f);
        static const int kProgramActions[] = {kPropCopyPreset,  kPropPastePreset,     kPropInsertPreset,
                                              kPropDeletePreset, kPropInitPreset, kPropRandomizePreset,
                                              kPropResetPreset};
        if (item >= 0 && item <= 3) {
            RunFileDialog(item);
        } else if (item >= 5 && item <= 11) {
            SetPluginProperty(kProgramActions[item - 5], &tag32);
        } else if (item == 13) {
            int32_t version = 0;
            GetPluginProperty(kPropVendorVersion, &version);
            char digits[16];
            std::snprintf(digits, sizeof digits, "%d", version);
            std::string text(1, digits[0]);
            text += '.';
            text += digits + 1;
            char url[256];
            std::snprintf(url, sizeof url, "%s?version=%s&type=%d", pravex::kUpdateCheckUrl, text.c_str(),
                          pravex::kUpdateCheckType);
            OpenURL(url);
        } else if (item == 14) {
            const int32_t about = 8;
            SetPluginProperty(kPropEditorPage, &about);
        }
        break;
    }
    case 1036:
        // A rename ends with Return; focus lost elsewhere keeps the old name.
        if (displayView->nameEdit->bWasReturnPressed) {
            char name[kPathPropertySize] = {};
            std::snprintf(name, 33, "%s", displayView->nameEdit->getText());
            SetPluginProperty(kPropSetProgramName, name, sizeof name);
        }
        break;
    case 1038:
        if (press)
            OpenURL(pravex::kWebSiteUrl);
        break;
    default:
        if (tag >= 1011 && tag <= 1030 && press)
            CopySettings(static_cast<int>(tag), tag == 1013 || tag == 1014 || (tag >= 1019 && tag <= 1022) ||
                                                    (tag >= 1027 && tag <= 1030));
        break;
    }
}

void CSynthEditor::RunFileDialog(int item)
{
    const bool bank = item >= 2;
    const bool save = item == 1 || item == 3;
    VstFileType type{};
    std::snprintf(type.name, sizeof type.name, "%s", bank ? "Bank File" : "Preset File");
    std::snprintf(type.macType, sizeof type.macType, "%s", bank ? "FXB" : "FXP");
    std::snprintf(type.dosType, sizeof type.dosType, "%s", bank ? "fxb" : "fxp");
    std::snprintf(type.unixType, sizeof type.unixType, "%s", bank ? "fxb" : "fxp");
    VstFileSelect select{};
    select.command = save ? kVstFileSave : kVstFileLoad;
    select.type = kVstFileType;
    select.nbFileTypes = 1;
    select.fileTypes = &type;
    static const char* const kTitles[] = {"Open Pravex1 Preset", "Save Pravex1 Preset", "Open Pravex1 Bank",
                                          "Save Pravex1 Bank"};
    std::snprintf(select.title, sizeof select.title, "%s", kTitles[item]);
    std::string returnPath(1024, '\0');
    select.returnPath = &returnPath[0];
    select.sizeReturnPath = 1024;
    char folder[kPathPropertySize] = {};
    std::string initial;
    if (bank) {
        GetPluginProperty(kPropUserFolder, folder, sizeof folder);
        folder[sizeof folder - 1] = 0;
        initial.assign(folder);
        initial.resize(1024);
        select.initialPath = &initial[0];
    }
    reinterpret_cast<char*>(&select.reserved)[0] = 1;
    CFileSelector selector(frame ? frame->getSystemWindow() : nullptr);
    if (!selector.run(&select))
        return;
    std::string path(select.returnPath);
    if (save) {
        const char* ext = bank ? ".fxb" : ".fxp";
        const size_t dot = path.rfind('.');
        if (dot == std::string::npos || strcasecmp(path.c_str() + dot, ext) != 0)
            path += ext;
    }
    // The instrument takes paths of up to 512 characters.
    if (path.size() >= kPathPropertySize)
        return;
    char data[kPathPropertySize] = {};
    std::memcpy(data, path.data(), path.size());
    const int properties[] = {kPropLoadBank, kPropSavePreset, kPropLoadBank2, kPropSaveBank};
    SetPluginProperty(properties[item], data, sizeof data);
}

void CSynthEditor::OpenURL(const char* address)
{
    CFURLRef url = CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(address),
                                        static_cast<CFIndex>(std::strlen(address)), kCFStringEncodingUTF8, nullptr);
    if (!url)
        return;
    LSOpenCFURLRef(url, nullptr);
    CFRelease(url);
}

namespace {

// The (parameter, clipboard slot) pairs of a section, in the order of transfer. Sections of one
// kind share the slots of their first member.
int SectionPairs(int section, int (*pairs)[2])
{
    int n = 0;
    auto run = [&](int first, int count, int slot) {
        for (int i = 0; i < count; ++i) {
            pairs[n][0] = first + i;
            pairs[n][1] = slot + i;
            ++n;
        }
    };
    auto steps = [&](int firstStep) {
        for (int i = 0; i < 8; ++i) {
            pairs[n][0] = 149 + firstStep + i, pairs[n][1] = 197 + i, ++n;
            pairs[n][0] = 165 + firstStep + i, pairs[n][1] = 205 + i, ++n;
            pairs[n][0] = 181 + firstStep + i, pairs[n][1] = 213 + i, ++n;
        }
    };
    switch (section) {
    case 0:
        run(8, 6, 8);
        for (int s = 1; s <= 16; ++s) {
            pairs[n][0] = pairs[n][1] = 148 + s, ++n;
            pairs[n][0] = pairs[n][1] = 164 + s, ++n;
            pairs[n][0] = pairs[n][1] = 180 + s, ++n;
        }
        break;
    case 1: run(35, 3, 35); break;
    case 2: run(129, 8, 129); break;
    case 3: run(14, 7, 14); break;
    case 4: run(38, 4, 38); break;
    case 5: run(25, 10, 25); break;
    case 6: run(142, 5, 142); break;
    case 7: run(21, 4, 21); break;
    case 8: steps(0); break;
    case 9: steps(8); break;
    case 1011:
    case 1013: run(42, 6, 42); break;
    case 1012:
    case 1014: run(48, 6, 42); break;
    case 1015:
    case 1019: run(81, 12, 81); break;
    case 1016:
    case 1020: run(93, 12, 81); break;
    case 1017:
    case 1021: run(105, 12, 81); break;
    case 1018:
    case 1022: run(117, 12, 81); break;
    case 1023:
    case 1027: run(0, 4, 0); break;
    case 1024:
    case 1028: run(4, 4, 0); break;
    case 1025:
    case 1029: run(71, 4, 0); break;
    case 1026:
    case 1030: run(75, 4, 0); break;
    default: break;
    }
    return n;
}

}  // namespace

void CSynthEditor::CopySettings(int section, bool paste)
{
    int pairs[64][2];
    const int n = SectionPairs(section, pairs);
    for (int i = 0; i < n; ++i)
        CopyParameter(pairs[i][0], paste, pairs[i][1] - pairs[i][0]);
    if (frame) {
        frame->setDirty(true);
        frame->invalidateDirtyViews();
    }
}

void CSynthEditor::CopyParameter(int index, bool paste, int slotOffset)
{
    const int slot = index + slotOffset;
    if (index < 0 || index >= kNumParameters || slot < 0 || slot >= kNumParameters)
        return;
    if (paste)
        SetPluginParameter(index, clipboard[slot], true);
    else
        clipboard[slot] = GetPluginParameter(index);
}

}  // namespace VSTGUI
