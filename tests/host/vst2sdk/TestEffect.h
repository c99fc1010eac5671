// A plug-in on the SDK stand-in that records what reaches it, and a host callback that records
// what the plug-in asks.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/sdk/vst2/audioeffectx.h"

namespace sdktest {

// One request from the plug-in, without its pointer argument, which may be gone by the time a test
// looks.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

// A static inside an inline function is one object for the whole binary. It grows until a test
// clears it.
inline std::vector<HostCall>& hostCalls() {
    static std::vector<HostCall> calls;
    return calls;
}
// Tests change this to act as another host; with 0 the entry function refuses to create an effect.
inline VstIntPtr& hostVersion() {
    static VstIntPtr version = 2400;
    return version;
}

// The product string the host answers: by default longer than any capacity.
inline std::string& hostProduct() {
    static std::string product(400, 'p');
    return product;
}

inline VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                               void* ptr, float opt) {
    hostCalls().push_back({opcode, index, value, opt});
    if (opcode == audioMasterVersion) return hostVersion();
    if (opcode == audioMasterGetProductString && ptr) {
        // Copies the whole text and its terminator, 401 bytes by default, so ptr must have room
        // for that. Cutting is left to the SDK side.
        std::memcpy(ptr, hostProduct().c_str(), hostProduct().size() + 1);
        return 1;
    }
    // The answer to other requests is a bare 1, so a result that stands for a pointer, as with
    // audioMasterGetTime, must not be followed.
    return 1;
}

class CountingEditor : public AEffEditor {
public:
    using AEffEditor::AEffEditor;
    void idle() override { ++idles; }
    bool getRect(ERect** r) override {
        *r = &rect;
        return true;
    }
    int idles = 0;
    ERect rect{0, 0, 100, 200};
};

class TestEffect : public AudioEffectX {
public:
    explicit TestEffect(audioMasterCallback master) : AudioEffectX(master, 3, 4) {
        ++alive();
    }
    ~TestEffect() override { --alive(); }
    // Goes up in the constructor and down in the destructor, which lets a test see that effClose
    // really deletes the object.
    static int& alive() {
        static int count = 0;
        return count;
    }

    void processReplacing(float**, float**, VstInt32 frames) override { lastFrames = frames; }
    void setParameter(VstInt32 index, float value) override {
        lastIndex = index;
        lastValue = value;
    }
    // Writes 201 bytes on purpose, far more than the host's buffer is due, so only the SDK's own
    // cutting keeps the text within bounds.
    void getParameterName(VstInt32, char* text) override { std::memset(text, 'a', 200), text[200] = 0; }
    void getParameterDisplay(VstInt32 index, char* text) override {
        // A negative index means the buffer holds a float on entry; it is copied out before the
        // text overwrites it.
        if (index < 0) {
            float v;
            std::memcpy(&v, text, 4);  // a value handed in the buffer
            std::string s = std::to_string(v);
            std::strcpy(text, s.c_str());
        } else {
            std::strcpy(text, "display");
        }
    }
    bool getEffectName(char* name) override {
        std::memset(name, 'e', 100), name[100] = 0;
        return true;
    }
    bool getVendorString(char* text) override {
        std::memset(text, 'v', 100), text[100] = 0;
        return true;
    }
    void setSampleRate(float rate) override {
        AudioEffectX::setSampleRate(rate);
        rates.push_back(rate);
    }
    void setBlockSize(VstInt32 size) override {
        AudioEffectX::setBlockSize(size);
        blocks.push_back(size);
    }
    VstInt32 setChunk(void*, VstInt32 size, bool isPreset) override {
        chunkSize = size;
        chunkIsPreset = isPreset;
        return 1;
    }
    void setProgramName(char* name) override { programName = name; }
    VstInt32 canDo(char* text) override { return std::strcmp(text, "bypass") == 0 ? 1 : -1; }

    using AudioEffect::setEditor;
    // The -1 values mean "not called yet". They stay distinct because the SDK corrects or refuses
    // negative frames, indexes and chunk sizes first.
    int lastFrames = -1;
    int lastIndex = -1;
    float lastValue = -1.0f;
    std::vector<float> rates;
    std::vector<int> blocks;
    int chunkSize = -1;
    bool chunkIsPreset = false;
    std::string programName;
};

}  // namespace sdktest
