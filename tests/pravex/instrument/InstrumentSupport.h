// Helpers of the instrument tests: Pravex1Demo's component registered in-process under a
// temporary PLUGIN_FS_ROOT, an open instrument, and a probe editor that records the messages
// the instrument sends.
#pragma once

#include <AudioToolbox/AudioToolboxStandIn.h>
#include <AudioUnit/AudioUnit.h>
#include <AudioUnit/MusicDevice.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "pravex/shell/instrument/CVSTEffect.h"

namespace pvtest {

using namespace OSTDIG;

// One folder per test process: ctest runs the cases in parallel processes.
inline std::string FsRoot()
{
    // The process id stays the same for the life of the process, so every call builds the same
    // path and callers need not keep a copy of it.
    return std::string(PLUGINS_BINARY_DIR) + "/test-tmp/pravex-instrument-" + std::to_string(getpid());
}

inline std::string UserFolder() { return FsRoot() + "/Library/Preferences/OstrumDigital/Pravex1/"; }

// Callers may ask as often as they like: the function-local static registers the component on the
// first call and later calls return the same handle.
inline Component InstrumentComponent()
{
    // Runs once per process and empties the root first, so anything a test writes under FsRoot()
    // before the first call is deleted. The folders and the environment variable are in place
    // before the component is registered, and so before an instance can be opened.
    static Component component = [] {
        std::error_code ec;
        std::filesystem::remove_all(FsRoot(), ec);
        std::filesystem::create_directories(FsRoot() + "/Library/Preferences", ec);
        setenv("PLUGIN_FS_ROOT", FsRoot().c_str(), 1);
        ComponentDescription desc{kAudioUnitType_MusicDevice, FourCharCodeOf("prv1"),
                                  FourCharCodeOf("OSTR"), 0, 0};
        return RegisterComponentEntry(&desc, reinterpret_cast<ComponentRoutine>(&CVSTEffectDispatch),
                                      "OstrumDigital: Pravex1Demo", 0x20200);
    }();
    return component;
}

// A recorded message with copies of the data the pointers showed.
struct Message {
    // Which fields are filled depends on the code; the others keep their zeros or empty text.
    int code;
    int32_t i1 = 0, i2 = 0;
    float f1 = 0.f, f2 = 0.f;
    std::string text;
};

// Copies the data out of the pointers during the callback, so a test can inspect a message after
// the sender's variables are gone.
class ProbeEditor : public CPluginMessageReceiver {
public:
    ProbeEditor() : CPluginMessageReceiver(this) {}
    void OnPluginMessage(int code, void* d1, void* d2) override
    {
        Message m;
        m.code = code;
        // The code alone tells what the untyped pointers show, so each case must cast to exactly
        // the type sent with it.
        switch (code) {
        case kMsgParameter:
            m.i1 = *static_cast<int32_t*>(d1);
            // The value goes to f2, beside the index in i1; f1 stays 0 for this message.
            m.f2 = *static_cast<float*>(d2);
            break;
        case kMsgVoiceCount:
            m.i1 = *static_cast<int32_t*>(d1);
            m.i2 = *static_cast<int32_t*>(d2);
            break;
        case kMsgKey:
            m.i1 = *static_cast<int32_t*>(d1);
            // Read as a bool: reading four bytes here would run past the object.
            m.i2 = *static_cast<bool*>(d2);
            break;
        case kMsgProgram:
        case kMsgProgramList:
        case kMsgEditorPage: m.i1 = *static_cast<int32_t*>(d1); break;
        case kMsgProgramName:
            m.text = static_cast<const char*>(d1);
            m.i2 = *static_cast<int32_t*>(d2);
            break;
        case kMsgError: m.text = static_cast<const char*>(d1); break;
        // Any other code is taken to carry one float, or nothing when the pointer is null, which
        // leaves f1 at 0.
        default:
            if (d1)
                m.f1 = *static_cast<float*>(d1);
            break;
        }
        messages.push_back(m);
    }
    int count(int code) const
    {
        int n = 0;
        for (const Message& m : messages)
            n += m.code == code;
        return n;
    }
    // The newest message with this code, or null if there is none. The pointer leads into the
    // vector, so a further message or a clear can leave it dangling.
    const Message* last(int code) const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
    std::vector<Message> messages;
};

// Owns one open component instance and closes it on destruction; copying is deleted because two
// owners would close the same unit twice.
class Instrument {
public:
    // Pass false to set properties or test behaviour before initialisation. The checks are EXPECT
    // because the ASSERT macros return from the function, which a constructor does not allow.
    explicit Instrument(bool initialize = true)
    {
        EXPECT_EQ(OpenAComponent(InstrumentComponent(), &unit_), noErr);
        if (initialize) {
            EXPECT_EQ(AudioUnitInitialize(unit_), noErr);
        }
    }
    ~Instrument()
    {
        if (unit_)
            CloseComponent(unit_);
    }
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    operator AudioUnit() const { return unit_; }
    // The instance storage must hold a pointer to exactly this class, since the static_cast checks
    // nothing.
    CVSTEffect& fx() const { return *static_cast<CVSTEffect*>(GetComponentInstanceStorage(unit_)); }

    OSStatus set(AudioUnitParameterID id, float value)
    {
        return AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, value, 0);
    }
    float get(AudioUnitParameterID id) const
    {
        // Starts outside the 0 to 1 range of the parameters, so a failed read is not mistaken for
        // a value.
        AudioUnitParameterValue v = -1;
        EXPECT_EQ(AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &v), noErr);
        return v;
    }
    template <class T>
    OSStatus setProp(AudioUnitPropertyID id, const T& value)
    {
        return AudioUnitSetProperty(unit_, id, kAudioUnitScope_Global, 0, &value, sizeof(T));
    }
    OSStatus setText(AudioUnitPropertyID id, const std::string& text)
    {
        // The size counts the terminating zero: "Kept" is passed as 5 bytes.
        return AudioUnitSetProperty(unit_, id, kAudioUnitScope_Global, 0, text.c_str(),
                                    UInt32(text.size() + 1));
    }
    OSStatus attach(ProbeEditor& editor)
    {
        // The data pointer is the editor's own address, not that of a variable holding it,
        // although the size given is that of a pointer. detach() has to pass the same address.
        return AudioUnitSetProperty(unit_, kPropAddEditor, kAudioUnitScope_Global, 0, &editor,
                                    sizeof(void*));
    }
    OSStatus detach(ProbeEditor& editor)
    {
        return AudioUnitSetProperty(unit_, kPropRemoveEditor, kAudioUnitScope_Global, 0, &editor,
                                    sizeof(void*));
    }
    int32_t getInt(AudioUnitPropertyID id) const
    {
        int32_t v = -99;
        UInt32 size = sizeof(v);
        EXPECT_EQ(AudioUnitGetProperty(unit_, id, kAudioUnitScope_Global, 0, &v, &size), noErr);
        return v;
    }
    // The buffer works both ways: the index goes in through its first four bytes and the text is
    // read from the fifth on.
    std::string indexedText(AudioUnitPropertyID id, int32_t index) const
    {
        char buffer[kIndexedTextPropertySize];
        // The filler makes bytes the property left untouched visible as x in the result, where
        // zeros would pass for an empty text.
        std::memset(buffer, 'x', sizeof(buffer));
        std::memcpy(buffer, &index, 4);
        UInt32 size = sizeof(buffer);
        EXPECT_EQ(AudioUnitGetProperty(unit_, id, kAudioUnitScope_Global, 0, buffer, &size), noErr);
        return std::string(buffer + 4);
    }
    // The status byte carries the channel in its low four bits, and the offset is a frame within
    // the next render.
    OSStatus midi(UInt32 status, UInt32 d1, UInt32 d2, UInt32 offset = 0)
    {
        return MusicDeviceMIDIEvent(unit_, status, d1, d2, offset);
    }
    // Renders n frames in one call; the two channels.
    std::pair<std::vector<float>, std::vector<float>> render(UInt32 n)
    {
        // Filled with -1 so that samples the render did not write differ from silence.
        std::vector<float> l(n, -1.f), r(n, -1.f);
        // AudioBufferList declares room for one buffer, so the list for two is laid over raw
        // storage. With 64-bit pointers it needs 8 + 2 * 16 = 40 bytes, and three AudioBuffers
        // give 48.
        std::vector<AudioBuffer> storage(3);
        auto& list = *reinterpret_cast<AudioBufferList*>(storage.data());
        list.mNumberBuffers = 2;
        // One channel of 4-byte floats per buffer: 512 frames make 2048 bytes.
        list.mBuffers[0] = {1, n * 4, l.data()};
        list.mBuffers[1] = {1, n * 4, r.data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp ts{};
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        EXPECT_EQ(AudioUnitRender(unit_, &flags, &ts, 0, n, &list), noErr);
        return {l, r};
    }
    // The events queued for the next render, drained into the pool in time order.
    std::vector<MainEvent> queued()
    {
        // Stands in for a render's first half: Drain runs between BeginRender and EndRender, and a
        // refused BeginRender gives an empty list. Nothing here takes events out of the pool, so a
        // test that wants a clean start calls render() afterwards.
        CEventQueue& q = fx().Queue();
        std::vector<MainEvent> out;
        if (!q.BeginRender())
            return out;
        q.Drain(fx().Bank().CurrentValues());
        // The pool is a linked list, so array order means nothing; the walk follows the links and
        // the count ends it.
        for (int i = 0, at = q.PoolHead(); i < q.PoolCount(); ++i) {
            out.push_back(q.PoolEvent(at));
            at = q.PoolEvent(at).next;
        }
        q.EndRender();
        return out;
    }

private:
    AudioUnit unit_ = nullptr;
};

// A file that cannot be opened and an empty one both give an empty vector.
inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, because in a char the byte 0xFF could compare equal to EOF and cut the file
        // short.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        std::fclose(f);
    }
    return bytes;
}

// Replaces an existing file. The folder must exist already: a failed open is passed over silently,
// and only a later read shows it.
inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        // An empty vector may have a null data pointer; the file is still created, or cut to zero
        // length, by the open.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace pvtest
