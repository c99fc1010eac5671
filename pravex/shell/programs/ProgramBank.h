// The bank of 512 programs of Pravex1Demo with its stored forms: the bank and program chunks
// (handed out and taken back as they lie in memory), the older chunk layouts they migrate from,
// and the fxp/fxb files that wrap a chunk.
//
// Besides the bank the object keeps the program chunk buffer (staging for one program), the
// reference bank, a copy of the bank as last loaded, and the bank chunk buffer, the copy of the
// bank that is handed out and written to files. All four are allocated with the object.
// Every load checks each size against the bytes it has before it reads, and a refused load
// changes nothing: not the bank, the reference bank nor the current program.
//
// Threads: loads, saves and edits run on the host's main thread; single values may be read and
// written from the render thread through GetValue/SetValue (relaxed atomic accesses). The bank
// is therefore never handed out as it lies: GetChunk copies it value by value with those
// accesses into the bank chunk buffer, which only the main thread touches. The current program
// is chosen on both threads (the host and the editor on the main thread, MIDI on the render
// thread), each time as one atomic selection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pravex/shell/programs/CVstProgram.h"

namespace OSTDIG {

// The texts a failed load or save reports.
extern const char* const kErrNewPresetVersion;   // "Can't read new preset version"
extern const char* const kErrReadingPreset;      // "Error reading preset file"
extern const char* const kErrReadingBank;        // "Error reading bank file"
extern const char* const kErrUnableToOpen;       // "Unable to open file"
extern const char* const kErrInvalidPresetFile;  // "Invalid preset file"
extern const char* const kErrWritingPreset;      // "Error writing preset file"

// Sizes of the file containers: headers, and the largest file the reader takes.
constexpr int kFxpHeaderSize = 60;
constexpr int kFxbHeaderSize = 160;
constexpr int64_t kMaxFxFileSize = 16 << 20;
constexpr int kIntermediateRecordSize = 1004;

// Delay HighCut (when not 0) and Delay LowCut as they were scaled before version 2200.
void MigrateDelay(float* params);

class CProgramBank {
public:
    CProgramBank();

    CProgramBank(const CProgramBank&) = delete;
    CProgramBank& operator=(const CProgramBank&) = delete;

    BankBuffer& Bank() { return *m_bank; }
    const BankBuffer& Bank() const { return *m_bank; }
    CVstProgram* Programs() { return m_bank->programs; }
    CVstProgram& Program(int index) { return m_bank->programs[index]; }
    const CVstProgram& Program(int index) const { return m_bank->programs[index]; }
    BankBuffer& Reference() { return *m_reference; }
    const ProgramChunk& ProgramChunkBuffer() const { return *m_programChunk; }

    // One selection of the current program: its index and its number, which counts up whenever
    // another program becomes current (loads that set the current program included), so that
    // work done for a selection can tell whether another program has been selected since.
    // Selecting the program that is current already keeps the selection as it is: work under
    // way on that program goes on.
    struct Selection {
        int index;
        uint32_t number;
    };
    Selection GetSelection() const { return Unpack(m_selection.load(std::memory_order_seq_cst)); }
    // Makes program index (0..511) current and returns the selection: a new one when another
    // program was current, else the current one. Other indices change nothing and return the
    // selection as it is.
    Selection Select(int index);
    // Whether no other program has been selected since selection.
    bool IsSelected(const Selection& selection) const
    {
        return m_selection.load(std::memory_order_seq_cst) == Pack(selection);
    }

    int GetCurrent() const { return GetSelection().index; }
    // Index 0..511; others are ignored.
    void SetCurrent(int index) { Select(index); }
    CVstProgram& Current() { return m_bank->programs[GetCurrent()]; }
    const CVstProgram& Current() const { return m_bank->programs[GetCurrent()]; }

    // A value of the current program (index 0..242; others read 0).
    float GetValue(int index) const { return GetValue(GetCurrent(), index); }
    // A value of program program (0..511; index 0..242, others read 0 and are not stored).
    float GetValue(int program, int index) const;
    void SetValue(int program, int index, float value);
    // The value as it enters the engine (Clip01). A value outside 0..1 (a loaded one) is
    // replaced in the record by that form, unless another write has replaced it meanwhile.
    float GetClippedValue(int program, int index);
    // Address of the current program's values (243 floats).
    const float* CurrentValues() const { return Current().fParams; }

    // The "Init" sound into one program (index 0..511).
    void InitProgram(int index);
    void CopyBankToReference();

    // Bank (isPreset false, 516,116 bytes, header word 4 refreshed) or program chunk (1,028
    // bytes), copied from the bank into a buffer owned by this object, valid until the next call.
    int32_t GetChunk(void** data, bool isPreset);
    // The same with the program chunk of program current (0..511), which also goes into a bank
    // chunk's header word 4.
    int32_t GetChunk(void** data, bool isPreset, int current);

    // Parses one chunk of the current, intermediate or legacy tagged layout into the bank; a
    // legacy chunk goes to program 0 onwards, or to the current one with toCurrent. 1 loaded,
    // 0 refused with *error set to the reason.
    int LoadPresetData(const void* data, int64_t size, bool toCurrent, const char** error);

    // Writes the current program as an fxp or the bank as an fxb file, replacing the target only
    // once the whole file is on disk (platform::FileReplacement: a failed save leaves an old file
    // as it was; a file the user may not write is refused). 1 written, 0 failed with *error set.
    int SaveFxFile(const char* path, bool asProgram, const char** error);
    // Reads an fxp or fxb file and loads its chunk; *programMode tells whether it was read as a
    // program (a program file, or asProgram). 1 loaded, 0 refused with *error set.
    int LoadFxFile(const char* path, bool asProgram, bool bigEndianHeader, bool* programMode,
                   const char** error);

private:
    int LoadCurrentFormat(const uint8_t* data, int64_t size, int32_t version, int32_t count,
                          int32_t current, const char** error);
    int LoadIntermediateFormat(const uint8_t* data, int64_t size, int32_t version, int32_t count,
                               int32_t current, const char** error);
    int LoadLegacyFormat(const uint8_t* data, int64_t size, bool toCurrent, const char** error);

    std::unique_ptr<BankBuffer> m_bank;
    std::unique_ptr<ProgramChunk> m_programChunk;
    std::unique_ptr<BankBuffer> m_reference;
    std::unique_ptr<BankBuffer> m_bankChunk;
    static uint64_t Pack(const Selection& s) { return uint64_t(s.number) << 32 | uint32_t(s.index); }
    static Selection Unpack(uint64_t word) { return {int(word & 0xFFFFFFFFu), uint32_t(word >> 32)}; }

    std::atomic<uint64_t> m_selection{0};
};

}  // namespace OSTDIG
