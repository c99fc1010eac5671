/*
 * Holds the bank of programs, converts it to and from chunks and preset files, and keeps a
 * reference copy that every successful load refreshes. LoadFxFile unwraps a file's outer header
 * and hands the chunk to LoadPresetData, which picks the legacy, intermediate or current reader by
 * magic and version. The reader brings the records to the current layout and stores them in both
 * bank and reference. Saving runs the other way, from GetChunk into SaveFxFile. The render thread
 * may read the bank meanwhile, so parameter values go through LoadValue, StoreValue and
 * StoreProgram.
 */
#include "pravex/shell/programs/ProgramBank.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"
#include "pravex/shell/programs/LegacyChunk.h"
#include "pravex/shell/programs/ParameterTable.h"

namespace OSTDIG {

const char* const kErrNewPresetVersion = "Can't read new preset version";
const char* const kErrReadingPreset = "Error reading preset file";
const char* const kErrReadingBank = "Error reading bank file";
const char* const kErrUnableToOpen = "Unable to open file";
const char* const kErrInvalidPresetFile = "Invalid preset file";
const char* const kErrWritingPreset = "Error writing preset file";

namespace {

// Versions from 2020 on use the current record layout, lower ones the intermediate layout. The
// delay migration has its own limit, so version 2100 has current records that still need
// migrating, while 2200 needs neither conversion.
constexpr int32_t kFirstCurrentVersion = 2020;
constexpr int32_t kFirstUnmigratedVersion = 2200;
// Version 2000 has a 16-byte header without the current program; the other versions have 20 bytes
// with that field at offset 16.
constexpr int32_t kShortHeaderVersion = 2000;
constexpr int32_t kFirstVersionWithCurrent = 2001;
// One parameter fewer than today's 243, so index 242 has no stored value in these records and
// stays 0 after loading.
constexpr int kIntermediateParams = 242;

constexpr int32_t kCcnK = FourCC('C', 'c', 'n', 'K');
constexpr int32_t kFPCh = FourCC('F', 'P', 'C', 'h');
constexpr int32_t kFBCh = FourCC('F', 'B', 'C', 'h');
constexpr int kFxpChunkSizeOffset = 56;
constexpr int kFxbChunkSizeOffset = 156;
constexpr int kFxNameOffset = 28;
// The name field runs from byte 28 up to the chunk size at 56, which is 28 bytes; copying at most
// 27 leaves room for the terminating zero.
constexpr int kFxNameChars = 27;

void SetAll(float* p, float value, std::initializer_list<int> indices)
{
    for (int i : indices)
        p[i] = value;
}

// Any index outside the bank becomes program 0, not the nearest valid one: both -1 and
// kNumPrograms give 0.
int ClampProgram(int32_t index) { return index >= 0 && index < kNumPrograms ? index : 0; }

// Name byte 35 carries nothing; a loaded record never keeps anything there.
void ClearNameTail(CVstProgram& program) { program.szName[kNameFieldSize - 1] = 0; }

// Reads an intermediate 1,004-byte record into a zeroed program: name (at most 32 characters)
// and parameters 0 to 241.
void ReadIntermediateRecord(const uint8_t* src, int32_t version, CVstProgram& out)
{
    // Zeroing first gives parameter 242 and the unused name bytes a defined value, whatever the
    // target held before.
    std::memset(&out, 0, sizeof(out));
    for (int i = 0; i < kIntermediateParams; ++i)
        out.fParams[i] = ReadLEFloat(src + 4 * i);
    // The name follows the floats at byte 4 * 242 = 968, which leaves 36 bytes of the 1,004-byte
    // record for it.
    const char* name = reinterpret_cast<const char*>(src + 4 * kIntermediateParams);
    size_t n = 0;
    // The stored name may lack a terminating zero, so the scan is bounded by both the name limit
    // and the field size. A name that fills all 32 characters still gets its zero from the line
    // after the copy.
    while (n < size_t(kMaxNameLength) && n < size_t(kNameFieldSize) && name[n] != 0)
        ++n;
    std::memcpy(out.szName, name, n);
    out.szName[kMaxNameLength] = 0;
    if (version < kFirstUnmigratedVersion)
        MigrateDelay(out.fParams);
}

// Keeps a file that cannot be opened apart from one that is too large, because LoadFxFile reports
// them with different messages.
enum class FileRead { kRead, kCannotOpen, kTooLarge };

FileRead ReadWholeFile(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return FileRead::kCannotOpen;
    // Stays -1 when seeking to the end fails, the same value ftell gives on failure, so one test
    // below covers both.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size < 0 || size > kMaxFxFileSize || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return size < 0 ? FileRead::kCannotOpen : FileRead::kTooLarge;
    }
    bytes.resize(size_t(size));
    // An empty file skips fread, since data() of an empty vector may be null.
    const size_t got = size > 0 ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    std::fclose(f);
    // A short read shrinks the vector to what really arrived, so the caller's size checks work on
    // the bytes present and not on the size measured earlier.
    bytes.resize(got);
    return FileRead::kRead;
}

}  // namespace

// Converts the two delay filter values from the scales used before version 2200. It must run
// exactly once per loaded record, because a second pass would shift the values again.
void MigrateDelay(float* params)
{
    // A high cut of exactly 0 keeps its value. Others are rescaled: 0.61375 becomes 0.5 * 0.8 +
    // 0.3 = 0.7.
    if (params[kParamDelayHighCut] != 0.f)
        params[kParamDelayHighCut] = (params[kParamDelayHighCut] - 0.11375f) * 0.8f + 0.3f;
    // Low cut has no exception for 0; for example 0.5 becomes 0.65 - 0.25 = 0.4.
    params[kParamDelayLowCut] = params[kParamDelayLowCut] * 1.3f - 0.25f;
}

namespace {

// The migration on a record the render thread may read meanwhile.
void MigrateDelayShared(CVstProgram& program)
{
    // MigrateDelay works on a plain array, so only the two values it touches are copied in and
    // stored back. If it is ever made to change another parameter, that one must be loaded and
    // stored here too.
    float params[kNumParams] = {};
    params[kParamDelayHighCut] = LoadValue(program.fParams[kParamDelayHighCut]);
    params[kParamDelayLowCut] = LoadValue(program.fParams[kParamDelayLowCut]);
    MigrateDelay(params);
    StoreValue(program.fParams[kParamDelayHighCut], params[kParamDelayHighCut]);
    StoreValue(program.fParams[kParamDelayLowCut], params[kParamDelayLowCut]);
}

}  // namespace

CProgramBank::CProgramBank()
    : m_bank(new BankBuffer()),
      m_programChunk(new ProgramChunk()),
      m_reference(new BankBuffer()),
      m_bankChunk(new BankBuffer())
{
    // Only the live bank gets a header here; the reference and the bank chunk receive theirs by
    // copying it later.
    m_bank->header = {kChunkMagic, kChunkVersion, kNumPrograms, kNumParams, 0};
}

// Index and change number are packed into one atomic word, so a reader never sees the index of one
// selection with the number of another. An invalid index changes nothing and returns the selection
// in force.
CProgramBank::Selection CProgramBank::Select(int index)
{
    uint64_t word = m_selection.load(std::memory_order_seq_cst);
    if (index < 0 || index >= kNumPrograms)
        return Unpack(word);
    Selection next{};
    do {
        next = Unpack(word);
        // Selecting the program that is already current does not raise the number, so the number
        // counts real changes only.
        if (next.index == index)
            return next;
        // A failed exchange reloads word, and the loop then builds on the newer selection. If
        // another thread moved the number from 4 to 5 meanwhile, this one stores 6.
        next = {index, next.number + 1};
    } while (!m_selection.compare_exchange_weak(word, Pack(next), std::memory_order_seq_cst));
    return next;
}

float CProgramBank::GetValue(int program, int index) const
{
    if (program < 0 || program >= kNumPrograms || index < 0 || index >= kNumParams)
        return 0.f;
    return LoadValue(m_bank->programs[program].fParams[index]);
}

// Stores the value as given, without limiting it to 0..1; GetClippedValue does that on reading.
// Indices out of range are ignored.
void CProgramBank::SetValue(int program, int index, float value)
{
    if (program >= 0 && program < kNumPrograms && index >= 0 && index < kNumParams)
        StoreValue(m_bank->programs[program].fParams[index], value);
}

// Returns the value limited to 0..1 and also writes the limited value back, so 1.5 reads as 1 and
// stays 1 in the bank.
float CProgramBank::GetClippedValue(int program, int index)
{
    if (program < 0 || program >= kNumPrograms || index < 0 || index >= kNumParams)
        return 0.f;
    float& slot = m_bank->programs[program].fParams[index];
    float value = LoadValue(slot);
    float clipped = Clip01(value);
    // Bytes compared, so a NaN is replaced too; a failed exchange leaves the newer value.
    while (std::memcmp(&clipped, &value, sizeof value) != 0) {
        // On failure the exchange puts the slot's present content into value, so the next round
        // clips what another thread has just stored.
        if (__atomic_compare_exchange(&slot, &value, &clipped, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            break;
        clipped = Clip01(value);
    }
    return clipped;
}

void CProgramBank::InitProgram(int index)
{
    if (index < 0 || index >= kNumPrograms)
        return;
    CVstProgram& program = m_bank->programs[index];
    CopyText(program.szName, "Init", kMaxNameLength);
    // The values are put together in a local array and stored at the end, so a concurrent reader
    // never meets the temporary zeros. Parameters not listed below start at 0. The reference copy
    // is left alone.
    float p[kNumParams] = {};
    SetAll(p, 0.005f, {0, 4});
    SetAll(p, 0.01f, {2, 6});
    SetAll(p, 0.05f, {21});
    SetAll(p, 2.f / 23.f, {138});
    SetAll(p, 0.125f, {90});
    SetAll(p, 1.f / 7.f, {92, 116});
    SetAll(p, 0.1875f, {139});
    SetAll(p, 0.2f, {14, 133});
    SetAll(p, 0.3f, {23, 131, 132});
    SetAll(p, 0.4f, {15});
    SetAll(p, 0.5f, {8,   11,  16,  19,  24,  25,  26,  31,  34,  35,  38,  39,  40,  41,  42,
                     48,  54,  60,  65,  68,  69,  70,  82,  84,  85,  86,  94,  96,  97,  98,
                     106, 108, 109, 110, 118, 120, 121, 122, 129, 130, 134, 135, 137, 143, 144});
    for (int i = 165; i <= 180; ++i)
        p[i] = 0.5f;
    SetAll(p, 0.5f, {197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 208, 209, 211, 212, 214, 215});
    SetAll(p, 0.75f, {22, 145});
    for (int i = 181; i <= 196; ++i)
        p[i] = 100.f / 127.f;
    SetAll(p, 0.8f, {32, 33});
    SetAll(p, 1.f, {3,   7,   18,  20,  29,  36,  88,  89,  91,  100, 101, 103,
                    112, 113, 115, 124, 125, 127, 136, 140, 146, 148});
    for (int i = 0; i < kNumParams; ++i)
        StoreValue(program.fParams[i], p[i]);
}

void CProgramBank::CopyBankToReference()
{
    m_reference->header = m_bank->header;
    for (int i = 0; i < kNumPrograms; ++i)
        StoreProgram(m_reference->programs[i], m_bank->programs[i]);
}

int32_t CProgramBank::GetChunk(void** data, bool isPreset) { return GetChunk(data, isPreset, GetCurrent()); }

// Returns the size and points *data at a buffer the bank owns; the caller must not free it, and
// the next call of the same kind overwrites it. The preset buffer is also the work area of the
// loaders for single programs, so such a load changes it too.
int32_t CProgramBank::GetChunk(void** data, bool isPreset, int current)
{
    current = ClampProgram(current);
    if (!isPreset) {
        // The current program is written to the live header first, so that the copy below carries
        // it.
        m_bank->header.currentProgram = current;
        m_bankChunk->header = m_bank->header;
        for (int i = 0; i < kNumPrograms; ++i)
            StoreProgram(m_bankChunk->programs[i], m_bank->programs[i]);
        *data = m_bankChunk.get();
        return kBankChunkSize;
    }
    ProgramChunk& chunk = *m_programChunk;
    chunk.header.magic = m_bank->header.magic;
    chunk.header.version = m_bank->header.version;
    // The loaders tell a single program from a bank by this count of 1, which is why the bank's
    // header cannot be copied whole.
    chunk.header.count = 1;
    chunk.header.paramsPerProgram = m_bank->header.paramsPerProgram;
    chunk.header.currentProgram = current;
    StoreProgram(chunk.program, m_bank->programs[current]);
    *data = &chunk;
    return kProgramChunkSize;
}

// Returns 1 on success, or 0 with a message in *error. Each size test comes before the first read
// that needs those bytes: 4 for the magic, 8 for the version, then the header length of that
// version. toCurrent matters to the legacy format alone.
int CProgramBank::LoadPresetData(const void* data, int64_t size, bool toCurrent, const char** error)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < 4) {
        *error = kErrReadingPreset;
        return 0;
    }
    // Legacy data is recognised by the missing magic, so it has to be sorted out before any header
    // field is read.
    if (int32_t(ReadLE32(bytes)) != kChunkMagic)
        return LoadLegacyFormat(bytes, size, toCurrent, error);
    if (size < 8) {
        *error = kErrReadingPreset;
        return 0;
    }
    const int32_t version = int32_t(ReadLE32(bytes + 4));
    if (version > kChunkVersion) {
        *error = kErrNewPresetVersion;
        return 0;
    }
    if (size < (version == kShortHeaderVersion ? 16 : 20)) {
        *error = kErrReadingPreset;
        return 0;
    }
    const int32_t count = int32_t(ReadLE32(bytes + 8));
    const int32_t current = version == kShortHeaderVersion ? 0 : int32_t(ReadLE32(bytes + 16));
    if (version >= kFirstCurrentVersion)
        return LoadCurrentFormat(bytes, size, version, count, current, error);
    return LoadIntermediateFormat(bytes, size, version, count, current, error);
}

int CProgramBank::LoadCurrentFormat(const uint8_t* data, int64_t size, int32_t version,
                                    int32_t count, int32_t current, const char** error)
{
    // Records of versions before 2200 carry the delay filters' old scales, whatever their layout.
    const bool migrate = version < kFirstUnmigratedVersion;
    constexpr size_t kHeader = sizeof(ChunkHeader);
    if (count == 1) {
        // The size must match exactly; longer data is refused as well as shorter.
        if (size != kProgramChunkSize) {
            *error = kErrReadingPreset;
            return 0;
        }
        // The chunk may be the program chunk buffer, handed back.
        std::memmove(&m_programChunk->program, data + kHeader, sizeof(CVstProgram));
        ClearNameTail(m_programChunk->program);
        if (migrate)
            MigrateDelay(m_programChunk->program.fParams);
        const int c = GetCurrent();
        // The record was cleaned and migrated in the chunk buffer, so the bank receives only
        // finished values.
        StoreProgram(m_bank->programs[c], m_programChunk->program);
        StoreProgram(m_reference->programs[c], m_programChunk->program);
        return 1;
    }
    if (size != kBankChunkSize) {
        *error = kErrReadingBank;
        return 0;
    }
    // The chunk may be this bank's own buffer handed back, whose records are then in place.
    const uint8_t* records = data + kHeader;
    const auto* bank = reinterpret_cast<const uint8_t*>(m_bank->programs);
    // When the records already are the bank's own, copying is skipped. If they merely overlap it,
    // they are copied aside first, because storing program 0 could otherwise overwrite source
    // bytes of a later program.
    if (records != bank) {
        std::vector<uint8_t> copy;
        if (records < bank + sizeof(m_bank->programs) && bank < records + sizeof(m_bank->programs)) {
            copy.assign(records, records + sizeof(m_bank->programs));
            records = copy.data();
        }
        for (int i = 0; i < kNumPrograms; ++i)
            StoreProgramBytes(m_bank->programs[i], records + size_t(i) * sizeof(CVstProgram));
    }
    for (CVstProgram& program : m_bank->programs) {
        ClearNameTail(program);
        if (migrate)
            MigrateDelayShared(program);
    }
    // The reference is taken after the migration, and the selection changes last, when both copies
    // hold the new records.
    CopyBankToReference();
    SetCurrent(ClampProgram(current));
    return 1;
}

int CProgramBank::LoadIntermediateFormat(const uint8_t* data, int64_t size, int32_t version,
                                         int32_t count, int32_t current, const char** error)
{
    const int64_t header = version == kShortHeaderVersion ? 16 : 20;
    if (count == 1) {
        if (size != header + kIntermediateRecordSize) {
            *error = kErrReadingPreset;
            return 0;
        }
        ReadIntermediateRecord(data + header, version, m_programChunk->program);
        const int c = GetCurrent();
        StoreProgram(m_bank->programs[c], m_programChunk->program);
        StoreProgram(m_reference->programs[c], m_programChunk->program);
        return 1;
    }
    // Any count other than 1 is treated as a full bank, and the exact size then decides whether it
    // is accepted.
    if (size != header + int64_t(kNumPrograms) * kIntermediateRecordSize) {
        *error = kErrReadingBank;
        return 0;
    }
    for (int i = 0; i < kNumPrograms; ++i) {
        CVstProgram record;
        ReadIntermediateRecord(data + header + int64_t(i) * kIntermediateRecordSize, version, record);
        StoreProgram(m_bank->programs[i], record);
    }
    CopyBankToReference();
    // Version 2000 stores no current program, so the selection stays as it was instead of jumping
    // to 0.
    if (version >= kFirstVersionWithCurrent)
        SetCurrent(ClampProgram(current));
    return 1;
}

int CProgramBank::LoadLegacyFormat(const uint8_t* data, int64_t size, bool toCurrent,
                                   const char** error)
{
    // Without toCurrent the programs are placed from the start of the bank. They are written to
    // consecutive slots, so target plus their number must not exceed kNumPrograms.
    const int target = toCurrent ? GetCurrent() : 0;
    std::vector<CVstProgram> programs;
    if (!ReadLegacyChunk(data, size_t(size), target, m_bank->programs, programs)) {
        *error = kErrReadingPreset;
        return 0;
    }
    for (size_t j = 0; j < programs.size(); ++j) {
        StoreProgram(m_bank->programs[target + int(j)], programs[j]);
        StoreProgram(m_reference->programs[target + int(j)], programs[j]);
    }
    return 1;
}

// Writes the chunk from GetChunk behind a big-endian header; the chunk itself keeps its own byte
// order. Returns 1 only after the commit has succeeded.
int CProgramBank::SaveFxFile(const char* path, bool asProgram, const char** error)
{
    // The program is read once: a program change meanwhile must not give the header another
    // program's name than the chunk.
    const int current = GetCurrent();
    void* chunk = nullptr;
    const int32_t chunkSize = GetChunk(&chunk, asProgram, current);
    const int headerSize = asProgram ? kFxpHeaderSize : kFxbHeaderSize;
    uint8_t header[kFxbHeaderSize] = {};
    WriteBE32(header + 0, uint32_t(kCcnK));
    // The size field does not count the first 8 bytes, which are the file magic and the field
    // itself.
    WriteBE32(header + 4, uint32_t(chunkSize + headerSize - 8));
    WriteBE32(header + 8, uint32_t(asProgram ? kFPCh : kFBCh));
    WriteBE32(header + 12, 1);
    WriteBE32(header + 16, uint32_t(kChunkMagic));
    WriteBE32(header + 20, 1);
    if (asProgram) {
        WriteBE32(header + 24, kNumParams);
        CopyText(reinterpret_cast<char*>(header + kFxNameOffset), m_bank->programs[current].szName, kFxNameChars);
        WriteBE32(header + kFxpChunkSizeOffset, uint32_t(chunkSize));
    } else {
        WriteBE32(header + 24, kNumPrograms);
        WriteBE32(header + kFxbChunkSizeOffset, uint32_t(chunkSize));
    }

    *error = kErrWritingPreset;
    if (!path || !*path)
        return 0;
    platform::FileReplacement file(path);
    if (!file.write(header, size_t(headerSize)) || !file.write(chunk, size_t(chunkSize)) ||
        !file.commit())
        return 0;
    *error = nullptr;
    return 1;
}

// Checks the outer header and passes the enclosed chunk on. With bigEndianHeader false, the fields
// from offset 16 on are read as little-endian, so files written by SaveFxFile need it true.
int CProgramBank::LoadFxFile(const char* path, bool asProgram, bool bigEndianHeader,
                             bool* programMode, const char** error)
{
    std::vector<uint8_t> file;
    const FileRead read = path ? ReadWholeFile(path, file) : FileRead::kCannotOpen;
    if (read == FileRead::kCannotOpen) {
        *error = kErrUnableToOpen;
        return 0;
    }
    *error = kErrInvalidPresetFile;
    // Twelve bytes are enough to read the two magics at offsets 0 and 8, which are big-endian in
    // either kind of file.
    if (read == FileRead::kTooLarge || file.size() < 12)
        return 0;
    const uint8_t* bytes = file.data();
    if (int32_t(ReadBE32(bytes)) != kCcnK)
        return 0;
    const int32_t fxMagic = int32_t(ReadBE32(bytes + 8));
    const bool programFile = fxMagic == kFPCh;
    if (!programFile && fxMagic != kFBCh)
        return 0;
    const size_t headerSize = programFile ? kFxpHeaderSize : kFxbHeaderSize;
    if (file.size() < headerSize)
        return 0;
    // Even when big-endian is asked for, a chunk magic that reads correctly as little-endian
    // switches the remaining fields to that order.
    const bool littleEndian = !bigEndianHeader || int32_t(ReadLE32(bytes + 16)) == kChunkMagic;
    auto word = [&](size_t at) { return littleEndian ? ReadLE32(bytes + at) : ReadBE32(bytes + at); };
    if (int32_t(word(16)) != kChunkMagic)
        return 0;
    const size_t sizeOffset = programFile ? kFxpChunkSizeOffset : kFxbChunkSizeOffset;
    const uint64_t chunkSize = word(sizeOffset);
    const size_t chunkStart = sizeOffset + 4;
    // Comparing with the bytes left after the size field avoids adding an untested size to an
    // offset. Extra bytes behind the chunk are accepted.
    if (chunkSize > uint64_t(file.size() - chunkStart))
        return 0;
    // A program file always means program mode; a bank file does so only when the caller asked for
    // it. The mode is reported before the chunk is loaded, so it is set even if that load fails.
    const bool asProgramMode = programFile || asProgram;
    if (programMode)
        *programMode = asProgramMode;
    return LoadPresetData(bytes + chunkStart, int64_t(chunkSize), asProgramMode, error);
}

}  // namespace OSTDIG
