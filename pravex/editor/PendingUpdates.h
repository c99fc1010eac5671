// What the instrument's messages from other threads leave for the editor's next idle tick. Any
// thread stores; the main thread takes. Every slot keeps only its newest value, stamped with a
// sequence number so that the idle tick can tell which of two updates of one view came last.
// Lock-free, except the error text, which the render thread never sends.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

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
    // Message 6: the bank of program p shown (refilled when another was shown), entry p mod 128.
    void PutProgram(int p) { MergeMenu(kHasBank | BankBits(p) | SelectionBits(p)); }
    // Message 8: the bank of program p refilled and shown, entry p mod 128.
    void PutProgramList(int p) { MergeMenu(kHasBank | kRefill | BankBits(p) | SelectionBits(p)); }
    // Message 7: the name of program idx changed, entry idx mod 128 selected.
    void PutProgramName(int idx)
    {
        names[idx / 64].fetch_or(uint64_t(1) << (idx % 64), std::memory_order_relaxed);
        MergeMenu(SelectionBits(idx) | kNames);
    }
    struct MenuUpdate {
        int bank = -1;         // bank to show, -1 for none
        bool refill = false;   // refill even when that bank is shown
        int selection = -1;    // entry to select, -1 for none
        bool names = false;    // program names changed: see TakeName
    };
    bool TakeMenu(MenuUpdate& out)
    {
        const uint32_t m = menu.exchange(0, std::memory_order_acq_rel);
        if (!m)
            return false;
        out.bank = m & kHasBank ? int((m >> kBankShift) & 3u) : -1;
        out.refill = (m & kRefill) != 0;
        out.selection = m & kHasSelection ? int(m & 127u) : -1;
        out.names = (m & kNames) != 0;
        return true;
    }
    // Whether the name of program idx changed since the last call for it.
    bool TakeName(int idx)
    {
        const uint64_t bit = uint64_t(1) << (idx % 64);
        return (names[idx / 64].fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0;
    }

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
        menu.store(0, std::memory_order_release);
        for (std::atomic<uint64_t>& n : names)
            n.store(0, std::memory_order_relaxed);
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
    // Menu word: bits 0-6 selection, 7 has selection, 8-9 bank, 10 has bank, 11 refill, 12 names.
    static constexpr uint32_t kHasSelection = 1u << 7;
    static constexpr int kBankShift = 8;
    static constexpr uint32_t kHasBank = 1u << 10;
    static constexpr uint32_t kRefill = 1u << 11;
    static constexpr uint32_t kNames = 1u << 12;
    static uint32_t SelectionBits(int p) { return kHasSelection | uint32_t(p % kProgramsPerBank); }
    static uint32_t BankBits(int p) { return (uint32_t(p / kProgramsPerBank) & 3u) << kBankShift; }
    static int Clamp16(int v) { return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v; }

    // A newer message replaces the bank and the selection it names; refill and names add up.
    void MergeMenu(uint32_t update)
    {
        uint32_t old = menu.load(std::memory_order_relaxed);
        uint32_t merged;
        do {
            merged = old | (update & (kRefill | kNames));
            if (update & kHasBank)
                merged = (merged & ~(3u << kBankShift)) | (update & ((3u << kBankShift) | kHasBank));
            if (update & kHasSelection)
                merged = (merged & ~127u) | (update & (127u | kHasSelection));
        } while (!menu.compare_exchange_weak(old, merged, std::memory_order_acq_rel, std::memory_order_relaxed));
    }

    std::atomic<uint32_t> stamp{0};
    LatestSlot<float> parameters[kNumParameters];
    std::atomic<bool> anyParameter{false};
    std::atomic<uint32_t> changedKeys[4] = {};
    std::atomic<uint32_t> litKeys[4] = {};
    std::atomic<bool> anyKey{false};
    std::atomic<uint32_t> menu{0};
    std::atomic<uint64_t> names[kNumPrograms / 64] = {};
    std::mutex errorLock;
    char error[kTextSize] = {};
    uint32_t errorStamp = 0;
    LatestSlot<uint32_t> voiceCounts;
};

}  // namespace VSTGUI
