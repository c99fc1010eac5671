// The synthesizer's table from MIDI controllers to parameters: one entry per parameter, bound to
// a 7-bit control change or to a 14-bit NRPN/RPN number (both share type 1). In learn mode the
// controller the user moves is bound to the parameter the user last changed, once the
// controller's value has come within 0.03 of the parameter's value.
//
// The table lives in a file (magic, version, then N entries of 8 bytes, little-endian). Two older
// forms are read and rewritten: 129 bytes (one old code - 1000 per controller 0..128) and 516
// bytes (129 int32 old codes).
//
// Threads: ProcessController, ProcessMessage and SetLearnTarget run on the render thread;
// construction, Load, Reset, Save, SetLearnMode, AssignLearned, ImportOldMap, Flush and
// destruction on the host's main thread. Entries and the learn state are atomics, so the two
// sides may overlap. The render thread never writes the file: a binding it learns marks the
// table for writing, and a writer thread (started when learn mode is first switched on) writes
// it; main-thread changes write at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CMidiLearn {
public:
    static constexpr int kPathCapacity = 512;
    static constexpr int16_t kTypeCC = 0;
    static constexpr int16_t kType14Bit = 1;
    static constexpr int16_t kTypeNone = -1;
    static constexpr int kOldShortSize = 129;
    static constexpr int kOldLongSize = 516;
    static constexpr float kPickUpWindow = 0.03f;

    struct MidiLearnEntry {
        int16_t type;        // kTypeCC, kType14Bit or kTypeNone
        int16_t reserved;    // written as 0
        int32_t controller;  // 0..127, or 0..16383 for type 1; -1 unassigned
    };

    // A path longer than kPathCapacity characters leaves the table without a file.
    CMidiLearn(int32_t entries, uint32_t magic, uint32_t version, const char* path);
    ~CMidiLearn();

    CMidiLearn(const CMidiLearn&) = delete;
    CMidiLearn& operator=(const CMidiLearn&) = delete;

    // --- main thread ---
    void SetDefault(int32_t index, int32_t controller, int16_t type);
    // Reads the file into the active table (old forms are converted and the file rewritten).
    // False when it cannot be opened or has a size or magic that fits no form.
    bool Load();
    // Defaults over the active table, then the file is written.
    void Reset();
    // Writes a new file beside the old one and renames it over it. False when the file cannot
    // be written (or the table has no path); the old file then stays as it was.
    bool Save();
    void SetLearnMode(bool on);
    // Binds the learned controller to the learn target without the pick-up test.
    void AssignLearned();
    // The old-form conversion of Load over a 129- or 516-byte buffer, then the file is written.
    bool ImportOldMap(const uint8_t* data, int32_t size);
    // Writes the file now when a render-thread change is still waiting for the writer.
    void Flush();

    // --- render thread ---
    // A control change: NRPN/RPN sequences (99/98 or 101/100, then 6 and 38) and 7-bit
    // controllers. True when a binding was just learned. handled is set false first; when it
    // comes back true, value (0..1) is meant for parameter index.
    bool ProcessController(int32_t controller, int32_t value, int32_t& index, float& outValue,
                           bool& handled);
    // The lookup or learning of an already decoded message; handled is only written on a match.
    bool ProcessMessage(int32_t controller, int32_t value, int16_t type, int32_t& index,
                        float& outValue, bool& handled);
    void SetLearnTarget(int32_t index, float value);

    // --- queries ---
    int32_t OldCodeToParameter(int32_t code) const;
    MidiLearnEntry GetEntry(int32_t index) const;
    MidiLearnEntry GetDefault(int32_t index) const;
    // The first parameter bound to (controller, type), or -1.
    int32_t Lookup(int32_t controller, int16_t type) const;
    int32_t GetCount() const { return m_count; }
    bool GetLearnMode() const { return m_learnMode.load(std::memory_order_relaxed); }
    int32_t GetLearnTarget() const { return m_learnTarget.load(std::memory_order_relaxed); }
    int32_t GetLearnedController() const
    {
        return m_learnedController.load(std::memory_order_relaxed);
    }
    const char* GetPath() const { return m_path; }
    int32_t FileSize() const { return 8 + 8 * m_count; }

private:
    static uint64_t Pack(MidiLearnEntry e);
    static MidiLearnEntry Unpack(uint64_t bits);
    void Bind(int32_t index, int32_t controller, int16_t type);
    bool Dispatch(int16_t type, int32_t number, int32_t value, int32_t& index, float& outValue,
                  bool& handled);
    bool ConvertOld(const uint8_t* data, int32_t size);
    // Render thread: the file is written by the writer thread.
    void RequestSave();
    void WriterLoop();

    std::unique_ptr<std::atomic<uint64_t>[]> m_active;
    std::vector<MidiLearnEntry> m_defaults;
    int32_t m_count;

    // NRPN and RPN decoding (render thread only).
    int32_t m_nrpnState = 0;
    int32_t m_nrpnNumber = 0;
    int32_t m_nrpnValue = 0;
    int32_t m_rpnState = 0;
    int32_t m_rpnNumber = 0;
    int32_t m_rpnValue = 0;

    std::atomic<bool> m_learnMode{false};
    std::atomic<int32_t> m_learnedType{kTypeNone};
    std::atomic<int32_t> m_learnedController{-1};
    std::atomic<int32_t> m_learnTarget{-1};
    std::atomic<float> m_learnTargetValue{-1.f};

    uint32_t m_magic;
    uint32_t m_version;
    char m_path[kPathCapacity + 1] = {};

    // File writing: the image buffer and the file are guarded by m_fileMutex (never taken on
    // the render thread).
    std::vector<uint8_t> m_image;
    std::mutex m_fileMutex;
    std::atomic<bool> m_dirty{false};
    std::mutex m_writerMutex;
    std::condition_variable m_writerWake;
    bool m_writerStop = false;
    std::thread m_writer;
};
