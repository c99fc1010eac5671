/*
 * Checks the factory presets and the saving and restoring of the unit's state, which holds the
 * parameters and a 255-byte controller map. States are CoreFoundation dictionaries that pass from
 * saveState to restoreState, in some tests edited on the way. A restore shows at once in what the
 * host reads and saves, while the engine and controllerMap() are checked after a render. The tests
 * therefore use test::savedMap before a render and the live map after it. What the Create calls
 * and saveState return is released by the test.
 */
#include <cstring>
#include <functional>
#include <string>

#include "UlkTestSupport.h"

namespace ulk {
namespace {

using test::restoreState;
using test::saveState;

// Returns a new string on each call, which the caller releases.
CFStringRef mappingKey() { return CFStringCreateWithCString(nullptr, kMidiMappingKey, kCFStringEncodingUTF8); }

// Copies the text and leaves the reference alone, so the caller still releases `s` where it owns
// it.
std::string presetName(CFStringRef s) {
  char text[64] = {};
  CFStringGetCString(s, text, sizeof(text), kCFStringEncodingUTF8);
  return text;
}

TEST(UlkPresets, HundredAndTwentyNamedPresets) {
  test::Instrument ulk;
  CFArrayRef presets = nullptr;
  UInt32 size = sizeof(presets);
  ASSERT_EQ(AudioUnitGetProperty(ulk, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets,
                                 &size),
            noErr);
  ASSERT_EQ(CFArrayGetCount(presets), 120);
  const char* names[] = {"Startup",       "Funky Bass", "Wahuh Bass",  "PW Bass",      "LFO Bass",
                         "Arp Lead",      "Organ Lead", "Funky Lead",  "Self Osc Lead", "E Piano",
                         "Filter Sweep",  "Laser Gun FX", "Disco tom FX", "C64 :-) FX", "Warm Pad",
                         "Power Pad",     "Synth Heaven", "Square Pad", "PLugged",      "Reso Kick"};
  for (CFIndex i = 0; i < 120; ++i) {
    // The array holds plain AUPreset structs, not CoreFoundation objects, and the pointers are
    // used only before the array is released.
    const auto* p = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i));
    EXPECT_EQ(p->presetNumber, i);
    EXPECT_EQ(presetName(p->presetName), i < 20 ? names[i] : "default") << i;
  }
  CFRelease(presets);
}

TEST(UlkPresets, RecordsAreValidAndEverySoundedOneSounds) {
  const auto& bank = factoryPresets();
  for (int r = 0; r < kNumFactoryPresets; ++r) {
    for (int i = 0; i < kNumParams; ++i) {
      const float v = bank[r].values[i];
      // The upper limits are those the parameter table gives the host, so loading a record never
      // runs into the clamp.
      const float max = i == 27 ? 4 : i == 28 ? 12 : i == 42 ? 5 : 1;
      ASSERT_GE(v, 0.0f) << r << "/" << i;
      ASSERT_LE(v, max) << r << "/" << i;
      // These three are menu choices: a fraction would lie between two entries.
      if (i == 27 || i == 28 || i == 42) {
        ASSERT_EQ(v, std::floor(v)) << r << "/" << i;
      }
    }
    for (int c = 0; c < kPresetMapSize; ++c) {
      // Every record has the same map: controllers 40 and 74 drive parameter 12, 42 and 71 drive
      // 13, and 0 stands for no assignment.
      const int expected = (c == 40 || c == 74) ? 12 : (c == 42 || c == 71) ? 13 : 0;
      ASSERT_EQ(bank[r].midiMap[c], expected) << r << "/" << c;
    }
  }
  // The first 20 are the ones with names of their own; the others are all called "default" and are
  // not played here.
  for (int r = 0; r < 20; ++r) {
    test::Instrument ulk;
    ASSERT_EQ(ulk.preset(r), noErr);
    ulk.midi(0x90, 48, 110);
    ulk.midi(0x90, 55, 90);
    auto out = ulk.render(22050);
    EXPECT_TRUE(test::allFinite(out.left) && test::allFinite(out.right)) << bank[r].name;
    EXPECT_GT(test::rms(out.left), 0.005) << bank[r].name;  // percussive ones included
    EXPECT_LT(test::rms(out.left), 1.0) << bank[r].name;
  }
}

TEST(UlkPresets, ChoosingAPreset) {
  test::Instrument ulk;
  // Put in before the preset is chosen: every record has 0 for controller 7, so a preset that
  // brought its map along would wipe this entry.
  ulk.base().controllerMap().setTarget(7, 1);
  ulk.midi(0x90, 60, 100);
  // The note has to be rendered for its gate to open; without that, the release checked further
  // down would prove nothing.
  ulk.render(1024);
  ASSERT_TRUE(ulk.engine().voice(0).gate());

  ASSERT_EQ(ulk.preset(119), noErr);
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(ulk.get(i), factoryPresets()[119].values[i]) << i;
  // 46 is the last index: choosing a preset counts as touching the parameters, ending with that
  // one.
  EXPECT_EQ(ulk.base().lastTouchedParameter(), 46);
  ulk.render(512);
  EXPECT_FALSE(ulk.engine().voice(0).gate()) << "the preset's PANIC releases the note";
  EXPECT_EQ(ulk.base().controllerMap().target(7), 1) << "the learned map stays";

  AUPreset current{};
  UInt32 size = sizeof(current);
  ASSERT_EQ(AudioUnitGetProperty(ulk, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &current, &size),
            noErr);
  EXPECT_EQ(current.presetNumber, 119);
  EXPECT_EQ(presetName(current.presetName), "default");
  CFRelease(current.presetName);

  ulk.set(12, 0.25f);
  // 120 is the first number past the bank. The 0.25 set just before would be overwritten if any
  // part of a preset were loaded before the refusal.
  EXPECT_EQ(ulk.preset(120), kAudioUnitErr_InvalidPropertyValue);
  EXPECT_EQ(ulk.get(12), 0.25f) << "nothing changed";
}

TEST(UlkState, RoundTripGivesSameParametersMapAndAudio) {
  test::Instrument a;
  a.preset(14);
  a.set(12, 0.33f);
  a.set(42, 3.0f);
  a.base().controllerMap().setTarget(74, 12);
  a.base().controllerMap().setTarget(1, 46);
  CFPropertyListRef state = saveState(a);
  ASSERT_NE(state, nullptr);

  CFStringRef key = mappingKey();
  // A borrowed pointer: it lives as long as `state` and is not released.
  const void* map = CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), key);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(CFGetTypeID(map), CFDataGetTypeID());
  // One byte per controller, indexed by its number, so byte 74 holds the target 12 set above.
  EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(map)), 255);
  EXPECT_EQ(CFDataGetBytePtr(static_cast<CFDataRef>(map))[74], 12);

  test::Instrument b;
  ASSERT_EQ(restoreState(b, state), noErr);
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(b.get(i), a.get(i)) << i;
  const auto aMap = a.base().controllerMap().bytes();
  // b has not rendered since the restore, so its map is read as it would be saved, not from
  // controllerMap().
  EXPECT_EQ(test::savedMap(b), std::vector<uint8_t>(aMap.begin(), aMap.end()));

  // A fresh instance with the restored state renders what the first renders after the same.
  test::Instrument c;
  ASSERT_EQ(restoreState(c, state), noErr);
  b.midi(0x90, 60, 100);
  c.midi(0x90, 60, 100);
  // Sample-exact equality: b and c went through the same calls, so a difference means that a
  // restore left something out or depends on the instance.
  EXPECT_EQ(b.render(4096).left, c.render(4096).left);
  EXPECT_FLOAT_EQ(b.engine().params()[42], 0.6f) << "in the engine from the first render";

  CFRelease(key);
  CFRelease(state);
}

TEST(UlkState, MapTypesAndLengths) {
  struct Case {
    const char* what;
    int kind;  // 0 none, 1 data, 2 string
    size_t length;
    OSStatus result;
  };
  const Case cases[] = {{"no key keeps the map", 0, 0, noErr},
                        {"short data: copied, rest zero", 1, 10, noErr},
                        {"long data: first 255 bytes", 1, 400, noErr},
                        {"exact", 1, 255, noErr},
                        {"a string is refused", 2, 0, kAudioUnitErr_InvalidPropertyValue}};
  for (const auto& c : cases) {
    test::Instrument source;
    CFPropertyListRef saved = saveState(source);
    CFMutableDictionaryRef state =
        CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(saved));
    CFRelease(saved);
    CFStringRef key = mappingKey();
    // Removed for every case, so that "no key" really has none and the others carry only the entry
    // they add.
    CFDictionaryRemoveValue(state, key);
    std::vector<UInt8> bytes(c.length);
    // Runs from 1 to 46 and starts again (index 45 gives 46, index 46 gives 1). No byte is 0, so
    // copied bytes cannot be mistaken for the zero fill.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = UInt8(i % 46 + 1);
    if (c.kind == 1) {
      CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
      CFDictionarySetValue(state, key, data);
      CFRelease(data);
    } else if (c.kind == 2) {
      CFStringRef text = CFStringCreateWithCString(nullptr, "map", kCFStringEncodingUTF8);
      CFDictionarySetValue(state, key, text);
      CFRelease(text);
    }

    test::Instrument target;
    // An entry from before the restore: it must survive a missing or refused map, while ten bytes
    // of data must clear it, as index 100 then lies in the zero rest.
    target.base().controllerMap().setTarget(100, 9);
    target.set(12, 0.2f);
    EXPECT_EQ(restoreState(target, state), c.result) << c.what;
    const auto map = test::savedMap(target);
    ASSERT_EQ(map.size(), 255u) << c.what;
    if (c.kind == 1) {
      for (size_t i = 0; i < map.size(); ++i) ASSERT_EQ(map[i], i < c.length ? bytes[i] : 0) << c.what << " " << i;
    } else {
      EXPECT_EQ(map[100], 9) << c.what;
    }
    if (c.result != noErr) {
      // Shows that the map's type is checked before any parameter is applied, since `state` also
      // holds a value for parameter 12.
      EXPECT_EQ(target.get(12), 0.2f) << c.what << ": nothing changed";
    }
    CFRelease(key);
    CFRelease(state);
  }
}

// A restore is in force from the next render, and what the host does between the restore and
// that render is kept: a parameter set, a preset chosen, a newer restore (which keeps the older
// one's map when it has none of its own). The host reads the restored values at once.
TEST(UlkState, WhatFollowsARestoreBeforeTheNextRenderIsKept) {
  test::Instrument source;
  source.set(12, 0.25f);
  source.base().controllerMap().setTarget(74, 12);
  CFPropertyListRef first = saveState(source);
  // Every value the cases look at now changes, so first (0.25, 74 on 12, 20 on none) and second
  // (0.75, 74 on none, 20 on 13) cannot be confused.
  source.set(12, 0.75f);
  source.base().controllerMap().setTarget(74, 0);
  source.base().controllerMap().setTarget(20, 13);
  CFPropertyListRef second = saveState(source);
  CFMutableDictionaryRef secondWithoutMap =
      CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(second));
  CFStringRef key = mappingKey();
  CFDictionaryRemoveValue(secondWithoutMap, key);

  // Each row gives what the host does between the restore of `first` and the next render, and what
  // must then hold. In the last row the two restores mix: the cutoff is the newer 0.75, the map is
  // still that of `first`. The lambdas capture the states by reference, so these are released only
  // after the loop.
  const struct {
    const char* what;
    std::function<void(test::Instrument&)> between;
    float cutoff;
    int target74, target20;
  } cases[] = {
      {"nothing", [](test::Instrument&) {}, 0.25f, 12, 0},
      {"a parameter set", [](test::Instrument& u) { u.set(12, 0.5f); }, 0.5f, 12, 0},
      {"a preset", [](test::Instrument& u) { ASSERT_EQ(u.preset(119), noErr); }, factoryPresets()[119].values[12],
       12, 0},
      {"a newer restore", [&](test::Instrument& u) { ASSERT_EQ(restoreState(u, second), noErr); }, 0.75f, 0, 13},
      {"a newer restore without a map",
       [&](test::Instrument& u) { ASSERT_EQ(restoreState(u, secondWithoutMap), noErr); }, 0.75f, 12, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::Instrument ulk;
    // The restore thus meets an instance that has already rendered, not one fresh from
    // initialisation.
    ulk.render(512);
    ASSERT_EQ(restoreState(ulk, first), noErr);
    EXPECT_EQ(ulk.get(12), 0.25f) << "read at once";
    EXPECT_EQ(test::savedMap(ulk)[74], 12) << "saved at once";
    c.between(ulk);
    // Round 0 reads before any render and round 1 after one, so the host must see the same values
    // on both sides of the moment the restore takes effect.
    for (int round = 0; round < 2; ++round) {
      const auto map = test::savedMap(ulk);
      ASSERT_EQ(map.size(), 255u);
      EXPECT_EQ(ulk.get(12), c.cutoff) << "round " << round;
      EXPECT_EQ(map[74], c.target74) << "round " << round;
      EXPECT_EQ(map[20], c.target20) << "round " << round;
      ulk.render(512);
    }
    EXPECT_EQ(ulk.engine().params()[12], c.cutoff) << "the engine plays what the host reads";
    EXPECT_EQ(ulk.base().controllerMap().target(74), c.target74);
    EXPECT_EQ(ulk.base().controllerMap().target(20), c.target20);
  }
  CFRelease(key);
  CFRelease(secondWithoutMap);
  CFRelease(second);
  CFRelease(first);
}

// The state comes from an untouched instance, so the note can end only because the restore sets
// parameter 43 as a host would. A restore that merely copied the values into place would leave the
// gate open.
TEST(UlkState, RestoringSetsEveryParameterThroughTheShell) {
  test::Instrument a;
  CFPropertyListRef state = saveState(a);
  test::Instrument b;
  b.midi(0x90, 60, 100);
  b.render(512);
  ASSERT_TRUE(b.engine().voice(0).gate());
  ASSERT_EQ(restoreState(b, state), noErr);
  b.render(512);
  EXPECT_FALSE(b.engine().voice(0).gate()) << "the restored PANIC releases the note";
  EXPECT_EQ(b.base().lastTouchedParameter(), 46);
  CFRelease(state);
}

}  // namespace
}  // namespace ulk
