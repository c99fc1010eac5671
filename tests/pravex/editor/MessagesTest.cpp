// The editor's handling of the instrument's messages, on an editor object opened without a window
// on the built instrument: what each message changes, messages from another thread waiting for
// the next idle tick, the newest of two updates winning, and nothing stale after a reopening.
#include <gtest/gtest.h>

#include <AudioUnit/AudioUnit.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "host/au/AuPlugin.h"
#include "host/lib/PluginLoader.h"
#include "platform/Clock.h"
#include "pravex/editor/CSynthEditor.h"
#include "pravex/shell/instrument/EditorLink.h"
#include "tests/pravex/editor/BundlePictures.h"

using namespace host;
using namespace VSTGUI;

namespace {

const bool kFakeClock = (platform::useFakeClock(0.0), true);

struct OpenEditor {
    BundlePictures pictures;
    std::unique_ptr<Plugin> plugin = loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle", Api::AudioUnit);
    AudioUnit unit = static_cast<au::AuPlugin&>(*plugin).unit();
    CSynthEditor editor{unit};

    OpenEditor()
    {
        AudioUnitInitialize(unit);
        editor.open(nullptr);
    }
    ~OpenEditor()
    {
        if (editor.IsOpen())
            editor.close();
    }

    void setProgram(int32_t p)
    {
        AudioUnitSetProperty(unit, OSTDIG::kPropProgram, kAudioUnitScope_Global, 0, &p, sizeof p);
    }
    void setParameter(int index, float value)
    {
        AudioUnitSetParameter(unit, static_cast<AudioUnitParameterID>(index), kAudioUnitScope_Global, 0, value, 0);
    }
    std::string entry(int i) const
    {
        const char* e = editor.Display()->presetMenu->getEntry(i);
        return e ? e : "";
    }
    int selected() const { return static_cast<int>(editor.Display()->presetMenu->getValue()); }
    std::string status(int i) const { return editor.Display()->StatusLabel(i)->getLabel(); }
    bool keyLit(int note) const
    {
        CKeyboardView* octave = editor.Keyboard(note / 12 - 3);
        return octave->Key(note % 12)->getValue() > 0.f;
    }
};

// The message as sent from a thread of its own, as a host's worker or the render thread would.
void SendFromAnotherThread(CSynthEditor& editor, int code, void* data1, void* data2)
{
    std::thread([&] { editor.OnPluginMessage(code, data1, data2); }).join();
}

// The first control of the parameter in a panel and the panels inside it.
CControl* FindControl(CViewContainer* panel, long tag)
{
    for (long i = 0; i < panel->getNbViews(); ++i) {
        CView* v = panel->getView(i);
        if (auto* c = dynamic_cast<CControl*>(v); c && c->getTag() == tag)
            return c;
        if (auto* inner = dynamic_cast<CViewContainer*>(v))
            if (CControl* c = FindControl(inner, tag))
                return c;
    }
    return nullptr;
}

constexpr int kFilterAReso = 45;

}  // namespace

TEST(EditorMessages, ProgramListRefillsAndSelectsTheBankOfItsProgram)
{
    OpenEditor e;
    ASSERT_EQ(e.editor.Display()->GetBank(), 0);
    int32_t p = 300;  // bank 2, entry 44
    e.editor.OnPluginMessage(OSTDIG::kMsgProgramList, &p, nullptr);
    EXPECT_EQ(e.editor.Display()->GetBank(), 2);
    EXPECT_EQ(e.entry(0).rfind("257: ", 0), 0u) << e.entry(0);
    EXPECT_EQ(e.entry(127).rfind("384: ", 0), 0u) << e.entry(127);
    EXPECT_EQ(e.selected(), 44);
}

TEST(EditorMessages, MessagesFromAnotherThreadArriveAtTheNextIdle)
{
    struct Case {
        const char* what;
        int code;
        std::function<void(OpenEditor&)> send;
        std::function<bool(OpenEditor&)> arrived;
    };
    const Case cases[] = {
        {"7 program name", OSTDIG::kMsgProgramName,
         [](OpenEditor& e) {
             // The instrument renames its current program (3) and tells the editor.
             e.setProgram(3);
             e.editor.idle();
             char name[OSTDIG::kPathPropertySize] = "Renamed";
             AudioUnitSetProperty(e.unit, OSTDIG::kPropSetProgramName, kAudioUnitScope_Global, 0, name, sizeof name);
             int32_t idx = 3;
             SendFromAnotherThread(e.editor, OSTDIG::kMsgProgramName, name, &idx);
         },
         [](OpenEditor& e) { return e.entry(3) == "004: Renamed"; }},
        {"8 program list", OSTDIG::kMsgProgramList,
         [](OpenEditor& e) {
             int32_t p = 130;
             SendFromAnotherThread(e.editor, OSTDIG::kMsgProgramList, &p, nullptr);
         },
         [](OpenEditor& e) { return e.editor.Display()->GetBank() == 1 && e.selected() == 2; }},
        {"9 error", OSTDIG::kMsgError,
         [](OpenEditor& e) {
             char text[] = "Error reading bank file";
             SendFromAnotherThread(e.editor, OSTDIG::kMsgError, text, nullptr);
         },
         [](OpenEditor& e) { return e.status(0) == "Error reading bank file" && e.status(2).empty(); }},
        {"11 clear learn", OSTDIG::kMsgMidiLearnReset,
         [](OpenEditor& e) {
             float v = 1.f;
             SendFromAnotherThread(e.editor, OSTDIG::kMsgMidiLearnReset, &v, nullptr);
         },
         [](OpenEditor& e) { return e.editor.Header()->clearLearn->getValue() == 1.f; }},
        {"12 editor page", OSTDIG::kMsgEditorPage,
         [](OpenEditor& e) {
             int32_t page = 5;
             SendFromAnotherThread(e.editor, OSTDIG::kMsgEditorPage, &page, nullptr);
         },
         [](OpenEditor& e) { return e.editor.Display()->GetFxPage() == 5; }},
        {"13 step group", OSTDIG::kMsgEditorArpState,
         [](OpenEditor& e) {
             float group = 1.f;
             SendFromAnotherThread(e.editor, OSTDIG::kMsgEditorArpState, &group, nullptr);
         },
         [](OpenEditor& e) { return e.editor.Display()->arpeggiator->ShownGroup() == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenEditor e;
        c.send(e);
        EXPECT_FALSE(c.arrived(e)) << "applied on the sending thread";
        e.editor.idle();
        EXPECT_TRUE(c.arrived(e));
    }
}

// Message 7 for a program of a bank that is not shown writes its name into entry idx mod 128 and
// selects it, whether it comes on the main thread or from another one (then at the next idle).
TEST(EditorMessages, AProgramNameOutsideTheShownBankTakesEntryIdxMod128OnEitherThread)
{
    for (const bool fromAnotherThread : {false, true}) {
        SCOPED_TRACE(fromAnotherThread ? "from another thread" : "on the main thread");
        OpenEditor e;
        // Program 200 (bank 1, entry 72) of the instrument is renamed; bank 0 stays shown.
        e.setProgram(200);
        char name[OSTDIG::kPathPropertySize] = "Far away";
        AudioUnitSetProperty(e.unit, OSTDIG::kPropSetProgramName, kAudioUnitScope_Global, 0, name, sizeof name);
        e.setProgram(0);
        e.editor.idle();
        ASSERT_EQ(e.editor.Display()->GetBank(), 0);
        ASSERT_EQ(e.entry(72).rfind("073: ", 0), 0u) << e.entry(72);
        int32_t idx = 200;
        if (fromAnotherThread) {
            SendFromAnotherThread(e.editor, OSTDIG::kMsgProgramName, name, &idx);
            e.editor.idle();
        } else {
            e.editor.OnPluginMessage(OSTDIG::kMsgProgramName, name, &idx);
        }
        EXPECT_EQ(e.entry(72), "201: Far away");
        EXPECT_EQ(e.selected(), 72);
        EXPECT_EQ(e.editor.Display()->GetBank(), 0);
    }
}

// Menu messages from other threads are applied at the next idle in the order they came: a rename
// of a program outside the shown bank followed by a change to a later bank leaves the refilled
// bank's own names; the other way round the rename lands after the refill, as on the main thread.
TEST(EditorMessages, WaitingMenuMessagesApplyInTheOrderTheyCame)
{
    struct Case {
        const char* what;
        bool renameFirst;
        const char* entry72;  // of the refilled bank 2, where program 328 stands
        int selected;
    };
    const Case cases[] = {
        {"rename, then program 300", true, "329: ", 44},
        {"program 300, then rename", false, "201: Far away", 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenEditor e;
        // Program 200 (bank 1, entry 72) is renamed in the instrument; bank 0 stays shown.
        e.setProgram(200);
        char name[OSTDIG::kPathPropertySize] = "Far away";
        AudioUnitSetProperty(e.unit, OSTDIG::kPropSetProgramName, kAudioUnitScope_Global, 0, name, sizeof name);
        e.setProgram(0);
        e.editor.idle();
        ASSERT_EQ(e.editor.Display()->GetBank(), 0);
        int32_t idx = 200, program = 300;
        std::thread([&] {
            if (c.renameFirst)
                e.editor.OnPluginMessage(OSTDIG::kMsgProgramName, name, &idx);
            e.editor.OnPluginMessage(OSTDIG::kMsgProgram, &program, nullptr);
            if (!c.renameFirst)
                e.editor.OnPluginMessage(OSTDIG::kMsgProgramName, name, &idx);
        }).join();
        e.editor.idle();
        EXPECT_EQ(e.editor.Display()->GetBank(), 2);
        EXPECT_EQ(e.entry(72).rfind(c.entry72, 0), 0u) << e.entry(72);
        EXPECT_EQ(e.entry(71).rfind("328: ", 0), 0u) << e.entry(71);
        EXPECT_EQ(e.selected(), c.selected);
    }
}

// More waiting menu messages than the editor keeps: the idle tick ends with the bank of the
// instrument's current program, whatever the kept ones showed.
TEST(EditorMessages, TooManyWaitingMenuMessagesEndWithTheInstrumentsProgram)
{
    OpenEditor e;
    e.setProgram(130);
    std::thread([&] {
        for (int32_t k = 0; k < 200; ++k) {
            int32_t p = 256 + k % 128;
            e.editor.OnPluginMessage(OSTDIG::kMsgProgram, &p, nullptr);
        }
    }).join();
    e.editor.idle();
    EXPECT_EQ(e.editor.Display()->GetBank(), 1);
    EXPECT_EQ(e.selected(), 2);
    EXPECT_EQ(e.entry(0).rfind("129: ", 0), 0u) << e.entry(0);
}

TEST(EditorMessages, TheNewestOfTwoUpdatesWins)
{
    OpenEditor e;
    CControl* reso = FindControl(e.editor.PartPanel(2), kFilterAReso);
    ASSERT_NE(reso, nullptr);
    // A parameter echo waiting from the render thread, then a newer one on the main thread.
    int32_t index = kFilterAReso;
    float older = 0.2f, newer = 0.8f;
    SendFromAnotherThread(e.editor, OSTDIG::kMsgParameter, &index, &older);
    e.editor.OnPluginMessage(OSTDIG::kMsgParameter, &index, &newer);
    e.editor.idle();
    EXPECT_FLOAT_EQ(reso->getValue(), 0.8f);

    // Program changes: waiting ones from other threads in order, then one on the main thread.
    int32_t first = 300, second = 140, last = 5;
    SendFromAnotherThread(e.editor, OSTDIG::kMsgProgram, &first, nullptr);
    SendFromAnotherThread(e.editor, OSTDIG::kMsgProgram, &second, nullptr);
    e.editor.idle();
    EXPECT_EQ(e.editor.Display()->GetBank(), 1);
    EXPECT_EQ(e.selected(), 12);
    SendFromAnotherThread(e.editor, OSTDIG::kMsgProgram, &first, nullptr);
    e.editor.OnPluginMessage(OSTDIG::kMsgProgram, &last, nullptr);
    e.editor.idle();
    EXPECT_EQ(e.editor.Display()->GetBank(), 0);
    EXPECT_EQ(e.selected(), 5);

    // The status line shows whichever came last: the touched parameter's echo or an error.
    char error[] = "Unable to open file";
    float value = 0.5f;
    e.editor.valueChanged(reso);  // the touched parameter is now 45
    SendFromAnotherThread(e.editor, OSTDIG::kMsgParameter, &index, &value);
    SendFromAnotherThread(e.editor, OSTDIG::kMsgError, error, nullptr);
    e.editor.idle();
    EXPECT_EQ(e.status(0), "Unable to open file");
    SendFromAnotherThread(e.editor, OSTDIG::kMsgError, error, nullptr);
    SendFromAnotherThread(e.editor, OSTDIG::kMsgParameter, &index, &value);
    e.editor.idle();
    EXPECT_EQ(e.status(0), "Filter A Reso");
    EXPECT_EQ(e.status(1), "=");
}

TEST(EditorMessages, AReopenedEditorShowsTheInstrumentsCurrentValues)
{
    OpenEditor e;
    e.setParameter(kFilterAReso, 0.3f);
    e.setProgram(0);
    // Updates from the render thread that the closing editor never applied.
    int32_t index = kFilterAReso, program = 300, note = 60, used = 7, available = 16;
    float stale = 0.9f, learn = 1.f;
    uint8_t on = 1;
    SendFromAnotherThread(e.editor, OSTDIG::kMsgParameter, &index, &stale);
    SendFromAnotherThread(e.editor, OSTDIG::kMsgProgram, &program, nullptr);
    SendFromAnotherThread(e.editor, OSTDIG::kMsgKey, &note, &on);
    SendFromAnotherThread(e.editor, OSTDIG::kMsgVoiceCount, &used, &available);
    SendFromAnotherThread(e.editor, OSTDIG::kMsgMidiLearn, &learn, nullptr);
    char error[] = "Invalid preset file";
    SendFromAnotherThread(e.editor, OSTDIG::kMsgError, error, nullptr);
    e.editor.close();
    e.editor.open(nullptr);
    e.editor.idle();
    CControl* reso = FindControl(e.editor.PartPanel(2), kFilterAReso);
    ASSERT_NE(reso, nullptr);
    EXPECT_FLOAT_EQ(reso->getValue(), 0.3f);
    EXPECT_EQ(e.editor.Display()->GetBank(), 0);
    EXPECT_EQ(e.selected(), 0);
    EXPECT_FALSE(e.keyLit(60));
    EXPECT_EQ(e.editor.Header()->midiLearn->getValue(), 0.f);
    EXPECT_NE(e.status(0), "Invalid preset file");
}
