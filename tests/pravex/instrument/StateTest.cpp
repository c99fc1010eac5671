/*
 * Saves and restores the instrument through the host's class-info property, and starts it from a
 * bank file in the user folder. The saved state is a dictionary that carries the whole bank as one
 * block of data, so the tests compare bytes as well as single values. Refused states are built by
 * damaging copies of a good one, which shows that a restore is checked before anything is applied.
 */
#include "InstrumentSupport.h"

#include "pravex/shell/programs/ParameterTable.h"

using namespace pvtest;

namespace {

// The caller owns the returned dictionary and must release it; it stays null if the property call
// fails.
CFDictionaryRef SaveState(Instrument& pv)
{
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof(state);
    EXPECT_EQ(AudioUnitGetProperty(pv, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, &size), noErr);
    return static_cast<CFDictionaryRef>(state);
}

// The property's value is the reference itself, so its address and pointer size are passed. The
// status is returned unchecked because some tests expect a refusal.
OSStatus RestoreState(Instrument& pv, CFPropertyListRef state)
{
    return AudioUnitSetProperty(pv, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                                sizeof(state));
}

// The result is borrowed from the dictionary: don't release it, and don't use it after the state
// is released. It is null when the key is absent, and the cast does not check the type.
CFDataRef Chunk(CFDictionaryRef state)
{
    CFStringRef key = CFStringCreateWithCString(nullptr, "pravex1-data", kCFStringEncodingASCII);
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(state, key));
    CFRelease(key);
    return data;
}

}  // namespace

TEST(State, TheWholeBankTravelsUnderItsKey)
{
    Instrument a;
    a.fx().setProgram(77);
    a.fx().setProgramName("Seventy-seven");
    a.set(12, 0.25f);
    CFDictionaryRef state = SaveState(a);
    CFDataRef chunk = Chunk(state);
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(CFDataGetLength(chunk), 516116);
    EXPECT_EQ(ReadLE32(CFDataGetBytePtr(chunk)), uint32_t(kChunkMagic));
    // The current program's number sits 16 bytes into the chunk, little-endian.
    EXPECT_EQ(ReadLE32(CFDataGetBytePtr(chunk) + 16), 77u);

    Instrument b;
    ProbeEditor probe;
    b.attach(probe);
    ASSERT_EQ(RestoreState(b, state), noErr);
    EXPECT_EQ(b.fx().getProgram(), 77);
    EXPECT_STREQ(b.fx().Bank().Current().szName, "Seventy-seven");
    EXPECT_EQ(b.get(12), 0.25f);
    // One list message covers the whole restored bank.
    EXPECT_EQ(probe.count(kMsgProgramList), 1);
    CFDictionaryRef again = SaveState(b);
    // Saving again must give identical bytes, which covers the programs not looked at singly.
    EXPECT_TRUE(CFEqual(Chunk(again), chunk));
    CFRelease(again);
    CFRelease(state);
    b.detach(probe);
}

TEST(State, RefusedStatesChangeNothing)
{
    Instrument pv;
    pv.fx().setProgram(3);
    pv.set(12, 0.4f);
    CFDictionaryRef good = SaveState(pv);
    // The good state holds 0.4 and the live value is now 0.9, so a refused restore that was partly
    // applied would show as 0.4.
    pv.set(12, 0.9f);
    const auto* bank = reinterpret_cast<const uint8_t*>(&pv.fx().Bank().Bank());
    // A copy of everything behind the header, while the bank pointer keeps reading the live buffer
    // for the comparison at the end.
    const std::vector<uint8_t> before(bank + sizeof(ChunkHeader), bank + sizeof(BankBuffer));

    // Without the key, with a short chunk, with a chunk of another type.
    CFMutableDictionaryRef noKey = CFDictionaryCreateMutableCopy(nullptr, 0, good);
    CFStringRef key = CFStringCreateWithCString(nullptr, "pravex1-data", kCFStringEncodingASCII);
    CFDictionaryRemoveValue(noKey, key);
    CFMutableDictionaryRef shortChunk = CFDictionaryCreateMutableCopy(nullptr, 0, good);
    // One byte short of the full 516116.
    CFDataRef cut = CFDataCreate(nullptr, CFDataGetBytePtr(Chunk(good)), 516115);
    CFDictionarySetValue(shortChunk, key, cut);
    CFMutableDictionaryRef notData = CFDictionaryCreateMutableCopy(nullptr, 0, good);
    // The key string doubles as the value: present, but a string instead of data.
    CFDictionarySetValue(notData, key, key);
    for (CFDictionaryRef bad : {static_cast<CFDictionaryRef>(noKey), static_cast<CFDictionaryRef>(shortChunk),
                                static_cast<CFDictionaryRef>(notData)}) {
        EXPECT_EQ(RestoreState(pv, bad), kAudioUnitErr_InvalidPropertyValue);
        EXPECT_EQ(pv.get(12), 0.9f);
        EXPECT_EQ(pv.fx().getProgram(), 3);
        EXPECT_EQ(pv.fx().Globals()->GetParameter(12), 0.9f);
    }
    EXPECT_EQ(std::memcmp(bank + sizeof(ChunkHeader), before.data(), before.size()), 0);
    CFRelease(cut);
    CFRelease(key);
    CFRelease(noKey);
    CFRelease(shortChunk);
    CFRelease(notData);
    CFRelease(good);
}

TEST(State, FactoryBankInTheUserFolderIsTheStartingBank)
{
    std::string bank;
    {
        Instrument pv;
        pv.fx().Bank().InitProgram(0);
        pv.fx().setProgramName("From the file");
        bank = UserFolder() + "FactoryBankDemo.fxb";
        ASSERT_EQ(pv.fx().SaveFxFile(bank.c_str(), false), 1);
    }
    {
        Instrument pv(false);
        EXPECT_STREQ(pv.fx().Bank().Program(0).szName, "From the file");
        // The reference bank is loaded from the file as well, so a fresh instrument starts with no
        // difference between the two.
        EXPECT_EQ(std::memcmp(&pv.fx().Bank().Reference(), &pv.fx().Bank().Bank(), sizeof(BankBuffer)), 0);
    }
    // The file must go before the next instrument opens, or that one would start from it too.
    std::remove(bank.c_str());
    Instrument pv(false);
    EXPECT_STREQ(pv.fx().Bank().Program(0).szName, "Init");
    EXPECT_STREQ(pv.fx().Bank().Program(511).szName, "Init");
}

