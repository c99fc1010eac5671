// Arbitrary bytes as an UlkPoly class-info state: a refused state changes nothing; an accepted
// one leaves every parameter inside its range.
#include <AudioToolbox/AudioToolboxStandIn.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ulk/plugin/UlkBase.h"

namespace {

// The unit is opened and initialised once, on the first call, and then serves every later input.
// State accepted from one input is therefore still in place when the next arrives.
AudioUnit instrument() {
    static AudioUnit unit = [] {
        ComponentDescription desc{kAudioUnitType_MusicDevice, FourCharCodeOf("QX71"), FourCharCodeOf("Qorv"), 0, 0};
        Component component = RegisterComponentEntry(
            &desc, reinterpret_cast<ComponentRoutine>(&ulk::UlkBaseDispatch), "Qorv: UlkPoly", 65536);
        AudioUnit u = nullptr;
        if (OpenAComponent(component, &u) != noErr || AudioUnitInitialize(u) != noErr) std::abort();
        return u;
    }();
    return unit;
}

// Flattens the unit's class info to XML bytes, so two states can be compared by content rather
// than by object reference. The property get hands over a reference, which is released here.
std::vector<uint8_t> saved(AudioUnit unit) {
    CFPropertyListRef plist = nullptr;
    UInt32 size = sizeof(plist);
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist, &size) != noErr)
        std::abort();
    CFDataRef xml = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    std::vector<uint8_t> bytes(CFDataGetBytePtr(xml), CFDataGetBytePtr(xml) + CFDataGetLength(xml));
    CFRelease(xml);
    CFRelease(plist);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AudioUnit unit = instrument();
    CFDataRef bytes = CFDataCreate(nullptr, data, CFIndex(size));
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, bytes, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(bytes);
    if (!plist) return 0;
    // Taken anew for each input, because an earlier accepted state may have moved the unit away
    // from its defaults.
    const std::vector<uint8_t> before = saved(unit);
    // The property's value is the reference itself, so its address and pointer size are passed.
    const OSStatus result =
        AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist, sizeof(plist));
    CFRelease(plist);
    if (result != noErr) {
        if (saved(unit) != before) std::abort();
        return 0;
    }
    // Ids from 0 to 46 are tried; one whose info or value the unit will not give is skipped.
    for (AudioUnitParameterID id = 0; id < 47; ++id) {
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof(info);
        AudioUnitParameterValue value = 0;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &infoSize) != noErr ||
            AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value) != noErr)
            continue;
        // With this flag set the caller owns the strings, which would otherwise leak on each
        // input.
        if (info.flags & kAudioUnitParameterFlag_CFNameRelease) {
            if (info.cfNameString) CFRelease(info.cfNameString);
            if (info.unitName) CFRelease(info.unitName);
        }
        // Written as a negated range test so that NaN, which fails both comparisons, aborts too.
        if (!(value >= info.minValue && value <= info.maxValue)) std::abort();
    }
    return 0;
}
