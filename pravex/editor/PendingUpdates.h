// What the instrument's messages from other threads leave for the editor's next idle tick. Any
// thread stores; the main thread takes. Every slot keeps only its newest value, stamped with a
// sequence number so that the idle tick can tell which of two updates of one view came last.
// Lock-free, except the error text, which the render thread never sends.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/EventRing.h"

namespace VSTGUI {

// True when stamp a was taken after stamp b (wrap-safe).
inline bool StampAfter(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

// The newest 32-bit value of one kind with its stamp; 0 in the stamp half means empty.
template <typename T>
class LatestSlot {
    static_assert(sizeof(T) == 4, "a slot holds a 32-bit value");

public:
    void Put(T value, uint32_t stamp)
    {
        uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        bits.store((uint64_t(stamp) << 32) | word, std::memory_order_release);
    }
    // The value and its stamp, emptying the slot; false when empty.
    bool Take(T& value, uint32_t* stamp = nullptr)
    {
        const uint64_t b = bits.exchange(0, std::memory_order_acq_rel);
        return Unpack(b, value, stamp);
    }
    // The stamp of the value waiting, 0 when empty.
    uint32_t Stamp() const { return uint32_t(bits.load(std::memory_order_acquire) >> 32); }
    void Clear() { bits.store(0, std::memory_order_release); }

private:
    static bool Unpack(uint64_t b, T& value, uint32_t* stamp)
    {
        if (!(b >> 32))
            return false;
        const uint32_t word = uint32_t(b);
        std::memcpy(&value, &word, sizeof value);
        if (stamp)
            *stamp = uint32_t(b >> 32);
        return true;
    }

    std::atomic<uint64_t> bits{0};
};

class CPendingUpdates {
public:
    static constexpr int kNumParameters = 243;
    static constexpr int kNumPrograms = 512;
    static constexpr int kProgramsPerBank = 128;
    static constexpr size_t kTextSize = 256;

    // A new stamp, never 0.
    uint32_t NextStamp()
    {
        uint32_t s = stamp.fetch_add(1, std::memory_order_relaxed) + 1;
        while (s == 0)
            s = stamp.fetch_add(1, std::memory_order_relaxed) + 1;
        return s;
    }

    // ---- Parameters (message 1) ----
    void PutParameter(int index, float value)
    {
        parameters[index].Put(value, NextStamp());
        anyParameter.store(true, std::memory_order_release);
    }
    bool TakeAnyParameter() { return anyParameter.exchange(false, std::memory_order_acq_rel); }
    LatestSlot<float>& Parameter(int index) { return parameters[index]; }

    // ---- Keys (message 5): the newest state of every note that changed ----
    void PutKey(int note, bool on)
    {
        const uint32_t bit = 1u << (note % 32);
        if (on)
            litKeys[note / 32].fetch_or(bit, std::memory_order_relaxed);
        else
            litKeys[note / 32].fetch_and(~bit, std::memory_order_relaxed);
        changedKeys[note / 32].fetch_or(bit, std::memory_order_release);
        anyKey.store(true, std::memory_order_release);
    }
    // Calls light(note, on) for every note that changed.
    template <typename F>
    void TakeKeys(F&& light)
    {
        if (!anyKey.exchange(false, std::memory_order_acq_rel))
            return;
        for (int w = 0; w < 4; ++w) {
            const uint32_t changed = changedKeys[w].exchange(0, std::memory_order_acq_rel);
            const uint32_t on = litKeys[w].load(std::memory_order_relaxed);
            for (int b = 0; b < 32; ++b)
                if (changed & (1u << b))
                    light(w * 32 + b, ((on >> b) & 1u) != 0);
        }
    }

    // ---- Preset menu (messages 6, 7 and 8) ----
    // These change the menu's entries, so the idle tick must apply them in the order they came: a
    // rename written before a refill is replaced by it, one written after it stays.
    enum MenuKind { kMenuProgram = 6, kMenuProgramName = 7, kMenuProgramList = 8 };
    struct MenuChange {
        int kind = 0;      // kMenuProgram, kMenuProgramName or kMenuProgramList
        int program = -1;  // p of messages 6 and 8, idx of message 7
    };
    // Message 6: the bank of program p shown (refilled when another was shown), entry p mod 128.
    void PutProgram(int p) { PushMenu(kMenuProgram, p); }
    // Message 8: the bank of program p refilled and shown, entry p mod 128.
    void PutProgramList(int p) { PushMenu(kMenuProgramList, p); }
    // Message 7: the name of program idx changed (read again from the instrument when applied),
    // entry idx mod 128 selected.
    void PutProgramName(int idx) { PushMenu(kMenuProgramName, idx); }
    // The oldest waiting change, removed; false when none waits. Main thread only.
    bool TakeMenu(MenuChange& out)
    {
        return menuChanges.drain(
                   1, 0,
                   [&](const uint32_t& word, uint64_t) {
                       out.kind = int(word >> 16);
                       out.program = int(word & 0xFFFFu);
                   },
                   [](int, uint32_t, uint64_t) {}) == 1;
    }
    // Whether changes were dropped since the last call because too many waited; the menu then
    // has to be rebuilt from the instrument's current program. Main thread only.
    bool TakeMenuOverflow() { return menuOverflow.exchange(false, std::memory_order_acq_rel); }

    // ---- Status text (message 9) ----
    void PutError(const char* text)
    {
        std::lock_guard<std::mutex> guard(errorLock);
        std::strncpy(error, text, kTextSize - 1);
        error[kTextSize - 1] = 0;
        errorStamp = NextStamp();
    }
    // The text and its stamp into out (kTextSize bytes); false when none waits.
    bool TakeError(char* out, uint32_t& stampOut)
    {
        std::lock_guard<std::mutex> guard(errorLock);
        if (!errorStamp)
            return false;
        std::memcpy(out, error, kTextSize);
        stampOut = errorStamp;
        errorStamp = 0;
        return true;
    }
    uint32_t ErrorStamp()
    {
        std::lock_guard<std::mutex> guard(errorLock);
        return errorStamp;
    }

    // ---- Header and centre display (messages 2, 10, 11, 12 and 13) ----
    void PutVoiceCounts(int used, int available)
    {
        voiceCounts.Put((uint32_t(Clamp16(used)) << 16) | uint32_t(Clamp16(available)), NextStamp());
    }
    bool TakeVoiceCounts(int& used, int& available)
    {
        uint32_t v = 0;
        if (!voiceCounts.Take(v))
            return false;
        used = int(v >> 16);
        available = int(v & 0xFFFFu);
        return true;
    }
    LatestSlot<float> midiLearn;       // message 10
    LatestSlot<float> midiLearnReset;  // message 11
    LatestSlot<int32_t> editorPage;    // message 12
    LatestSlot<float> arpState;        // message 13

    // Everything waiting is dropped.
    void Clear()
    {
        for (LatestSlot<float>& p : parameters)
            p.Clear();
        anyParameter.store(false, std::memory_order_release);
        for (int w = 0; w < 4; ++w) {
            changedKeys[w].store(0, std::memory_order_relaxed);
            litKeys[w].store(0, std::memory_order_relaxed);
        }
        anyKey.store(false, std::memory_order_release);
        MenuChange dropped;
        while (TakeMenu(dropped)) {
        }
        menuOverflow.store(false, std::memory_order_release);
        {
            std::lock_guard<std::mutex> guard(errorLock);
            errorStamp = 0;
        }
        voiceCounts.Clear();
        midiLearn.Clear();
        midiLearnReset.Clear();
        editorPage.Clear();
        arpState.Clear();
    }

private:
    static int Clamp16(int v) { return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v; }

    // The menu changes in the order they came: any number of senders, one taker (the main
    // thread). A change that finds it full is dropped and marks the menu for a rebuild.
    static constexpr uint32_t kMenuCapacity = 64;
    void PushMenu(int kind, int program)
    {
        const uint32_t word = (uint32_t(kind) << 16) | (uint32_t(program) & 0xFFFFu);
        if (menuChanges.push(word) == platform::EventRing<uint32_t, 1>::Push::Full)
            menuOverflow.store(true, std::memory_order_release);
    }

    std::atomic<uint32_t> stamp{0};
    LatestSlot<float> parameters[kNumParameters];
    std::atomic<bool> anyParameter{false};
    std::atomic<uint32_t> changedKeys[4] = {};
    std::atomic<uint32_t> litKeys[4] = {};
    std::atomic<bool> anyKey{false};
    // Changes carry no releases: one key's records, never used.
    platform::EventRing<uint32_t, 1> menuChanges{platform::RingCells<kMenuCapacity>{}};
    std::atomic<bool> menuOverflow{false};
    std::mutex errorLock;
    char error[kTextSize] = {};
    uint32_t errorStamp = 0;
    LatestSlot<uint32_t> voiceCounts;
};

}  // namespace VSTGUI
