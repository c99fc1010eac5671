// The SDK stand-in seen from a host: entry, dispatcher routing and its checks, host calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "TestEffect.h"

using sdktest::TestEffect;

// The factory behind VSTPluginMain. The new object belongs to its AEffect until effClose deletes
// it.
AudioEffect* createEffectInstance(audioMasterCallback master) { return new TestEffect(master); }
extern "C" AEffect* VSTPluginMain(audioMasterCallback);

namespace {

// Opens an effect through the real entry function and closes it when the scope ends, so a test
// that stops early still leaves no live effect behind.
struct Opened {
    Opened() {
        // The version is shared by the whole binary and a test may have left it at 0, with which
        // the entry would return null.
        sdktest::hostVersion() = 2400;
        effect = VSTPluginMain(&sdktest::recordingHost);
        object = effect ? static_cast<TestEffect*>(effect->object) : nullptr;
    }
    ~Opened() {
        if (effect) dispatch(effClose);
    }
    VstIntPtr dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) {
        return effect->dispatcher(effect, op, index, value, ptr, opt);
    }
    AEffect* effect = nullptr;
    TestEffect* object = nullptr;
};

}  // namespace

TEST(Vst2Sdk, EntryAsksTheHostVersionAndCloseDeletes) {
    // Calls recorded by earlier tests would otherwise sit at index 0, where the version request is
    // expected.
    sdktest::hostCalls().clear();
    sdktest::hostVersion() = 0;
    EXPECT_EQ(VSTPluginMain(&sdktest::recordingHost), nullptr);
    EXPECT_EQ(TestEffect::alive(), 0);
    ASSERT_FALSE(sdktest::hostCalls().empty());
    EXPECT_EQ(sdktest::hostCalls()[0].opcode, audioMasterVersion);
    EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
    {
        // The inner scope makes the destructor send effClose before the live count is checked
        // again below.
        Opened o;
        ASSERT_NE(o.effect, nullptr);
        EXPECT_EQ(o.effect->magic, CCONST('V', 's', 't', 'P'));
        // The four characters are packed with the first in the highest byte: V is 56, s is 73, t
        // is 74 and P is 50 in hexadecimal.
        EXPECT_EQ(o.effect->magic, 0x56737450);
        EXPECT_EQ(o.effect->numPrograms, 3);
        EXPECT_EQ(o.effect->numParams, 4);
        EXPECT_TRUE(o.effect->flags & effFlagsCanReplacing);
        EXPECT_EQ(TestEffect::alive(), 1);
        EXPECT_EQ(o.dispatch(effGetVstVersion), 2400);
    }
    EXPECT_EQ(TestEffect::alive(), 0);
}

TEST(Vst2Sdk, HostTextsAreCutToTheirCapacity) {
    Opened o;
    struct Case {
        VstInt32 opcode;
        size_t capacity;
        char fill;
    };
    for (const Case& c : {Case{effGetParamName, 64, 'a'}, Case{effGetEffectName, 32, 'e'},
                          Case{effGetVendorString, 64, 'v'}}) {
        char buffer[300];
        // The filler shows which bytes were written; a zeroed buffer would hide a stray
        // terminator.
        std::memset(buffer, '#', sizeof(buffer));
        o.dispatch(c.opcode, 0, 0, buffer);
        // The plug-in writes 100 or 200 letters, and the host must get capacity minus one and a
        // terminator: 63 letters for a capacity of 64.
        EXPECT_EQ(strnlen(buffer, sizeof(buffer)), c.capacity - 1) << c.opcode;
        EXPECT_EQ(buffer[0], c.fill);
        // Indexes 0 to 63 belong to a capacity of 64, so index 64 is the first byte that must stay
        // untouched.
        EXPECT_EQ(buffer[c.capacity], '#') << "opcode " << c.opcode << " wrote past its capacity";
    }
    // The buffer's first bytes reach the plug-in (a value handed in for a display).
    char buffer[64] = {};
    const float value = 2.5f;
    std::memcpy(buffer, &value, 4);
    // This index becomes a negative int, which tells TestEffect to read the float from the buffer.
    // The SDK therefore has to pass on both the index and the incoming bytes.
    o.dispatch(effGetParamDisplay, int(0x80000000u), 0, buffer);
    EXPECT_EQ(std::string(buffer), "2.500000");
    std::string longName(100, 'n');
    o.dispatch(effSetProgramName, 0, 0, longName.data());
    // Text going to the plug-in is cut too: 100 letters arrive as 31, leaving room for a
    // terminator in 32 bytes.
    EXPECT_EQ(o.object->programName, std::string(31, 'n'));

    // The host's product string, asked by the plug-in, is cut to 256 bytes with the terminator,
    // whatever characters they hold: the cut counts bytes, so it may fall inside a multi-byte
    // character (here inside a 2-byte, on a 3-byte boundary and inside a 4-byte one).
    auto repeated = [](const std::string& unit, size_t count) {
        std::string s;
        while (count--) s += unit;
        return s;
    };
    // The product string is shared by the binary, so it is put back after the loop for later
    // tests.
    const std::string saved = sdktest::hostProduct();
    for (const std::string& name :
         {std::string(400, 'p'), repeated("\xC3\xA9", 200), repeated("\xE6\x97\xA5", 150),
          repeated("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 40), std::string("H\xC3\xB4te \xC3\x9Ctil")}) {
        sdktest::hostProduct() = name;
        char product[kVstHostProductCapacity + 50];
        std::memset(product, '#', sizeof(product));
        EXPECT_TRUE(o.object->getHostProductString(product));
        // A long name keeps 255 bytes: 127 whole 2-byte characters and half of the next, or
        // exactly 85 of 3 bytes. A short name is kept whole.
        const size_t kept = std::min(name.size(), size_t(kVstHostProductCapacity - 1));
        EXPECT_EQ(std::string(product, strnlen(product, sizeof(product))), name.substr(0, kept))
            << "a product string of " << name.size() << " bytes";
        // Index kept holds the terminator, so the untouched filler must begin one byte later. This
        // also rules out padding the rest with zeros.
        for (size_t i = kept + 1; i < sizeof(product); ++i)
            ASSERT_EQ(product[i], '#') << "byte " << i << " written past the text of " << name.size() << " bytes";
    }
    sdktest::hostProduct() = saved;
    // A source without a terminator is read no further than the capacity allows (the buffer
    // below ends where its text does).
    const std::string text = repeated("\xE2\x82\xAC", 100);
    const size_t capacity = 64;
    // The source is exactly 63 bytes on the heap with no terminator. Reading a 64th byte would
    // leave the allocation, which a memory checker can report.
    std::unique_ptr<char[]> unterminated(new char[capacity - 1]);
    std::memcpy(unterminated.get(), text.data(), capacity - 1);
    char cut[capacity + 8];
    std::memset(cut, '#', sizeof(cut));
    vst2sdk::copyText(cut, unterminated.get(), capacity);
    EXPECT_EQ(std::string(cut), text.substr(0, capacity - 1));
    EXPECT_EQ(cut[capacity], '#');
}

TEST(Vst2Sdk, HostValuesAreCheckedBeforeThePluginSeesThem) {
    Opened o;
    // The effect has 4 parameters, so 0 to 3 are valid. Indexes 4 and -1 must be dropped, which
    // leaves lastIndex at 2.
    o.effect->setParameter(o.effect, 2, 0.5f);
    EXPECT_EQ(o.object->lastIndex, 2);
    o.effect->setParameter(o.effect, 4, 0.5f);
    o.effect->setParameter(o.effect, -1, 0.5f);
    EXPECT_EQ(o.object->lastIndex, 2) << "an index outside the list reached the plug-in";
    // Values are brought into 0 to 1 before the plug-in sees them: not-a-number becomes 0 and 3.0
    // becomes 1.
    o.effect->setParameter(o.effect, 1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(o.object->lastValue, 0.0f);
    o.effect->setParameter(o.effect, 1, 3.0f);
    EXPECT_EQ(o.object->lastValue, 1.0f);
    EXPECT_EQ(o.effect->getParameter(o.effect, 99), 0.0f);

    o.dispatch(effSetSampleRate, 0, 0, nullptr, 1e9f);
    o.dispatch(effSetSampleRate, 0, 0, nullptr, std::nanf(""));
    o.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    // The plug-in sees each of the three calls, but with usable rates: 1e9 is lowered to 192000,
    // not-a-number turns into 44100, and 96000 passes unchanged.
    EXPECT_EQ(o.object->rates, (std::vector<float>{192000.0f, 44100.0f, 96000.0f}));
    EXPECT_EQ(o.object->getSampleRate(), 96000.0f);
    // A block size below one is raised to 1, not dropped, so the plug-in is told twice.
    o.dispatch(effSetBlockSize, 0, -5);
    o.dispatch(effSetBlockSize, 0, 256);
    EXPECT_EQ(o.object->blocks, (std::vector<int>{1, 256}));

    o.effect->processReplacing(o.effect, nullptr, nullptr, -3);
    // The -3 became 0 and the call still went through, since lastFrames would otherwise be -1.
    EXPECT_EQ(o.object->lastFrames, 0);

    // A null pointer or a negative size is answered with 0 before the plug-in is called. In the
    // accepted call further down, index 1 marks the chunk as a preset.
    EXPECT_EQ(o.dispatch(effSetChunk, 1, 0, nullptr), 0);
    char data[8] = {};
    EXPECT_EQ(o.dispatch(effSetChunk, 1, -1, data), 0);
    EXPECT_EQ(o.object->chunkSize, -1) << "a refused chunk reached the plug-in";
    EXPECT_EQ(o.dispatch(effSetChunk, 1, 8, data), 1);
    EXPECT_EQ(o.object->chunkSize, 8);
    EXPECT_TRUE(o.object->chunkIsPreset);
    // Starts as a non-null pointer, so the null seen afterwards proves that it was cleared for a
    // plug-in with no chunk to give.
    void* chunk = &data;
    EXPECT_EQ(o.dispatch(effGetChunk, 0, 0, &chunk), 0);
    EXPECT_EQ(chunk, nullptr);

    o.dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(o.dispatch(effGetProgram), 2);
    // With 3 programs the valid numbers are 0 to 2; 3 and -1 leave the current program at 2.
    o.dispatch(effSetProgram, 0, 3);
    o.dispatch(effSetProgram, 0, -1);
    EXPECT_EQ(o.dispatch(effGetProgram), 2);

    char bypass[] = "bypass", other[] = "other";
    EXPECT_EQ(o.dispatch(effCanDo, 0, 0, bypass), 1);
    EXPECT_EQ(o.dispatch(effCanDo, 0, 0, other), -1);
    EXPECT_EQ(o.dispatch(effProcessEvents, 0, 0, nullptr), 0);
    // An unknown opcode gets 0.
    EXPECT_EQ(o.dispatch(9999), 0);
}

TEST(Vst2Sdk, EditorOpcodesReachTheEditor) {
    Opened o;
    ERect* rect = nullptr;
    // With no editor set, the editor opcodes must answer 0 and not follow a null editor.
    EXPECT_EQ(o.dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(o.dispatch(effEditIdle), 0);
    // The editor lives on the stack and is destroyed before o sends effClose, so it must be
    // detached at the end of the test. Otherwise the effect would hold a dangling pointer while
    // closing.
    sdktest::CountingEditor editor(o.object);
    o.object->setEditor(&editor);
    EXPECT_TRUE(o.effect->flags & effFlagsHasEditor);
    EXPECT_EQ(o.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 200);
    int window = 0;
    o.dispatch(effEditOpen, 0, 0, &window);
    EXPECT_TRUE(editor.isOpen());
    o.dispatch(effEditIdle);
    EXPECT_EQ(editor.idles, 1);
    o.dispatch(effEditClose);
    EXPECT_FALSE(editor.isOpen());
    o.object->setEditor(nullptr);
    EXPECT_FALSE(o.effect->flags & effFlagsHasEditor);
}

TEST(Vst2Sdk, HelpersCallTheHostWithTheirOpcodes) {
    Opened o;
    // Cleared after opening, because the entry function's version request is recorded as well.
    sdktest::hostCalls().clear();
    o.object->setParameterAutomated(3, 0.75f);
    o.object->beginEdit(1);
    o.object->endEdit(1);
    o.object->updateDisplay();
    o.object->masterIdle();
    o.object->ioChanged();
    o.object->getTimeInfo(kVstTempoValid);
    o.object->sizeWindow(300, 200);
    const auto& calls = sdktest::hostCalls();
    // An assertion, since the lines below index all eight calls.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(calls[0].index, 3);
    EXPECT_EQ(calls[0].opt, 0.75f);
    // Automating a parameter also sets it in the plug-in itself, besides telling the host.
    EXPECT_EQ(o.object->lastValue, 0.75f);
    EXPECT_EQ(calls[1].opcode, audioMasterBeginEdit);
    EXPECT_EQ(calls[2].opcode, audioMasterEndEdit);
    EXPECT_EQ(calls[3].opcode, audioMasterUpdateDisplay);
    EXPECT_EQ(calls[4].opcode, audioMasterIdle);
    EXPECT_EQ(calls[5].opcode, audioMasterIOChanged);
    EXPECT_EQ(calls[6].opcode, audioMasterGetTime);
    EXPECT_EQ(calls[6].value, kVstTempoValid);
    EXPECT_EQ(calls[7].opcode, audioMasterSizeWindow);
    // The width travels in the index argument and the height in the value.
    EXPECT_EQ(calls[7].index, 300);
    EXPECT_EQ(calls[7].value, 200);
}
