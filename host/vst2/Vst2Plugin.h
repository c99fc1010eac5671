// The VST 2 driver: opens a plug-in through VSTPluginMain, answers its host calls and drives it
// through the AEffect record.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/lib/Plugin.h"
#include "host/lib/SpscRing.h"
#include "host/lib/TransportSlot.h"
#include "platform/sdk/vst2/aeffectx.h"

namespace host::vst2 {

class Vst2Plugin : public Plugin {
public:
    // Loads binaryPath (already resolved from its bundle) and opens the plug-in; HostError when
    // the file is not a VST 2 plug-in or the plug-in does not start.
    explicit Vst2Plugin(const std::string& binaryPath);
    // Opens a plug-in linked into this process (tests): entry is its VSTPluginMain.
    using EntryProc = AEffect* (*)(audioMasterCallback);
    Vst2Plugin(EntryProc entry, const std::string& name);
    ~Vst2Plugin() override;
    Vst2Plugin(const Vst2Plugin&) = delete;
    Vst2Plugin& operator=(const Vst2Plugin&) = delete;

    Api api() const override { return Api::Vst2; }
    HOST_PLUGIN_OVERRIDES
    void watchRenders(RenderTimes* times) override { renderTimes_ = times; }

    // The raw record, for tests that speak VST 2 directly.
    AEffect* effect() const { return effect_; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);

private:
    void open(EntryProc entry, const std::string& name);
    static VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                  VstIntPtr value, void* ptr, float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void record(HostRecord::Kind kind, int index, double value);
    VstTimeInfo* timeInfo();
    std::string text(VstInt32 opcode, VstInt32 index, size_t capacity);
    bool usesChunks() const { return (effect_->flags & effFlagsProgramChunks) != 0; }

    AEffect* effect_ = nullptr;
    std::string directory_;
    std::vector<float> defaults_;

    std::atomic<double> sampleRate_{44100.0};
    std::atomic<int> blockSize_{512};
    std::atomic<bool> active_{false};
    std::atomic<std::thread::id> audioThread_{};

    TransportSlot transport_;

    // Host calls made on the audio thread go through the ring (no lock, no allocation there);
    // those from other threads straight into records_.
    SpscRing<HostRecord, 1024> audioRecords_;
    std::mutex recordsMutex_;
    std::vector<HostRecord> records_;

    // Audio-thread buffers, sized in prepare().
    std::vector<float*> inputs_;
    std::vector<float*> outputs_;
    std::vector<float> silence_;
    std::vector<float> scratch_;
    std::vector<VstMidiEvent> midi_;
    std::vector<uint8_t> events_;  // a VstEvents header with room for midi_.size() pointers
    RenderTimes* renderTimes_ = nullptr;  // audio thread
};

}  // namespace host::vst2
