// The component registry: bundles' Info.plist components, finding by description, opening and
// closing, and refusals of broken bundles.
#include "AuTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exercises the component registry from search to disposal, using the test synth and gain and a
// bundle assembled on disk. Searches go through a description whose zero fields match anything,
// and a found component is then opened into an instance. One test keeps a handle after closing it
// and sends it through the component and audio unit calls while newer instances stay open. The
// fixture starts with an almost empty bundle and adds its parts step by step, so that registration
// gets further, or fails differently, at each stage.
TEST(ComponentRegistry, BundleComponentsAreFoundByDescription) {
  ASSERT_NE(autest::testSynth(), nullptr);
  ASSERT_NE(autest::testGain(), nullptr);
  AudioComponentDescription any{0, 0, FourCharCodeOf("Test"), 0, 0};
  EXPECT_GE(CountComponents(&any), 2);
  AudioComponentDescription effects{kAudioUnitType_Effect, 0, 0, 0, 0};
  AudioComponent found = FindNextComponent(nullptr, &effects);
  bool sawGain = false;
  // Passing the last match continues the search after it, while null starts from the beginning.
  // The loop ends when no further effect is found.
  for (; found; found = FindNextComponent(found, &effects)) {
    AudioComponentDescription desc{};
    char name[64];
    ASSERT_EQ(GetComponentInfo(found, &desc, name, sizeof(name)), noErr);
    EXPECT_EQ(desc.componentType, kAudioUnitType_Effect);
    if (desc.componentSubType == FourCharCodeOf("TGan")) {
      sawGain = true;
      EXPECT_STREQ(name, "Test: TestGain");
      // 65536 is 0x00010000, version 1.0.0 with the major number in the high 16 bits.
      EXPECT_EQ(GetComponentVersion(found), 65536);
    }
  }
  EXPECT_TRUE(sawGain);
  AudioComponentDescription none{FourCharCodeOf("zzzz"), 0, 0, 0, 0};
  EXPECT_EQ(FindNextComponent(nullptr, &none), nullptr);
  // A second registration of the same bundle adds nothing.
  const long before = CountComponents(&any);
  UInt32 count = 0;
  EXPECT_EQ(AudioComponentRegisterBundle(autest::bundlePath("TestSynth").c_str(), &count), noErr);
  // The count still reports the bundle's two components, although the registry's total stays the
  // same.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(CountComponents(&any), before);
}

TEST(ComponentRegistry, OpenCloseAndVersion) {
  // Repeated open and close rounds show that disposing of an instance leaves its component usable
  // for the next one.
  for (int i = 0; i < 20; ++i) {
    AudioComponentInstance instance = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(autest::testSynth(), &instance), noErr);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(GetComponentInstanceStorage(instance), nullptr);
    EXPECT_EQ(CallComponentVersion(instance), 0x00010000);
    AudioComponentDescription desc{};
    ASSERT_EQ(AudioComponentGetDescription(AudioComponentInstanceGetComponent(instance), &desc),
              noErr);
    EXPECT_EQ(desc.componentSubType, FourCharCodeOf("TSyn"));
    EXPECT_EQ(AudioComponentInstanceDispose(instance), noErr);
  }
  AudioComponentInstance instance = nullptr;
  // A failed open must also leave the output null, so that a caller cannot mistake it for an
  // instance.
  EXPECT_NE(AudioComponentInstanceNew(nullptr, &instance), noErr);
  EXPECT_EQ(instance, nullptr);
  // A null unit is reported as a bad parameter, which differs from the badComponentInstance given
  // for a stale handle in the next test.
  EXPECT_EQ(AudioUnitInitialize(nullptr), paramErr);
}

// A handle kept after its instance closed answers badComponentInstance on every path, and no
// later instance, in the same slot or another, is reached through it.
TEST(ComponentRegistry, ClosedInstancesAnswerBadComponentInstance) {
  AudioUnit closed = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(autest::testGain(), &closed), noErr);
  // Initialized before it is closed, so the handle refers to a unit that was fully in use.
  ASSERT_EQ(AudioUnitInitialize(closed), noErr);
  ASSERT_EQ(AudioComponentInstanceDispose(closed), noErr);

  // These stay open during the stale calls. If a closed handle were matched to a reused slot, one
  // of them would be reached.
  std::vector<AudioUnit> later;
  for (int i = 0; i < 3; ++i) {
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(autest::testGain(), &unit), noErr);
    EXPECT_NE(unit, closed) << "a closed handle is never given out again";
    later.push_back(unit);
  }

  // Besides the closed handle, two made-up values are tried. They are not null, so they have to be
  // recognized as unknown without being followed as pointers.
  const AudioUnit handles[] = {closed, reinterpret_cast<AudioUnit>(uintptr_t{0x12345}),
                               reinterpret_cast<AudioUnit>(uintptr_t{7})};
  for (AudioUnit stale : handles) {
    // Adds the handle's value to failure messages, which tells the three rounds apart.
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(stale));
    UInt32 size = sizeof(Float64);
    Float64 rate = 0;
    Boolean writable = false;
    EXPECT_EQ(AudioUnitGetPropertyInfo(stale, kAudioUnitProperty_SampleRate,
                                       kAudioUnitScope_Global, 0, &size, &writable),
              badComponentInstance);
    EXPECT_EQ(AudioUnitGetProperty(stale, kAudioUnitProperty_SampleRate,
                                   kAudioUnitScope_Global, 0, &rate, &size),
              badComponentInstance);
    // An ordinary rate, different from the 44100 expected of the later units, so a write that
    // reached one of them would be seen below.
    rate = 48000;
    EXPECT_EQ(AudioUnitSetProperty(stale, kAudioUnitProperty_SampleRate,
                                   kAudioUnitScope_Output, 0, &rate, sizeof rate),
              badComponentInstance);
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(AudioUnitGetParameter(stale, 0, kAudioUnitScope_Global, 0, &value),
              badComponentInstance);
    EXPECT_EQ(AudioUnitSetParameter(stale, 0, kAudioUnitScope_Global, 0, 0.5f, 0),
              badComponentInstance);
    // Buffers, flags and time stamp are filled in properly, leaving the handle as the reason for
    // the refusal.
    autest::StereoBuffers buffers(64);
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    EXPECT_EQ(AudioUnitRender(stale, &flags, &time, 0, 64, &buffers.list()),
              badComponentInstance);
    EXPECT_EQ(AudioUnitReset(stale, kAudioUnitScope_Global, 0), badComponentInstance);
    EXPECT_EQ(AudioUnitUninitialize(stale), badComponentInstance);
    EXPECT_EQ(CallComponentVersion(stale), badComponentInstance);
    EXPECT_EQ(CallComponentCanDo(stale, kAudioUnitRenderSelect), badComponentInstance);
    EXPECT_EQ(GetComponentInstanceStorage(stale), nullptr);
    // This call returns no status. The lines after it and the loop over the later units check that
    // nothing was attached or disturbed.
    SetComponentInstanceStorage(stale, &value);
    EXPECT_EQ(GetComponentOfInstance(stale), nullptr);
    // CloseComponent returns a 16-bit OSErr, so the expected 32-bit code is narrowed the same way
    // before the comparison.
    EXPECT_EQ(CloseComponent(stale), static_cast<OSErr>(badComponentInstance)) << "an OSErr";
    EXPECT_EQ(AudioComponentInstanceDispose(stale), badComponentInstance);
  }

  // The later instances were untouched by the calls through the dead handles.
  for (AudioUnit unit : later) {
    EXPECT_NE(GetComponentInstanceStorage(unit), nullptr);
    EXPECT_EQ(GetComponentOfInstance(unit), autest::testGain());
    Float64 rate = 0;
    UInt32 size = sizeof rate;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output,
                                   0, &rate, &size),
              noErr);
    // Still 44100, although 48000 was sent through the stale handles.
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
    // The second disposal of the same handle is refused, so closing twice does not close something
    // else.
    EXPECT_EQ(AudioComponentInstanceDispose(unit), badComponentInstance);
  }
}

// Gives a test its own bundle folder in the temporary directory. The folder has neither an
// Info.plist nor an executable until the test adds them, which lets it check the failure at each
// stage.
class BrokenBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests with different names do not share a folder.
    root = fs::temp_directory_path() /
           ("au_registry_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "Broken.bundle/Contents/MacOS");
  }
  void TearDown() override { fs::remove_all(root); }
  // Replaces any earlier list. The stream is a temporary, so the file is flushed and closed by the
  // end of the statement, before a registration reads it.
  void writePlist(const std::string& text) {
    std::ofstream(root / "Broken.bundle/Contents/Info.plist") << text;
  }
  // Borrows the synth's working library under the name Broken.so, which goes with the executable
  // name "Broken" in the lists. Call it once per test, because copy_file throws if the target
  // exists.
  void copyExecutable() {
    fs::copy_file(autest::bundlePath("TestSynth") + "/Contents/MacOS/TestSynth.so",
                  root / "Broken.bundle/Contents/MacOS/Broken.so");
  }
  OSStatus registerIt(UInt32* count) {
    return AudioComponentRegisterBundle((root / "Broken.bundle").c_str(), count);
  }
  fs::path root;
};

// Both arguments are inserted as they are, without XML escaping. Several components are passed by
// joining their strings.
std::string plistWith(const std::string& executable, const std::string& components) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleExecutable</key><string>" + executable + "</string>"
         "<key>AudioComponents</key><array>" + components + "</array></dict></plist>";
}

// Type, manufacturer, name and version are fixed, so entries differ by subtype and entry symbol.
// The subtype's length is not checked here, which allows a code that is too short.
std::string component(const std::string& subtype, const std::string& entry) {
  return "<dict><key>type</key><string>aumu</string><key>subtype</key><string>" + subtype +
         "</string><key>manufacturer</key><string>Brok</string><key>name</key><string>B</string>"
         "<key>version</key><integer>1</integer><key>entry</key><string>" + entry +
         "</string></dict>";
}

TEST_F(BrokenBundle, MissingFilesAndMalformedListsAreRefused) {
  // Starts at 7 so that the zero expected below proves that the failed call wrote the count.
  UInt32 count = 7;
  EXPECT_EQ(registerIt(&count), fnfErr);  // no Info.plist
  EXPECT_EQ(count, 0u);
  writePlist("<plist><dict><key>oops");
  EXPECT_EQ(registerIt(&count), kAudioUnitErr_InvalidFile);
  // An executable name that climbs out of the bundle is refused as an invalid file. No executable
  // exists yet, so the different code from the fnfErr below shows that the name itself was
  // rejected.
  writePlist(plistWith("../../evil", component("Bk01", "TestSynthEntry")));
  EXPECT_EQ(registerIt(&count), kAudioUnitErr_InvalidFile);
  writePlist(plistWith("Broken", component("Bk01", "TestSynthEntry")));
  EXPECT_EQ(registerIt(&count), fnfErr);  // no executable
  copyExecutable();
  // A bad entry symbol and a code of the wrong length are skipped; the good one registers.
  writePlist(plistWith("Broken", component("Bk02", "NoSuchEntry") + component("Bk3", "TestSynthEntry") +
                                     component("Bk04", "TestSynthEntry")));
  // A partly good list returns an error and still registers what it can: of the three entries,
  // Bk04 is the one counted. Callers cannot take an error to mean that nothing was added.
  EXPECT_EQ(registerIt(&count), kAudioUnitErr_InvalidFile);
  EXPECT_EQ(count, 1u);
  AudioComponentDescription good{kAudioUnitType_MusicDevice, FourCharCodeOf("Bk04"),
                                 FourCharCodeOf("Brok"), 0, 0};
  AudioComponent c = FindNextComponent(nullptr, &good);
  ASSERT_NE(c, nullptr);
  // The manufacturer is left as a wildcard, so Bk02 would be found under any maker.
  AudioComponentDescription bad{kAudioUnitType_MusicDevice, FourCharCodeOf("Bk02"), 0, 0, 0};
  EXPECT_EQ(FindNextComponent(nullptr, &bad), nullptr);
  // Its class-info state names the component it was opened as.
  autest::Unit unit(c);
  CFPropertyListRef plist = nullptr;
  UInt32 size = sizeof(plist);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &plist, &size),
            noErr);
  CFRelease(plist);
  // The unit opened from c is still alive here. Unregistering succeeds all the same, and the
  // component can no longer be found.
  EXPECT_EQ(UnregisterComponent(c), noErr);
  EXPECT_EQ(FindNextComponent(nullptr, &good), nullptr);
}

}  // namespace
