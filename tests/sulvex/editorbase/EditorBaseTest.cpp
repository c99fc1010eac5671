// CTenrosaEditor and the idle list, and Arbel_AUView on a unit made here that answers the
// instance and view properties as the effect's shell does.
#include <gtest/gtest.h>

#include <AudioToolbox/AudioToolboxStandIn.h>

#include "AUEffectBase.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "sulvex/framework/ArbelAU.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/Arbel_AUView.h"
#include "sulvex/framework/editor/CTenrosaEditor.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/Tenro_ActionButton.h"
#include "sulvex/gui/toolkit/Tenro_Label.h"

#include <vector>

namespace desk = platform::desktop;

namespace {

// The comma expression makes the call while the program's statics are initialised, ahead of the
// test bodies, and leaves true as the constant's value.
const bool kFakeClock = (platform::useFakeClock(0.0), true);

// Shared by every CountingFrame in the program, so a test that reads it sets it to 0 first.
int gFramesDeleted = 0;

struct CountingFrame : Tenro::CFrame {
    using CFrame::CFrame;
    ~CountingFrame() override { ++gFramesDeleted; }
};

// Its frames are CountingFrames, so a test can tell a closed frame from a deleted one. The 120 by
// 80 set here is the size the view test later expects of the pane.
struct TestEditor : CTenrosaEditor {
    explicit TestEditor(void* plugin = nullptr) : CTenrosaEditor(plugin) { setSize(120, 80); }
    Tenro::CFrame* getNewCreateFrame(const Tenro::CRect& size, void* window,
                                     Tenro::VSTGUIEditorInterface* editor) override {
        return new CountingFrame(size, window, editor);
    }
    void prepeareGUI() override { ++prepared; }
    // Counts before calling back in, so a nested idle that got past the busy flag would show up as
    // an extra count.
    void idle() override {
        ++idles;
        doIdleStuff();  // re-entered: the busy flag stops it
    }
    int idles = 0, prepared = 0;
};

// Owns the window and disposes of it at scope end. Tests declare it before their editor, so the
// editor is destroyed first, while its window still exists.
struct Window {
    explicit Window(int w = 534, int h = 488, bool composited = true)
        : window(desk::createWindow(0, 0, w, h, composited)) {}
    ~Window() { DisposeWindow(window); }
    WindowRef window;
};

}  // namespace

TEST(CTenrosaEditor, SizeOpenAndDeferredFrameDeletion) {
    Window w;
    TestEditor editor;
    editor.setSize(534, 488);
    ERect* r = nullptr;
    EXPECT_TRUE(editor.getRect(&r));
    EXPECT_EQ(r->top, 0);
    EXPECT_EQ(r->left, 0);
    EXPECT_EQ(r->bottom, 488);
    EXPECT_EQ(r->right, 534);
    EXPECT_FALSE(editor.onWheel(1.0f)) << "closed editors answer false";
    gFramesDeleted = 0;
    ASSERT_TRUE(editor.open(w.window));
    EXPECT_EQ(editor.prepared, 1);
    EXPECT_EQ(editor.getFrame()->getViewSize(), Tenro::CRect(0, 0, 534, 488));
    editor.close();
    EXPECT_EQ(editor.getFrame(), nullptr);
    EXPECT_EQ(gFramesDeleted, 0) << "kept until the next open";
    // The second open is what deletes the first frame, taking the count from 0 to 1.
    editor.open(w.window);
    EXPECT_EQ(gFramesDeleted, 1);
    editor.close();
    // The second close leaves one more frame waiting. The first call deletes it and the repeated
    // call finds nothing, so the count ends at 2, not 3.
    editor.deleteOldFrame();
    editor.deleteOldFrame();
    EXPECT_EQ(gFramesDeleted, 2);
}

TEST(CTenrosaEditor, ReopenedBeforeTheTimerIdlesOncePerTick) {
    Window w, w2;
    TestEditor editor, steady;  // steady stays open: its idles count the timer's ticks
    steady.open(w2.window);
    editor.open(w.window);
    // No time passes between this close and the reopening, so the timer cannot run in between. An
    // entry left over from the first open would idle this editor twice per tick and break the
    // equality with steady.
    editor.close();
    editor.open(w.window);
    desk::advanceMs(50);
    EXPECT_GE(steady.idles, 1);
    EXPECT_EQ(editor.idles, steady.idles);
    editor.close();
    desk::advanceMs(60);
    EXPECT_GT(steady.idles, editor.idles);
    // Taken after a further 60 ms rather than right at the close, so only the ticks from here on
    // must leave the closed editor alone.
    const int idles = editor.idles;
    desk::advanceMs(60);
    EXPECT_EQ(editor.idles, idles);
    steady.close();
}

TEST(CTenrosaEditor, DestroyedWhileOpenLeavesTheIdleList) {
    Window w;
    auto* editor = new TestEditor;
    editor->open(w.window);
    delete editor;
    desk::advanceMs(60);  // the timer must not reach it
    SUCCEED();
}

TEST(CTenrosaEditor, KnobModeIsSharedAndIdleStepsAreGuarded) {
    TestEditor a, b;
    EXPECT_TRUE(a.setKnobMode(2));
    EXPECT_EQ(b.getKnobMode(), 2);
    // The mode does not belong to one editor, so the 2 is not left behind for editors made later.
    a.setKnobMode(0);
    // Each call idles once, whatever the schedule; the idle's own call is refused.
    a.doIdleStuff();
    // Gets through only if the first call cleared the busy flag when it finished; otherwise the
    // count would stay at 1.
    a.doIdleStuff();
    EXPECT_EQ(a.idles, 2);
}

TEST(CTenrosaEditor, DrawOrdersTheRectangle) {
    Window w(100, 100);
    TestEditor editor;
    editor.setSize(100, 100);
    editor.open(w.window);
    // The fields run top, left, bottom, right, so once put in order this covers x 5 to 50 and y 10
    // to 60, inside the 100 by 100 frame.
    ERect inverted = {60, 50, 10, 5};  // top > bottom, left > right
    editor.draw(&inverted);
    // A null rectangle is accepted too. Neither draw has a result to check; the test only needs
    // both to return.
    editor.draw(nullptr);
    EXPECT_EQ(editor.mouse(5, 5), 1);
    editor.close();
    EXPECT_EQ(editor.mouse(5, 5), 0);
}

// ---- the Audio Unit view ---------------------------------------------------------------------------

namespace {

struct Instance : Arbel::ArbelOS {
    Instance() : ArbelOS(nullptr) { setEditor(new TestEditor(this)); }
};

// Answers 70001 with its instance and keeps what 70002 is given.
class ShellUnit : public AUEffectBase {
public:
    explicit ShellUnit(AudioComponentInstance ci) : AUEffectBase(ci) { CreateElements(); }
    // Both properties are matched by id alone, whatever the scope and element, and are pointer
    // sized. Only the view property is writable.
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope s, AudioUnitElement e, UInt32& size,
                             Boolean& writable) override {
        if (id == Arbel::ArbelAU::kPropertyInstance || id == Arbel::ArbelAU::kPropertyView) {
            size = sizeof(void*);
            writable = id == Arbel::ArbelAU::kPropertyView;
            return noErr;
        }
        return AUEffectBase::GetPropertyInfo(id, s, e, size, writable);
    }
    // The caller's buffer receives the pointer itself, not the object behind it. Reads of the
    // instance are counted so that a test can tell whether the view asks a second time.
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope s, AudioUnitElement e, void* data) override {
        if (id == Arbel::ArbelAU::kPropertyInstance) {
            ++instanceReads;
            void* p = &instance;
            std::memcpy(data, &p, sizeof p);
            return noErr;
        }
        if (id == Arbel::ArbelAU::kPropertyView) {
            std::memcpy(data, &view, sizeof view);
            return noErr;
        }
        return AUEffectBase::GetProperty(id, s, e, data);
    }
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope s, AudioUnitElement e, const void* data,
                         UInt32 size) override {
        // A value of another size goes to the base class instead of being copied. A null pointer
        // is stored like any other, which is how the view's entry gets cleared.
        if (id == Arbel::ArbelAU::kPropertyView && size == sizeof(void*)) {
            std::memcpy(&view, data, sizeof view);
            return noErr;
        }
        return AUEffectBase::SetProperty(id, s, e, data, size);
    }
    Instance instance;
    void* view = nullptr;
    int instanceReads = 0;
};

// Gives Dispatch the typed storage pointer it takes, behind a plain function that can be
// registered as a component's entry.
template <class T>
ComponentResult entryOf(ComponentParameters* p, void* storage) {
    return ComponentEntryPoint<T>::Dispatch(p, static_cast<T*>(storage));
}

// Registers both components once per process, through the static locals, and opens a fresh unit
// and view for each object. The two descriptions share subtype and manufacturer and differ in
// type.
struct Opened {
    Opened() {
        static Component unit = [] {
            const ComponentDescription d = {kAudioUnitType_Effect, FourCharCodeOf("ShlU"), FourCharCodeOf("Test"), 0, 0};
            return RegisterComponentEntry(&d, &entryOf<ShellUnit>, "Test: Shell", 1);
        }();
        static Component view = [] {
            const ComponentDescription d = {kAudioUnitCarbonViewComponentType, FourCharCodeOf("ShlU"),
                                            FourCharCodeOf("Test"), 0, 0};
            return RegisterComponentEntry(&d, reinterpret_cast<ComponentRoutine>(&Arbel_AUViewEntry), "Test: View", 1);
        }();
        OpenAComponent(unit, &unitInstance);
        OpenAComponent(view, &viewInstance);
    }
    // The view goes first because closing it clears the view property on the unit, which must
    // still be open then. A test that has closed the view itself sets viewInstance to null to skip
    // this.
    ~Opened() {
        if (viewInstance) CloseComponent(viewInstance);
        CloseComponent(unitInstance);
    }
    // The reference comes from the instance's storage, so it is good only while that component is
    // open; the same holds for view().
    ShellUnit& shell() { return *static_cast<ShellUnit*>(GetComponentInstanceStorage(unitInstance)); }
    Arbel_AUView& view() { return *static_cast<Arbel_AUView*>(GetComponentInstanceStorage(viewInstance)); }
    OSStatus create(WindowRef w, ControlRef* pane) {
        // Asks for 10 by 10, unlike the editor's 120 by 80, so the pane's final size shows which
        // of the two was used.
        const Float32Point at = {0, 0}, size = {10, 10};
        return AudioUnitCarbonViewCreate(viewInstance, unitInstance, w, nullptr, &at, &size, pane);
    }
    AudioUnit unitInstance = nullptr;
    AudioUnitCarbonView viewInstance = nullptr;
};

}  // namespace

TEST(ArbelAUView, WithoutTheBundleNothingIsShown) {
    // The case depends on no earlier test leaving a bundle set.
    ASSERT_EQ(Tenro::gBundleRef, nullptr) << "the test program is no bundle";
    Window w(200, 200);
    Opened o;
    ControlRef pane = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(o.create(w.window, &pane), kAudioUnitErr_FailedInitialization);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR opening the bundle!\n");
    // The instance has already been fetched when the bundle is found missing; the failure comes
    // before the editor is opened, so it has no frame.
    EXPECT_EQ(o.view().getInstance(), &o.shell().instance);
    EXPECT_EQ(o.shell().instance.getEditor()->getFrame(), nullptr);
}

TEST(ArbelAUView, OpensTheInstanceEditorInThePaneAndUnregistersWhenDestroyed) {
    Window w(200, 200);
    Opened o;
    // The bundle the editor would have found; the editor's ExitMachOLibrary releases it.
    const std::string path = std::string(PLUGINS_SOURCE_DIR) + "/tests/sulvex/editorbase";
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                           CFIndex(path.size()), true);
    // CFBundleCreate returns a reference the caller owns, and the URL can be released straight
    // after. The path only has to name an existing directory.
    Tenro::gBundleRef = CFBundleCreate(nullptr, url);
    CFRelease(url);
    ASSERT_NE(Tenro::gBundleRef, nullptr);

    ControlRef pane = nullptr;
    ASSERT_EQ(o.create(w.window, &pane), noErr);
    EXPECT_EQ(o.shell().view, &o.view());
    HIRect frame;
    HIViewGetFrame(pane, &frame);
    EXPECT_EQ(frame.size.width, 120);
    EXPECT_EQ(frame.size.height, 80);
    CTenrosaEditor* editor = o.shell().instance.getEditor();
    ASSERT_NE(editor->getFrame(), nullptr);
    EXPECT_EQ(HIViewGetSuperview(editor->getFrame()->getPlatformControl()), pane);

    // A second CreateUI reads nothing again, retains nothing again, and moves by whole pixels.
    const int reads = o.shell().instanceReads;
    const CFIndex retained = CFGetRetainCount(Tenro::gBundleRef);
    // 10.7 must become 10, where rounding to the nearest pixel would give 11.
    EXPECT_EQ(o.view().CreateUI(10.7f, 20.2f), noErr);
    EXPECT_EQ(o.shell().instanceReads, reads);
    EXPECT_EQ(CFGetRetainCount(Tenro::gBundleRef), retained);
    HIViewGetFrame(editor->getFrame()->getPlatformControl(), &frame);
    EXPECT_EQ(frame.origin.x, 10);
    EXPECT_EQ(frame.origin.y, 20);

    CloseComponent(o.viewInstance);
    // Keeps the destructor of Opened from closing the same view twice.
    o.viewInstance = nullptr;
    EXPECT_EQ(o.shell().view, nullptr);
    EXPECT_EQ(editor->getFrame(), nullptr) << "closed with the view";
    // The editor object still exists inside the unit, so the timer runs here with a closed editor
    // that must be off the idle list.
    desk::advanceMs(60);
}

namespace {

// Builds one record of each kind into its new frame.
struct RecordEditor : TestEditor {
    // Called during open, when the new frame is there to take views. One entry is stored for each
    // record, null where no view was made, and the test checks them by position.
    void prepeareGUI() override {
        property.setParamLongName("Gain");
        Tenro::CTextLabelInfo display;
        display.typeCode = 100;
        display.attachedProperty = &property;
        display.size = Tenro::CRect(0, 0, 40, 12);
        addGuiObject(&display);
        created.push_back(display.createdView);
        Tenro::CTextLabelInfo label = display;
        label.typeCode = 108;
        addGuiObject(&label);
        created.push_back(label.createdView);
        // The copy brings along the createdView of the first record, which is not null. The null
        // expected for code 102 therefore shows that addGuiObject overwrites the field even when
        // it builds nothing.
        Tenro::CTextLabelInfo nothing = display;
        nothing.typeCode = 102;
        addGuiObject(&nothing);
        created.push_back(nothing.createdView);
        Tenro::Tenro_ActionButton::CInfo button;
        button.typeCode = 109;
        addGuiObject(&button);
        created.push_back(button.createdView);
        frameSeen = button.frame;
        Tenro::Tenro_ActionButton::CInfo wrongClass;  // a readout code on a record that is no label's
        wrongClass.typeCode = 104;
        addGuiObject(&wrongClass);
        created.push_back(wrongClass.createdView);
        // A null record must be tolerated; nothing is stored for it, so the list stays at five.
        addGuiObject(nullptr);
    }
    Arbel::ParameterProperty property;
    std::vector<Tenro::CView*> created;
    Tenro::CFrame* frameSeen = nullptr;
};

}  // namespace

TEST(CTenrosaEditor, AddGuiObjectBuildsByTypeCode) {
    Window w;
    RecordEditor editor;
    ASSERT_TRUE(editor.open(w.window));
    ASSERT_EQ(editor.created.size(), 5u);
    EXPECT_TRUE(editor.created[0] && editor.created[0]->isTypeOf("Tenro_ParamDisplay"));
    EXPECT_TRUE(editor.created[1] && editor.created[1]->isTypeOf("Tenro_Label"));
    EXPECT_EQ(editor.created[2], nullptr);
    EXPECT_TRUE(editor.created[3] && editor.created[3]->isTypeOf("Tenro_ActionButton"));
    EXPECT_EQ(editor.created[4], nullptr);
    EXPECT_EQ(editor.frameSeen, editor.getFrame());
    // The readout, the label and the button; the two records that gave null add no view.
    EXPECT_EQ(editor.getFrame()->getNbViews(), 3);
    editor.close();
    // The closed frame would otherwise wait in the base editor, while the property its views were
    // attached to is a member of RecordEditor and is destroyed before that base. Deleting the
    // frame here keeps the property alive longer than the views.
    editor.deleteOldFrame();
}
