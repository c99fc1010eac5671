// UlkPoly's view and editor: the view opened through the component API on the instrument, in a
// desktop window on the fake clock, driven by the scripted mouse.
#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnitCarbonView.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "tests/au/AuEventLog.h"
#include "tests/ulk/plugin/UlkTestSupport.h"
#include "ulk/editor/UlkView.h"
#include "ulk/editor/UlkVstEditorAU.h"
#include "ulk/plugin/ParameterTable.h"

namespace ulk {
namespace {

// Initialised with the file's other globals, so the fake clock is in place before a test here
// opens a view. The comma expression exists only to run the call.
const bool kFakeClock = (platform::useFakeClock(0.0), true);

// Registers the view component once: the static is filled on the first call and later calls return
// the same component.
Component viewComponent() {
  static Component component = [] {
    // The pictures come from the built bundle's resources.
    const std::string path = std::string(PLUGINS_BUNDLE_DIR) + "/UlkPoly.bundle";
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(path.c_str()), static_cast<CFIndex>(path.size()), true);
    // Has to be set before a view is opened, since the view takes its pictures from this bundle.
    gBundleRef = CFBundleCreate(nullptr, url);
    CFRelease(url);
    ComponentDescription desc{kAudioUnitCarbonViewComponentType, FourCharCodeOf("QX71"), FourCharCodeOf("Qorv"), 0, 0};
    return RegisterComponentEntry(&desc, reinterpret_cast<ComponentRoutine>(&UlkViewDispatch), "Qorv: UlkPoly View",
                                  65536);
  }();
  return component;
}

// The view on an instrument, in its own window.
class View {
 public:
  // At a location in the window; a window that is not composited hands the pane's position to
  // CreateUI as its offsets.
  explicit View(AudioUnit unit, Float32Point location = {0, 0}, bool composited = true) {
    EXPECT_EQ(OpenAComponent(viewComponent(), &view_), noErr);
    window_ = platform::desktop::createWindow(0, 0, 800, 400, composited);
    ControlRef root = nullptr;
    GetRootControl(window_, &root);
    const Float32Point size{800, 400};
    EXPECT_EQ(AudioUnitCarbonViewCreate(view_, unit, window_, root, &location, &size, &pane_), noErr);
  }
  ~View() {
    // The component goes before the window, because the view's pane lives in that window.
    CloseComponent(view_);
    DisposeWindow(window_);
  }
  // The component's storage pointer is the view object itself, valid only while the component is
  // open.
  UlkView& object() const { return *static_cast<UlkView*>(GetComponentInstanceStorage(view_)); }
  CControl* control(long tag) const { return object().editor()->control(tag); }
  WindowRef window() const { return window_; }
  ControlRef pane() const { return pane_; }
  void click(double x, double y) {
    platform::desktop::mouseDown(window_, x, y);
    platform::desktop::mouseUp(window_, x, y);
    // Gives timers on the fake clock 50 ms to run before the test looks at the result.
    platform::desktop::advanceMs(50);
  }

 private:
  AudioComponentInstance view_ = nullptr;
  WindowRef window_ = nullptr;
  ControlRef pane_ = nullptr;
};

using EventLog = ::test::AuEventLog;

void holdNotes(test::Instrument& ulk, std::initializer_list<int> notes) {
  for (int n : notes) ulk.midi(0x90, n, 100);
}

TEST(UlkEditor, OpensAtThePanelSizeWithTheUnitsValues) {
  test::Instrument ulk;
  ulk.preset(0);
  // Both values are set before the view opens, so they must be read from the unit at opening and
  // not arrive by notification.
  ulk.set(42, 2.0f);
  ulk.set(12, 0.25f);
  View view(ulk);
  HIRect frame{};
  ASSERT_EQ(HIViewGetFrame(view.pane(), &frame), noErr);
  EXPECT_EQ(frame.size.width, 680);
  EXPECT_EQ(frame.size.height, 360);
  auto* voices = dynamic_cast<COptionMenu*>(view.control(42));
  ASSERT_NE(voices, nullptr);
  EXPECT_EQ(voices->getValue(), 2.0f);
  char item[256] = {};
  voices->getCurrent(item);
  // Value 2 is a position counted from zero in the list "6", "5", "4", "3", so the menu shows "4".
  EXPECT_STREQ(item, "4");
  EXPECT_FLOAT_EQ(view.control(12)->getValue(), 0.25f);
}

// The kit places the view's pane; the editor's frame is not moved again by the offsets CreateUI
// is given.
TEST(UlkEditor, TheFrameIsNotMovedByTheOffsets) {
  test::Instrument ulk;
  // Only the window that is not composited passes the pane's position as offsets, so both kinds
  // must end with the same frame.
  for (const bool composited : {true, false}) {
    SCOPED_TRACE(composited ? "composited" : "not composited");
    View view(ulk, {40, 30}, composited);
    ControlRef control = view.object().editor()->getFrame()->getPlatformControl();
    ASSERT_NE(control, nullptr);
    HIRect frame{};
    ASSERT_EQ(HIViewGetFrame(control, &frame), noErr);
    // The frame's position counts from the pane, which already stands at (40, 30); applying the
    // offsets again would show up here.
    EXPECT_EQ(frame.origin.x, 0);
    EXPECT_EQ(frame.origin.y, 0);
    EXPECT_EQ(frame.size.width, 680);
    HIRect pane{};
    ASSERT_EQ(HIViewGetFrame(view.pane(), &pane), noErr);
    EXPECT_EQ(pane.origin.x, 40);
    EXPECT_EQ(pane.origin.y, 30);
  }
}

TEST(UlkEditor, VoiceMenuItemThreeLetsThreeVoicesPlay) {
  test::Instrument ulk;
  ulk.preset(0);
  View view(ulk);
  // Answers count from one, so 4 is the last item, "3". The answer is queued first because the
  // click opens the menu.
  platform::desktop::answerMenu({4});  // "6", "5", "4", "3"
  view.click(123, 113);
  // The parameter holds the zero-based position: the fourth item is 3. That it equals the number
  // of voices is a coincidence of this item, as position 2 means four voices.
  EXPECT_FLOAT_EQ(ulk.get(kParamNumberOfVoices), 3.0f);
  holdNotes(ulk, {48, 52, 55, 60});
  ulk.render(2048);
  EXPECT_EQ(ulk.engine().soundingVoices(), 3);
}

TEST(UlkEditor, KnobDragSetsItsParameterInsideAGesture) {
  test::Instrument ulk;
  ulk.preset(0);
  View view(ulk);
  const float before = ulk.get(1);
  // Starts listening just before the press, so earlier changes stay out of the list.
  EventLog log(ulk, 1);
  platform::desktop::mouseDown(view.window(), 176, 286);
  // Nine moves of 3 right and 3 up; the last, at (200, 262), is where the button is released.
  for (int i = 0; i <= 8; ++i) platform::desktop::mouseDrag(view.window(), 176 + i * 3, 286 - i * 3);
  platform::desktop::mouseUp(view.window(), 200, 262);
  // The log is filled as time passes, so the clock has to move before it is read.
  platform::desktop::advanceMs(300);
  EXPECT_NE(ulk.get(1), before);
  // The moves show up as one value change, and it has to lie between the begin and the end of the
  // gesture.
  EXPECT_EQ(log.kinds(), (std::vector<AudioUnitEventType>{kAudioUnitEvent_BeginParameterChangeGesture,
                                                          kAudioUnitEvent_ParameterValueChange,
                                                          kAudioUnitEvent_EndParameterChangeGesture}));
}

TEST(UlkEditor, PanicSendsOnPressAndOnRelease) {
  test::Instrument ulk;
  ulk.preset(0);
  View view(ulk);
  // Held notes keep sounding; a panic releases them, so they die away within a second.
  holdNotes(ulk, {48, 52});
  ulk.render(44100);
  // Two notes still sound after a full second, so the silence checked below comes from the panic
  // and not from the notes dying away.
  ASSERT_EQ(ulk.engine().soundingVoices(), 2);
  // The two rounds are the halves of one click: the button stays down from the first round into
  // the second.
  for (bool press : {true, false}) {
    SCOPED_TRACE(press ? "press" : "release");
    // The press has silenced everything, so the release needs new notes to act on.
    holdNotes(ulk, {55, 59});
    ulk.render(512);
    ASSERT_GT(ulk.engine().soundingVoices(), 0);
    if (press)
      platform::desktop::mouseDown(view.window(), 120, 155);
    else
      platform::desktop::mouseUp(view.window(), 120, 155);
    EXPECT_EQ(ulk.get(kParamPanic), press ? 1.0f : 0.0f);
    ulk.render(44100);
    EXPECT_EQ(ulk.engine().soundingVoices(), 0);
  }
}

TEST(UlkEditor, NotificationsMoveControlsButNotTheLearnButtons) {
  test::Instrument ulk;
  ulk.preset(0);
  View view(ulk);
  platform::desktop::advanceMs(1100);
  for (AudioUnitParameterID id : {12u, 33u, 37u, 46u}) {
    ulk.set(id, 1.0f);
    // The change is announced by hand, with no listener named as its source.
    AudioUnitParameter p{ulk, id, kAudioUnitScope_Global, 0};
    AUParameterListenerNotify(nullptr, nullptr, &p);
  }
  platform::desktop::advanceMs(200);
  EXPECT_FLOAT_EQ(view.control(12)->getValue(), 1.0f);
  EXPECT_FLOAT_EQ(view.control(33)->getValue(), 1.0f);
  // The unit holds 1 for both learn parameters, yet their buttons must stay where they were.
  EXPECT_FLOAT_EQ(view.control(37)->getValue(), 0.0f);
  EXPECT_FLOAT_EQ(view.control(46)->getValue(), 0.0f);
  // The learn button itself still sets its parameter.
  ulk.set(46, 0.0f);
  view.click(149, 327);
  EXPECT_FLOAT_EQ(ulk.get(kParamMidiLearn), 1.0f);
}

TEST(UlkEditor, OpenRenderAndCloseWhileTheAudioThreadPlays) {
  test::Instrument ulk;
  ulk.preset(0);
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::atomic<bool> finite{true};
  // The thread uses the instrument and the flags by reference, so it must be joined before they go
  // out of scope.
  std::thread audio([&] {
    int n = 0;
    while (!stop.load()) {
      const int note = 40 + (n % 24);
      ulk.midi(0x90, note, 100);
      // Parameters 12 to 23 take values from 0 to 0.9, at offsets up to 127 and so inside the 256
      // frames rendered next.
      const AudioUnitParameterEvent e =
          test::immediateEvent(static_cast<AudioUnitParameterID>(12 + n % 12), static_cast<UInt32>(n % 128),
                               static_cast<float>(n % 10) / 10.0f);
      AudioUnitScheduleParameters(ulk, &e, 1);
      const auto out = ulk.render(256, 256);
      if (!test::allFinite(out.left)) finite = false;
      ulk.midi(0x80, note, 0);
      ++n;
      ++blocks;
    }
  });
  for (int round = 0; round < 50; ++round) {
    View view(ulk);
    // Alternates between closing a view after 40 ms, before its first idle, and after 1100 ms,
    // when it has idled.
    platform::desktop::advanceMs(round % 2 ? 1100 : 40);
    ulk.set(20, (round % 5) / 5.0f);
  }
  // Fifty rounds can finish before the thread has done much, so the test waits until at least 50
  // blocks were rendered.
  if (!racing::awaitUntil([&] { return blocks.load() >= 50; })) racing::failStuck("blocks on the audio thread");
  stop = true;
  audio.join();
  EXPECT_TRUE(finite.load());
}

// A host that disposes of the instrument before it closes its view: bringing the controls in
// line, idling and closing the view afterwards touch nothing freed.
TEST(UlkEditor, ViewOutlivingItsUnitTouchesNothingFreed) {
  for (const bool idleAfter : {false, true}) {
    SCOPED_TRACE(idleAfter ? "idle after" : "closed at once");
    auto ulk = std::make_unique<test::Instrument>();
    ulk->set(12, 0.25f);
    // Held by pointer so that the unit can be destroyed first; plain locals would go in the
    // opposite order.
    auto view = std::make_unique<View>(*ulk);
    platform::desktop::advanceMs(1100);  // past the editor's first idle
    EXPECT_FLOAT_EQ(view->control(12)->getValue(), 0.25f);

    ulk.reset();
    view->object().SetParameterUI();
    // 0.25 is what the control last showed; a value fetched after the unit is gone would replace
    // it.
    EXPECT_FLOAT_EQ(view->control(12)->getValue(), 0.25f) << "no value from the disposed unit";
    // In this round idle timers also get to run against the missing unit before the view closes.
    if (idleAfter) platform::desktop::advanceMs(200);
    view.reset();
  }
}

}  // namespace
}  // namespace ulk
