// SarnWyx's editor through hostlib, in-process: the VST 2 entry and the Audio Unit wrapper and
// view of the bundle's own entry file, opened in desktop windows on the fake clock and driven by
// the scripted mouse. The pictures come from the built bundle's resources.
#include <gtest/gtest.h>

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnit.h>
#include <AudioUnit/AudioUnitCarbonView.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/au/AuPlugin.h"
#include "host/lib/EditorHost.h"
#include "host/lib/EditorScript.h"
#include "host/vst2/Vst2Plugin.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "sarn/auwrapper/AUVSTView.h"
#include "sarn/auwrapper/Sarn.h"
#include "sarn/editor/MenuButtons.h"
#include "sarn/editor/QebEditor.h"
#include "sarn/editor/SarnKnobs.h"
#include "sarn/engine/SetString.h"
#include "sarn/plugin/VstSynth.h"
#include "tests/Racing.h"
#include "tests/au/AuEventLog.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);
extern "C" AEffect* Main(audioMasterCallback audioMaster);
extern "C" OSStatus SarnEntry(ComponentParameters* params, Sarn* object);
extern "C" OSStatus AUVSTViewEntry(ComponentParameters* params, AUVSTView* object);

using namespace host;
using VSTGUI::CControl;
using VSTGUI::QebEditor;

namespace {

const bool kFakeClock = (platform::useFakeClock(0.0), true);

// The kit reads its pictures from the built bundle, and the wrapper and its view are registered.
void setUpProcess() {
    static const bool done = [] {
        // A root that cannot be made (below a device file): no user folder is found, nothing is written.
        setenv("PLUGIN_FS_ROOT", "/dev/null/nonexistent-sarn-editor-test", 1);
        const std::string path = std::string(PLUGINS_BUNDLE_DIR) + "/SarnWyx.bundle";
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const UInt8*>(path.c_str()), static_cast<CFIndex>(path.size()), true);
        VSTGUI::gBundleRef = CFBundleCreate(nullptr, url);
        CFRelease(url);
        ComponentDescription unit{kAudioUnitType_MusicDevice, FourCharCodeOf("SRWX"), FourCharCodeOf("Mrdl"), 0, 0};
        RegisterComponentEntry(&unit, reinterpret_cast<ComponentRoutine>(&SarnEntry), "Meridel Audio: Sarn",
                               0x00010501);
        ComponentDescription view{kAudioUnitCarbonViewComponentType, FourCharCodeOf("SRWX"), FourCharCodeOf("Mrdl"),
                                  0, 0};
        RegisterComponentEntry(&view, reinterpret_cast<ComponentRoutine>(&AUVSTViewEntry), "Meridel Audio: Sarn View",
                               0x00010501);
        return true;
    }();
    (void)done;
}

std::unique_ptr<vst2::Vst2Plugin> openVst() {
    setUpProcess();
    auto p = std::make_unique<vst2::Vst2Plugin>(&VSTPluginMain, "SarnWyx");
    p->prepare(44100, 512);
    return p;
}

std::unique_ptr<au::AuPlugin> openAu() {
    setUpProcess();
    ComponentDescription d{kAudioUnitType_MusicDevice, FourCharCodeOf("SRWX"), FourCharCodeOf("Mrdl"), 0, 0};
    auto p = std::make_unique<au::AuPlugin>(FindNextComponent(nullptr, &d));
    p->prepare(44100, 512);
    return p;
}

VstSynth& synthOf(vst2::Vst2Plugin& p) {
    return *static_cast<VstSynth*>(static_cast<AudioEffect*>(p.effect()->object));
}
Sarn& sarnOf(au::AuPlugin& p) { return *static_cast<Sarn*>(GetComponentInstanceStorage(p.unit())); }
QebEditor& editorOf(VstSynth& s) { return *dynamic_cast<QebEditor*>(s.getEditor()); }

void click(WindowRef w, double x, double y) {
    platform::desktop::mouseDown(w, x, y);
    platform::desktop::mouseUp(w, x, y);
    platform::desktop::advanceMs(50);
}

// Renders n frames with the given MIDI at frame 0.
void render(Plugin& p, int n, std::vector<MidiEvent> midi = {}) {
    std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
    float* outs[2] = {l.data(), r.data()};
    ProcessBlock b;
    b.outputs = outs;
    b.numOutputs = 2;
    b.frames = n;
    b.midi = midi.data();
    b.midiCount = midi.size();
    p.process(b);
}

MidiEvent note(uint8_t status, uint8_t key, uint8_t velocity) {
    MidiEvent e;
    e.bytes[0] = status;
    e.bytes[1] = key;
    e.bytes[2] = velocity;
    e.size = 3;
    return e;
}

bool attached(QebEditor& e, int row) {
    CControl* c = e.control(row);
    return c && e.getFrame() && e.getFrame()->isChild(c);
}

// Kinds of host records for one parameter, runs of automation as one.
std::vector<HostRecord::Kind> gestureOf(const std::vector<HostRecord>& records, int index) {
    std::vector<HostRecord::Kind> out;
    for (const HostRecord& r : records) {
        if (r.index != index ||
            (r.kind != HostRecord::Automate && r.kind != HostRecord::BeginEdit && r.kind != HostRecord::EndEdit))
            continue;
        if (out.empty() || out.back() != r.kind || r.kind != HostRecord::Automate) out.push_back(r.kind);
    }
    return out;
}

TEST(SarnEditor, OpensAtTheBackgroundsSizeThroughBothInterfaces) {
    setUpProcess();
    VSTGUI::CBitmap back(114);
    ASSERT_TRUE(back.isLoaded());
    auto vst = openVst();
    auto vstEditor = openEditor(*vst);
    EXPECT_EQ(vstEditor->width(), back.getWidth());
    EXPECT_EQ(vstEditor->height(), back.getHeight());
    auto unit = openAu();
    auto auEditor = openEditor(*unit);
    EXPECT_EQ(auEditor->width(), back.getWidth());
    EXPECT_EQ(auEditor->height(), back.getHeight());
    ASSERT_NE(editorOf(*sarnOf(*unit).plugin()).getFrame(), nullptr);
    // The same picture through both.
    platform::desktop::advanceMs(100);
    platform::desktop::pumpDraws();
    const platform::Surface a = platform::windowSurface(vstEditor->window());
    const platform::Surface b = platform::windowSurface(auEditor->window());
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    long differing = 0;
    for (int y = 0; y < a.height; ++y)
        differing += std::memcmp(a.pixels + a.rowBytes * y, b.pixels + b.rowBytes * y, size_t(a.width) * 4) != 0;
    EXPECT_EQ(differing, 0);
}

TEST(SarnEditor, ControlsAreBuiltFromTheTable) {
    auto vst = openVst();
    VstSynth& synth = synthOf(*vst);
    auto session = openEditor(*vst);
    QebEditor& e = editorOf(synth);
    EXPECT_FLOAT_EQ(e.control(340)->getValue(), 2.0f / 64.0f);
    EXPECT_FLOAT_EQ(e.control(341)->getValue(), 2.0f / 64.0f);
    for (int r : {27, 39, 105, 329, 330, 339, 348}) EXPECT_EQ(e.control(r), nullptr) << "row " << r;
    for (int r : {0, 4, 28, 74, 115, 126, 200, 321})
        EXPECT_FLOAT_EQ(e.control(r)->getValue(), synth.getParameter(r)) << "row " << r;
    // Editor-only controls start at 0; the pitch wheel at its centre.
    for (int r : {343, 345, 350, 352, 353}) EXPECT_FLOAT_EQ(e.control(r)->getValue(), 0.0f) << "row " << r;
    EXPECT_FLOAT_EQ(e.control(346)->getValue(), 0.5f);
    // Matrix slot 13 sits where slot 1 does; the matrix and arpeggiator panes wait for their tab.
    for (int k : {0, 32, 64, 96}) {
        VSTGUI::CRect a, b;
        e.control(128 + k)->getViewSize(a);
        e.control(140 + k)->getViewSize(b);
        EXPECT_EQ(a, b) << "row " << 128 + k;
    }
    for (int r : {70, 128, 256, 323, 337}) EXPECT_FALSE(attached(e, r)) << "row " << r;
    for (int r : {0, 112, 123, 331, 343, 345, 347}) EXPECT_TRUE(attached(e, r)) << "row " << r;
    // Knob sizes come from their kinds.
    VSTGUI::CRect r;
    e.control(28)->getViewSize(r);
    EXPECT_EQ(r.width(), 44);
    e.control(29)->getViewSize(r);
    EXPECT_EQ(r.width(), 35);
}

TEST(SarnEditor, PaneSwitchSelectsTheCentreDisplaysPanes) {
    auto vst = openVst();
    VstSynth& synth = synthOf(*vst);
    auto session = openEditor(*vst);
    QebEditor& e = editorOf(synth);
    VSTGUI::CRect tabs;
    e.control(343)->getViewSize(tabs);
    const double y = (tabs.top + tabs.bottom) / 2.0;
    click(session->window(), tabs.left + 40, y);
    EXPECT_EQ(e.pane(), 1);
    EXPECT_TRUE(attached(e, 122));
    EXPECT_TRUE(attached(e, 128));
    EXPECT_FALSE(attached(e, 123));
    EXPECT_FALSE(attached(e, 331));
    click(session->window(), tabs.left + 39, y);
    EXPECT_EQ(e.pane(), 0);
    click(session->window(), tabs.left + 200, y);
    EXPECT_EQ(e.pane(), 2);
    EXPECT_TRUE(attached(e, 140));
    EXPECT_FALSE(attached(e, 128));

    // The arpeggiator pane: the marker follows the running arpeggiator's step.
    vst->setParameter(sarnparam::kArpOn, 1.0);
    render(*vst, 512);
    click(session->window(), tabs.left + 280, y);
    EXPECT_EQ(e.pane(), 3);
    ASSERT_NE(e.arpMarker(), nullptr);
    EXPECT_TRUE(e.arpMarker()->isVisible());
    EXPECT_TRUE(e.timer()->isRunning());
    render(*vst, 512, {note(0x90, 60, 100)});
    for (int k = 0; k < 40; ++k) render(*vst, 512);
    ASSERT_TRUE(synth.arpOnShown());
    ASSERT_TRUE(synth.keyDownShown());
    platform::desktop::advanceMs(100);
    const int step = synth.arpStepShown();
    VSTGUI::CRect m;
    e.arpMarker()->getViewSize(m);
    EXPECT_EQ(m, VSTGUI::CRect(261 + 80 * (step / 8), 250 + 15 * (step % 8), 270 + 80 * (step / 8),
                               260 + 15 * (step % 8)));
    EXPECT_TRUE(e.arpMarker()->isVisible());
    click(session->window(), tabs.left + 10, y);
    EXPECT_EQ(e.pane(), 0);
    EXPECT_FALSE(e.arpMarker()->isVisible());
    EXPECT_FALSE(e.timer()->isRunning());
}

TEST(SarnEditor, MarkerPlacesAndPaneStateOnReopen) {
    auto vst = openVst();
    VstSynth& synth = synthOf(*vst);
    {
        auto session = openEditor(*vst);
        QebEditor& e = editorOf(synth);
        e.UpdateArpStep(0);
        VSTGUI::CRect m;
        e.arpMarker()->getViewSize(m);
        EXPECT_EQ(m, VSTGUI::CRect(261, 250, 270, 260));
        e.UpdateArpStep(9);
        e.arpMarker()->getViewSize(m);
        EXPECT_EQ(m, VSTGUI::CRect(341, 265, 350, 275));
        e.changeTVView(3);
        e.changeFxKbView(1);
    }
    auto session = openEditor(*vst);
    QebEditor& e = editorOf(synth);
    EXPECT_EQ(e.pane(), 0);
    EXPECT_EQ(e.fxKbView(), 0);
    EXPECT_TRUE(attached(e, 347));
    // The value display stays on top of the effect view.
    e.changeFxKbView(1);
    EXPECT_EQ(e.getFrame()->getView(e.getFrame()->getNbViews() - 1), e.valueDisplay());
    e.changeFxKbView(0);
    EXPECT_EQ(e.getFrame()->getView(e.getFrame()->getNbViews() - 1), e.valueDisplay());
}

TEST(SarnEditor, KnobDragAutomatesInsideAGestureAndShowsItsValue) {
    auto vst = openVst();
    VstSynth& synth = synthOf(*vst);
    auto session = openEditor(*vst);
    QebEditor& e = editorOf(synth);
    vst->takeHostRecords();
    const float before = synth.getParameter(29);
    VSTGUI::CRect k;
    e.control(29)->getViewSize(k);
    WindowRef w = session->window();
    const double x = (k.left + k.right) / 2.0, y = (k.top + k.bottom) / 2.0;
    platform::desktop::mouseDown(w, x, y);
    for (int i = 1; i <= 10; ++i) platform::desktop::mouseDrag(w, x, y - 3 * i);
    EXPECT_TRUE(e.valueDisplay()->isVisible());
    VSTGUI::CRect d;
    e.valueDisplay()->getViewSize(d);
    EXPECT_EQ(d, VSTGUI::CRect(k.left - 15, k.bottom + 7, k.right + 15, k.bottom + 23));
    char expected[64] = {};
    SetString(29, expected, synth.getParameter(29), &synth.engine(), sizeof expected);
    EXPECT_STREQ(e.valueDisplay()->getText(), expected);
    EXPECT_STRNE(expected, "");
    platform::desktop::mouseUp(w, x, y - 30);
    platform::desktop::advanceMs(50);
    EXPECT_FALSE(e.valueDisplay()->isVisible());
    EXPECT_GT(synth.getParameter(29), before);
    EXPECT_EQ(gestureOf(vst->takeHostRecords(), 29),
              (std::vector<HostRecord::Kind>{HostRecord::BeginEdit, HostRecord::Automate, HostRecord::EndEdit}));
}

using EventLog = ::test::AuEventLog;

TEST(SarnEditor, KnobDragReachesAnAudioUnitListenerInsideAGesture) {
    auto unit = openAu();
    auto session = openEditor(*unit);
    QebEditor& e = editorOf(*sarnOf(*unit).plugin());
    EventLog log(unit->unit(), 28);
    AudioUnitParameterValue before = 0;
    AudioUnitGetParameter(unit->unit(), 28, kAudioUnitScope_Global, 0, &before);
    VSTGUI::CRect k;
    e.control(28)->getViewSize(k);
    WindowRef w = session->window();
    const double x = (k.left + k.right) / 2.0, y = (k.top + k.bottom) / 2.0;
    platform::desktop::mouseDown(w, x, y);
    for (int i = 1; i <= 8; ++i) platform::desktop::mouseDrag(w, x, y + 3 * i);
    platform::desktop::mouseUp(w, x, y + 24);
    platform::desktop::advanceMs(300);
    AudioUnitParameterValue after = 0;
    AudioUnitGetParameter(unit->unit(), 28, kAudioUnitScope_Global, 0, &after);
    EXPECT_LT(after, before);
    EXPECT_EQ(log.kinds(), (std::vector<AudioUnitEventType>{kAudioUnitEvent_BeginParameterChangeGesture,
                                                            kAudioUnitEvent_ParameterValueChange,
                                                            kAudioUnitEvent_EndParameterChangeGesture}));
}

TEST(SarnEditor, ParameterAndProgramChangesReachTheControls) {
    auto vst = openVst();
    VstSynth& synth = synthOf(*vst);
    QebEditor& e = editorOf(synth);
    e.setParameter(28L, 0.25f);  // closed: nothing to change
    auto session = openEditor(*vst);
    e.setParameter(346L, 0.75f);
    EXPECT_FLOAT_EQ(e.control(346)->getValue(), 0.75f);
    const float keyboard = e.control(347)->getValue();
    e.setParameter(347L, 1.0f);
    e.setParameter(400L, 1.0f);
    EXPECT_FLOAT_EQ(e.control(347)->getValue(), keyboard);
    vst->setParameter(12, 0.3);
    EXPECT_FLOAT_EQ(e.control(12)->getValue(), 0.3f);
    vst->setProgram(5);
    for (int r : {0, 3, 28, 74, 160, 321}) EXPECT_FLOAT_EQ(e.control(r)->getValue(), synth.record(5).param[r]);
    auto* menu = dynamic_cast<VSTGUI::COptionMenu*>(e.control(331));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getCurrent(), 5);
    // A program change from MIDI on the audio thread shows at the next idle.
    render(*vst, 64, {note(0xC0, 7, 0)});
    platform::desktop::advanceMs(100);
    EXPECT_EQ(menu->getCurrent(), 7);
}

// The filter menu, slot 1's source menu and the preset menu, as the editor shows them.
std::vector<std::string> shownMenus(QebEditor& e) {
    std::vector<std::string> out;
    for (int row : {126, 128, 331}) {
        char text[256] = {};
        if (auto* menu = dynamic_cast<VSTGUI::COptionMenu*>(e.control(row))) menu->getCurrent(text);
        out.push_back(text);
    }
    return out;
}

// Filter type 17, slot 1 from "Const" (7) and the cutoff at 0.25 in the current program, named `name`.
void storeLoadedValues(VstSynth& synth, const char* name) {
    synth.setParameter(126, 17.0f);
    synth.setParameter(128, 7.0f);
    synth.setParameter(28, 0.25f);
    char text[32] = {};
    std::strncpy(text, name, sizeof text - 1);
    synth.setProgramName(text);
}

// Whether the editor shows what storeLoadedValues stored under `name`.
void expectShownAsLoaded(QebEditor& e, const std::string& name, const char* how) {
    const std::vector<std::string> shown = shownMenus(e);
    const int filterRow = vocabularyRow(allfilters, 21, 17.0f);
    ASSERT_GE(filterRow, 0);
    EXPECT_EQ(shown[0], allfilters[filterRow].text) << how;
    EXPECT_EQ(shown[1], "Const") << how;
    EXPECT_NE(shown[2].find(name), std::string::npos) << how << ": " << shown[2];
}

// A click at the centre of a row's control, as an editor script.
std::string clickControl(QebEditor& e, int row) {
    VSTGUI::CRect r;
    e.control(row)->getViewSize(r);
    const std::string at = std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
    return "down " + at + "\nup " + at + "\nwait 50\n";
}

TEST(SarnEditor, LoadsRefreshTheMenusAndThePresetName) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(PLUGINS_BINARY_DIR) / "tests/sarn/editor/loads";
    fs::create_directories(dir);
    const std::string fxp = (dir / "LoadedPatch.fxp").string(), fxb = (dir / "Loaded.fxb").string();

    auto vst = openVst();
    VstSynth& synth = synthOf(*vst);
    QebEditor& e = editorOf(synth);
    auto session = openEditor(*vst);
    const int program = synth.getProgram();
    const preset before = synth.record(program);
    const std::vector<std::string> original = shownMenus(e);
    auto restore = [&] {
        synth.record(program) = before;
        synth.setProgram(program);
        ASSERT_EQ(shownMenus(e), original);
    };

    // Saving a patch names the program after its file.
    storeLoadedValues(synth, "LoadedPatch");
    synth.LoadSave(fxp, 3);
    storeLoadedValues(synth, "Loaded Bank");
    synth.LoadSave(fxb, 1);
    storeLoadedValues(synth, "Loaded State");
    const std::vector<uint8_t> state = vst->saveState();
    restore();
    ASSERT_NE(original[0], allfilters[vocabularyRow(allfilters, 21, 17.0f)].text);
    ASSERT_NE(original[1], "Const");

    // "Load Patch..." and "Load Bank..." through their menus and panels, with a screenshot and the
    // host's view of the cutoff.
    std::ostringstream out;
    const std::string shot = (dir / "after-patch-load.png").string();
    runEditorScript(parseEditorScript("menu 1\ndialog " + fxp + "\n" + clickControl(e, 355) + "shot " + shot +
                                          "\nparam 28\n",
                                      "patch", session->width(), session->height()),
                    "patch", *session, *vst, out);
    expectShownAsLoaded(e, "LoadedPatch", "patch file");
    EXPECT_TRUE(fs::exists(shot));
    EXPECT_NE(out.str().find("param 28 = 0.25 "), std::string::npos) << out.str();
    restore();
    runEditorScript(parseEditorScript("menu 1\ndialog " + fxb + "\n" + clickControl(e, 356), "bank", session->width(),
                                      session->height()),
                    "bank", *session, *vst, out);
    expectShownAsLoaded(e, "Loaded Bank", "bank file");
    restore();
    // The host's state.
    vst->loadState(state);
    expectShownAsLoaded(e, "Loaded State", "host chunk");
    // Loaded on the audio thread: the editor follows at its next idle.
    restore();
    std::thread([&] { synth.setChunk(const_cast<uint8_t*>(state.data()), static_cast<VstInt32>(state.size()), false); })
        .join();
    platform::desktop::advanceMs(100);
    expectShownAsLoaded(e, "Loaded State", "chunk from another thread");
}

TEST(SarnEditor, RestoredAudioUnitStateRefreshesTheOpenView) {
    auto unit = openAu();
    VstSynth& synth = *sarnOf(*unit).plugin();
    QebEditor& e = editorOf(synth);
    auto session = openEditor(*unit);
    const int program = synth.getProgram();
    const preset before = synth.record(program);
    const std::vector<std::string> original = shownMenus(e);
    storeLoadedValues(synth, "Loaded State");
    const std::vector<uint8_t> state = unit->saveState();
    synth.record(program) = before;
    synth.setProgram(program);
    ASSERT_EQ(shownMenus(e), original);
    unit->loadState(state);
    expectShownAsLoaded(e, "Loaded State", "Audio Unit state");
}

// A host that shows the plug-in's editor in a window of its own, with no view and no view timer:
// the wrapper's timer still idles the editor every 40 ms.
TEST(SarnEditor, WrapperIdlesAnEditorShownWithoutItsView) {
    auto unit = openAu();
    Sarn& sarn = sarnOf(*unit);
    QebEditor& e = editorOf(*sarn.plugin());
    WindowRef window = platform::desktop::createWindow(0, 40, 840, 610, true);
    AEffect* effect = sarn.plugin()->getAeffect();
    effect->dispatcher(effect, effEditOpen, 0, 0, window, 0.0f);
    ASSERT_NE(e.getFrame(), nullptr);
    ASSERT_EQ(sarn.view(), nullptr);
    auto* presets = dynamic_cast<VSTGUI::COptionMenu*>(e.control(331));
    ASSERT_NE(presets, nullptr);
    platform::desktop::advanceMs(100);
    // A program change from MIDI on the render thread shows at the editor's next idle.
    for (int p : {7, 9, 11}) {
        std::thread([&] { render(*unit, 64, {note(0xC0, static_cast<uint8_t>(p), 0)}); }).join();
        EXPECT_NE(presets->getCurrent(), p);
        platform::desktop::advanceMs(40);
        EXPECT_EQ(presets->getCurrent(), p);
    }
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    DisposeWindow(window);
}

}  // namespace

// Reaches the instrument's link to its editor, so that a test can watch what the instrument tells it.
class VstSynthTestAccess {
public:
    static SarnEditorLink*& editorLink(VstSynth& s) { return s.m_pEditor; }
};

namespace {

// Stands between the instrument and its own editor for as long as it lives and records the
// parameters the instrument sends the editor; everything else goes on to the editor unchanged.
class EditorUpdates : public SarnEditorLink {
public:
    explicit EditorUpdates(VstSynth& s) : m_synth(s), m_editor(VstSynthTestAccess::editorLink(s)) {
        VstSynthTestAccess::editorLink(s) = this;
    }
    ~EditorUpdates() override { VstSynthTestAccess::editorLink(m_synth) = m_editor; }
    AEffEditor* vstEditor() override { return m_editor->vstEditor(); }
    void setParameter(long index, float value) override {
        sent.push_back(index);
        m_editor->setParameter(index, value);
    }
    void setProgram(int program, bool full) override { m_editor->setProgram(program, full); }
    void UpdateAllPresetNames() override { m_editor->UpdateAllPresetNames(); }
    void UpdateMM() override { m_editor->UpdateMM(); }
    void ShowArpPointer() override { m_editor->ShowArpPointer(); }
    void PressKeyFromEngine(int note, bool held) override { m_editor->PressKeyFromEngine(note, held); }
    void KbUpdate() override { m_editor->KbUpdate(); }
    std::vector<long> sent;

private:
    VstSynth& m_synth;
    SarnEditorLink* m_editor;
};

// The entry a menu of the editor shows.
std::string shownEntry(QebEditor& e, int row) {
    if (auto* dest = dynamic_cast<CDestinationMenu*>(e.control(row))) {
        const int r = dest->storedRow();
        return r >= 0 ? alldest[r].text : "";
    }
    char text[256] = {};
    if (auto* menu = dynamic_cast<VSTGUI::COptionMenu*>(e.control(row))) menu->getCurrent(text);
    return text;
}

// A click on the pane switch that shows pane 0..3 of the centre display.
std::string showPane(QebEditor& e, int pane) {
    VSTGUI::CRect tabs;
    e.control(343)->getViewSize(tabs);
    static const int dx[4] = {10, 40, 200, 280};
    const std::string at = std::to_string(static_cast<int>(tabs.left) + dx[pane]) + " " +
                           std::to_string(static_cast<int>((tabs.top + tabs.bottom) / 2));
    return "down " + at + "\nup " + at + "\nwait 50\n";
}

TEST(SarnEditor, MenuChoicesShowTheChosenEntryWithoutAnEditorUpdate) {
    using namespace sarnparam;
    auto vst = openVst();
    VstSynth& synth = synthOf(*vst);
    auto session = openEditor(*vst);
    QebEditor& e = editorOf(synth);
    // A program whose menus start from their first entries, shown as the editor shows a program.
    for (int i : {126, 128, 129, 192, 224}) synth.setParameter(i, 0.0f);
    synth.setParameter(kArpMode, 3.0f);  // "Mode: Chord"
    synth.setProgram(synth.getProgram());
    ASSERT_EQ(shownEntry(e, kFilterType), "Lowpass 12dB");

    struct Case {
        int row, pane;
        std::string answer;  // the menu item chosen, from 1, a path into a sub-menu
        const char* shown;
        float stored;
        bool echoed;  // the destination sub-menus set their parameter through setParameter
    };
    const Case cases[] = {
        {kFilterType, 0, "3", "LP Ladder 12dB", 17.0f, false},
        {kModSrc, 1, "7", "Const", 7.0f, false},
        {kModSrc + 1, 1, "26", "Amp Env", 22.0f, false},
        {kModVoc, 1, "16", "3+4", 18.0f, false},
        {kModDst, 1, "4/5", "Filter Type", 13.0f, true},
        {kArpMode, 3, "3", "Mode: Dynamic", 5.0f, false},
    };
    std::ostringstream out;
    for (const Case& c : cases) {
        EditorUpdates updates(synth);
        runEditorScript(parseEditorScript(showPane(e, c.pane) + "menu " + c.answer + "\n" + clickControl(e, c.row),
                                          "choice", session->width(), session->height()),
                        "choice", *session, *vst, out);
        EXPECT_EQ(shownEntry(e, c.row), c.shown) << "row " << c.row;
        EXPECT_EQ(synth.getParameter(c.row), c.stored) << "row " << c.row;
        if (!c.echoed) {
            EXPECT_TRUE(updates.sent.empty()) << "row " << c.row << ": " << updates.sent.size();
        }
        render(*vst, 64);
        platform::desktop::advanceMs(100);
        EXPECT_EQ(shownEntry(e, c.row), c.shown) << "row " << c.row << " after a block";
    }

    // The filter rocker and a menu's wheel step from the entry chosen.
    EditorUpdates updates(synth);
    VSTGUI::CRect rocker;
    e.control(342)->getViewSize(rocker);
    // Its top left corner: the -1 half whichever way it rocks.
    const std::string left = std::to_string(static_cast<int>(rocker.left) + 2) + " " +
                             std::to_string(static_cast<int>(rocker.top) + 2);
    VSTGUI::CRect source;
    e.control(kModSrc)->getViewSize(source);
    const std::string onSource = std::to_string(static_cast<int>((source.left + source.right) / 2)) + " " +
                                 std::to_string(static_cast<int>((source.top + source.bottom) / 2));
    runEditorScript(parseEditorScript(showPane(e, 1) + "down " + left + "\nup " + left + "\nwait 50\nwheel " +
                                          onSource + " 1\nwait 50\n",
                                      "steps", session->width(), session->height()),
                    "steps", *session, *vst, out);
    EXPECT_EQ(shownEntry(e, kFilterType), "LP Ladder 24dB");
    EXPECT_EQ(synth.getParameter(kFilterType), 7.0f);
    EXPECT_EQ(shownEntry(e, kModSrc), "Random");
    EXPECT_EQ(synth.getParameter(kModSrc), 6.0f);
    EXPECT_TRUE(updates.sent.empty()) << updates.sent.size();
}

TEST(SarnEditor, TheFilterMenusWheelStepsOverSeparators) {
    using namespace sarnparam;
    auto vst = openVst();
    VstSynth& synth = synthOf(*vst);
    auto session = openEditor(*vst);
    QebEditor& e = editorOf(synth);
    VSTGUI::CRect menu;
    e.control(kFilterType)->getViewSize(menu);
    const std::string onMenu = std::to_string(static_cast<int>((menu.left + menu.right) / 2)) + " " +
                               std::to_string(static_cast<int>((menu.top + menu.bottom) / 2));
    struct Case {
        int from, distance, to;  // rows of allfilters
    };
    std::vector<Case> cases;
    for (int r = 0; r < 21; ++r)
        if (allfilters[r].id == 111) {
            cases.push_back({r - 1, 1, r + 1});
            cases.push_back({r + 1, -1, r - 1});
        }
    ASSERT_EQ(cases.size(), 6u);
    // At the ends the entry stays.
    cases.push_back({0, -1, 0});
    cases.push_back({20, 1, 20});
    std::ostringstream out;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(allfilters[c.from].text) + (c.distance > 0 ? " +1" : " -1"));
        synth.setParameter(kFilterType, static_cast<float>(allfilters[c.from].id));
        synth.setProgram(synth.getProgram());
        ASSERT_EQ(shownEntry(e, kFilterType), allfilters[c.from].text);
        runEditorScript(parseEditorScript(showPane(e, 0) + "wheel " + onMenu + " " + std::to_string(c.distance) +
                                              "\nwait 50\n",
                                          "wheel", session->width(), session->height()),
                        "wheel", *session, *vst, out);
        EXPECT_EQ(shownEntry(e, kFilterType), allfilters[c.to].text);
        EXPECT_EQ(synth.getParameter(kFilterType), static_cast<float>(allfilters[c.to].id));
        EXPECT_NE(allfilters[c.to].id, 111);
    }
}

VstIntPtr hostOfVersion(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

VstIntPtr hostWithoutVersion(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

TEST(SarnWyxEntry, TheSecondEntryMakesTheInstrumentAndIsNotExported) {
    setUpProcess();
    EXPECT_EQ(Main(&hostWithoutVersion), nullptr);
    AEffect* fx = Main(&hostOfVersion);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->uniqueID, static_cast<VstInt32>(FourCharCodeOf("SRWX")));
    EXPECT_EQ(fx->numParams, 111);
    fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0f);

    const std::string so = std::string(PLUGINS_BUNDLE_DIR) + "/SarnWyx.bundle/Contents/MacOS/SarnWyx.so";
    void* bundle = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(bundle, nullptr) << dlerror();
    EXPECT_NE(dlsym(bundle, "VSTPluginMain"), nullptr);
    EXPECT_EQ(dlsym(bundle, "Main"), nullptr);
    dlclose(bundle);
}

TEST(SarnEditor, TextKnobsAndTheWaveKnobShowTheirWords) {
    auto vst = openVst();
    VstSynth& synth = synthOf(*vst);
    auto session = openEditor(*vst);
    QebEditor& e = editorOf(synth);
    auto* amount = dynamic_cast<VSTGUI::CMyKnob*>(e.control(160));
    ASSERT_NE(amount, nullptr);
    // The words follow the engine's ids, which take stored values at the next block.
    synth.setParameter(192, 88.0f);
    render(*vst, 64);
    amount->setValue(0.75f);
    EXPECT_EQ(amount->text(), "+18");
    synth.setParameter(192, 13.0f);
    EXPECT_EQ(amount->text(), "+18");
    render(*vst, 64);
    EXPECT_EQ(amount->text(), "LP+Sat");
    synth.setParameter(128, 0.0f);
    synth.setParameter(192, 3.0f);
    render(*vst, 64);
    amount->setValue(0.5f);
    EXPECT_EQ(amount->text(), "---");
    // A source id the engine does not know is no source.
    synth.setParameter(128, 30.0f);
    render(*vst, 64);
    EXPECT_EQ(amount->text(), "---");
    synth.setParameter(128, 7.0f);
    render(*vst, 64);
    EXPECT_EQ(amount->text(), "0");
    struct Case {
        int row;
        float v;
        const char* text;
    };
    const Case cases[] = {{256, 0.0f, "01: ---"},        {256, 1.0f, "01: Tie"},       {256, 1.0f / 128, "01: C-1"},
                          {256, 13.0f / 128, "01: C-2"}, {73, 0.5f, "Swing: +0 %"},    {72, 0.25f, "Length: -50 %"},
                          {321, 0.125f, "Voices: 16"},   {340, 2.0f / 64, "Bend up: 2"}, {320, 0.0f, "Steps: 1"}};
    for (const Case& c : cases) {
        auto* k = dynamic_cast<VSTGUI::CMyKnob*>(e.control(c.row));
        ASSERT_NE(k, nullptr) << c.row;
        k->setValue(c.v);
        EXPECT_EQ(k->text(), c.text) << "row " << c.row;
    }
    // The rate's words follow the engine's sync, which takes a stored "Arp Sync" at the next block.
    auto* rate = dynamic_cast<VSTGUI::CMyKnob*>(e.control(71));
    ASSERT_NE(rate, nullptr);
    synth.setParameter(114, 0.0f);
    render(*vst, 64);
    rate->setValue(0.0f);
    EXPECT_EQ(rate->text(), "Rate: 0.1 Hz");
    synth.setParameter(114, 1.0f);
    EXPECT_EQ(rate->text(), "Rate: 0.1 Hz");
    render(*vst, 64);
    EXPECT_EQ(rate->text(), std::string("Rate: ") + arplengths[3].text);
    // A fingering's words follow the engine's arpeggiator mode.
    auto* finger = dynamic_cast<VSTGUI::CMyKnob*>(e.control(288));
    ASSERT_NE(finger, nullptr);
    synth.setParameter(sarnparam::kArpMode, 0.0f);
    render(*vst, 64);
    finger->setValue(0.25f);
    EXPECT_EQ(finger->text(), "32");
    synth.setParameter(sarnparam::kArpMode, 5.0f);
    EXPECT_EQ(finger->text(), "32");
    render(*vst, 64);
    EXPECT_EQ(finger->text(), "3rd");
    // A double click on a matrix amount sets it to no modulation.
    amount->setValue(0.9f);
    amount->setOldValue(0.9f);
    VSTGUI::CPoint where(380, 255);
    amount->onMouseDown(where, VSTGUI::kLButton | VSTGUI::kDoubleClick);
    EXPECT_FLOAT_EQ(amount->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(synth.getParameter(160), 0.5f);
}

TEST(SarnEditor, ValueDisplayStaysInsideTheFrameBelowLowKnobs) {
    auto vst = openVst();
    VstSynth& synth = synthOf(*vst);
    auto session = openEditor(*vst);
    QebEditor& e = editorOf(synth);
    auto* strip = new VSTGUI::CBitmap(113);
    auto* knob = new VSTGUI::CMeridelKnob(VSTGUI::CRect(300, 565, 335, 600), &e, 29, 63, 36, strip, e.valueDisplay());
    strip->forget();
    e.getFrame()->addView(knob);
    VSTGUI::CPoint where(317, 580);
    knob->onMouseDown(where, VSTGUI::kLButton);
    VSTGUI::CRect d;
    e.valueDisplay()->getViewSize(d);
    EXPECT_EQ(d.top, 592);
    EXPECT_EQ(d.bottom, 608);
    knob->onMouseUp(where, VSTGUI::kLButton);
    // A right click pops up the learn menu, then the kit's knob answers the click (a knob takes
    // only the left button), on the picture knob and on the wave knob alike.
    auto* wave = dynamic_cast<VSTGUI::CMacKnob*>(e.control(4));
    ASSERT_NE(wave, nullptr);
    for (VSTGUI::CControl* k : {static_cast<VSTGUI::CControl*>(knob), static_cast<VSTGUI::CControl*>(wave)}) {
        platform::desktop::clearLog();
        platform::desktop::answerMenu({});
        VSTGUI::CRect r;
        k->getViewSize(r);
        VSTGUI::CPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        EXPECT_EQ(k->onMouseDown(at, VSTGUI::kRButton), VSTGUI::kMouseEventNotHandled);
        EXPECT_FALSE(platform::desktop::log().empty());
    }
}

TEST(SarnEditor, WaveKnobDrawsItsWave) {
    auto vst = openVst();
    VstSynth& synth = synthOf(*vst);
    auto session = openEditor(*vst);
    QebEditor& e = editorOf(synth);
    WindowRef w = session->window();
    VSTGUI::CRect k;
    e.control(4)->getViewSize(k);
    // Bright pixels in the part the wave is drawn in (right of the number and of "Off").
    auto lit = [&] {
        platform::desktop::advanceMs(100);
        platform::desktop::pumpDraws();
        const platform::Surface s = platform::windowSurface(w);
        int n = 0;
        for (long y = k.top; y < k.bottom; ++y)
            for (long x = k.left + 44; x < k.right; ++x) n += s.pixels[s.rowBytes * y + 4 * x + 1] > 150;
        return n;
    };
    vst->setParameter(4, 0.0);
    const int off = lit();
    vst->setParameter(4, 0.54);
    const int on = lit();
    EXPECT_EQ(off, 0);
    EXPECT_GT(on, 8);
    // The wave knob stops at wave 69.
    e.control(4)->setValue(1.0f);
    auto* wave = dynamic_cast<VSTGUI::CMacKnob*>(e.control(4));
    ASSERT_NE(wave, nullptr);
    EXPECT_FLOAT_EQ(wave->getMax(), 0.54f);
}

TEST(SarnEditor, OpenRenderAndCloseWhileAnotherThreadPlays) {
    auto vst = openVst();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        int k = 0;
        while (!stop.load()) {
            std::vector<MidiEvent> midi;
            if (k % 8 == 0) midi.push_back(note(0x90, static_cast<uint8_t>(48 + k % 24), 100));
            if (k % 8 == 4) midi.push_back(note(0x80, static_cast<uint8_t>(48 + (k - 4) % 24), 0));
            if (k % 5 == 0) midi.push_back(note(0xB0, 74, static_cast<uint8_t>(k % 128)));
            render(*vst, 256, midi);
            ++k;
        }
    });
    for (int i = 0; i < 20; ++i) {
        auto session = openEditor(*vst);
        platform::desktop::advanceMs(30);
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(synthOf(*vst).getEditor()->isOpen(), false);
}

// Values sent from another thread while the main thread closes and reopens the editor: once
// close has returned, none of them reaches a control (the thread sanitizer cannot show a late
// call, so the test looks for one: a control kept alive past close must not change).
TEST(SarnEditor, NoCallFromAnotherThreadReachesAControlAfterCloseReturned) {
    auto vst = openVst();
    auto session = openEditor(*vst);
    QebEditor& e = editorOf(synthOf(*vst));
    constexpr int kRow = 20;
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread audio([&] {
        long k = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            e.setParameter(kRow, (++k & 1) ? 0.25f : 0.75f);
            sent.store(k, std::memory_order_relaxed);
        }
    });
    long late = 0;
    int starved = -1;  // a round in which the sender sent nothing for the round's bound
    bool reopened = true;
    for (int round = 0; round < 40 && starved < 0 && reopened; ++round) {
        CControl* c = e.control(kRow);
        if (c == nullptr) {
            ADD_FAILURE() << "no control in row " << kRow << ", round " << round;
            break;
        }
        c->remember();
        // Values reach the open editor, and go on being sent after it closed.
        const long before = sent.load(std::memory_order_relaxed);
        if (!racing::awaitAtLeast(sent, before + 2))
            starved = round;
        e.close();
        const float closedAt = c->getValue();
        const long after = sent.load(std::memory_order_relaxed);
        if (!racing::awaitAtLeast(sent, after + 4))
            starved = round;
        late += c->getValue() != closedAt;
        c->forget();
        reopened = e.open(session->window());
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(starved, -1) << "the round in which nothing was sent";
    EXPECT_TRUE(reopened);
}

TEST(SarnEditor, ViewOpensOnceTimesAndClosesTheEditorWhenDestroyed) {
    auto unit = openAu();
    Sarn& sarn = sarnOf(*unit);
    QebEditor& e = editorOf(*sarn.plugin());
    {
        auto session = openEditor(*unit);
        auto* view = static_cast<AUVSTView*>(sarn.view());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(AUVSTView::isLive(view));
        EXPECT_EQ(view->plugin(), sarn.plugin());
        EXPECT_TRUE(view->hasTimer());
        VSTGUI::CFrame* first = e.getFrame();
        ASSERT_NE(first, nullptr);
        // A second CreateUI closes the first editor, opens it again and adds no second timer.
        EXPECT_EQ(view->CreateUI(0, 0), noErr);
        EXPECT_TRUE(view->hasTimer());
        EXPECT_NE(e.getFrame(), nullptr);
        EXPECT_EQ(view->width(), 840);
        EXPECT_EQ(view->height(), 610);
        // The plug-in sizes the view it registered.
        EXPECT_TRUE(sarn.plugin()->sizeWindow(700, 500));
        EXPECT_EQ(view->width(), 700);
    }
    EXPECT_EQ(e.getFrame(), nullptr);
    EXPECT_FALSE(e.isOpen());
    void* registered = reinterpret_cast<void*>(1);
    UInt32 size = sizeof registered;
    ASSERT_EQ(AudioUnitGetProperty(unit->unit(), Sarn::kPrivateView, kAudioUnitScope_Global, 0, &registered, &size),
              noErr);
    EXPECT_EQ(registered, nullptr);
    EXPECT_FALSE(sarn.plugin()->sizeWindow(700, 500));
    // Only a live view can be registered.
    void* stranger = &sarn;
    EXPECT_NE(AudioUnitSetProperty(unit->unit(), Sarn::kPrivateView, kAudioUnitScope_Global, 0, &stranger,
                                   sizeof stranger),
              noErr);
}

}  // namespace

namespace {

// A host that disposes of the unit while its view is still open: the view lets go of the unit
// and its editor, its timer stops, and idling or closing it afterwards touches nothing freed.
TEST(SarnEditor, ViewOutlivingItsUnitDetachesFromIt) {
    for (const bool idleAfter : {false, true}) {
        auto unit = openAu();
        auto session = openEditor(*unit);
        Sarn& sarn = sarnOf(*unit);
        auto* view = static_cast<AUVSTView*>(sarn.view());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(editorOf(*sarn.plugin()).isOpen());
        platform::desktop::advanceMs(120);

        unit.reset();
        EXPECT_TRUE(AUVSTView::isLive(view));
        EXPECT_EQ(view->plugin(), nullptr);
        EXPECT_EQ(view->GetEditAudioUnit(), nullptr);
        EXPECT_FALSE(view->hasTimer());
        if (idleAfter) {
            platform::desktop::advanceMs(200);
            view->setSize(300, 200);
            EXPECT_NE(view->CreateUI(0, 0), noErr);
        }
        session.reset();
        EXPECT_FALSE(AUVSTView::isLive(view));
    }
}

}  // namespace
