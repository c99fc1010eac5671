// The bank chunk, the .fxp and .fxb files and the MIDI map file of VstSynth (main thread).
#include "sarn/plugin/VstSynth.h"

#include <AppKit/AppKit.h>
#include <CoreFoundation/CoreFoundation.h>

#include "platform/FileReplacement.h"
#include "platform/Folders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace sarnparam;

namespace {

// Turns the engine's programs into one chunk layout and back, for the host and for files alike.
// Saving runs through fillChunk under the engine mutex; LoadSave puts a file header in front of
// the result. Loading runs through applyChunk, which checks sizes, then converts records by the
// chunk's format number into staged copies, and only then takes the mutex, stores them and selects
// a program. The editor is told after the mutex is released. The controller map has a small file
// of its own, apart from the chunk.
constexpr int kRecordSize = 1840;
constexpr int kOldRecordSize = 1104;
// Ten little-endian 32-bit words: parameter count, record count, program, polyphony, bend up, bend
// down, format number, bank, bank version, zero.
constexpr int kHeaderSize = 40;
constexpr int kBankHeader = 160;
constexpr int kPatchHeader = 60;
// Bounds what LoadSave allocates, since the length comes from the file and could otherwise ask for
// up to 2 GB.
constexpr int64_t kMaxFileChunk = 16 * 1024 * 1024;
constexpr int kSlots = SarnEngine::kNumMod;

// Assembled byte by byte, so neither the alignment of p nor the machine's byte order matters. Each
// byte is widened to unsigned first, because shifting a promoted int by 24 could run into the sign
// bit.
int32_t readLE(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void writeLE(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

int32_t readBE(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

void writeBE(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u >> 24);
    p[1] = uint8_t(u >> 16);
    p[2] = uint8_t(u >> 8);
    p[3] = uint8_t(u);
}

int storedInt(float v)
{
    if (!std::isfinite(v))
        return 0;
    // Clamped first because converting a float outside int's range is undefined. The cast drops
    // the fraction, so 2.9 gives 2.
    return static_cast<int>(std::clamp(v, -1e6f, 1e6f));
}

// The 0.1 absorbs rounding in a stored whole number: 29.95 still reads as 30, where plain
// truncation would give 29.
int slotDest(const preset& r, int k) { return storedInt(r.param[kModDst + k] + 0.1f); }

// Applies only to records with a slot aimed at destination 30. The first slot with destination 0
// takes over the level of parameter 17, which then goes to 1. With parameter 17 at 0.6, the slot
// gets the amount 0.5 + 0.5 * 0.6 = 0.8. Callers scale parameter 17 afterwards, as this step needs
// the unscaled value.
void fmUpgrade(preset& r)
{
    bool usesFm1 = false;
    for (int k = 0; k < kSlots; ++k)
        usesFm1 = usesFm1 || slotDest(r, k) == 30;
    if (!usesFm1)
        return;
    for (int k = 0; k < kSlots; ++k)
        if (slotDest(r, k) == 0) {
            r.param[kModDst + k] = 91.0f;
            r.param[kModSrc + k] = 7.0f;
            r.param[kModAmt + k] = 0.5f + 0.5f * r.param[17];
            break;
        }
    r.param[17] = 1.0f;
}

// Must run once per record: old and new numbers overlap, so a second pass would change 24, already
// turned into 45, into 62. The format checks of the callers see to that.
void waveRenumber(preset& r)
{
    static constexpr int kMap[][2] = {{62, 67}, {43, 60}, {44, 61}, {45, 62}, {46, 63},
                                      {48, 64}, {24, 45}, {2, 44}};
    for (int idx : {kOsc1Wave, kOsc2Wave}) {
        int w = storedInt(128.0f * r.param[idx]);
        for (const auto& m : kMap)
            if (w == m[0]) {
                // One mapping at most is applied. A stored 0.1875 is wave 24, becomes 45 and is
                // written back as 45 / 128 = 0.3515625.
                w = m[1];
                break;
            }
        // 0.3359375 is 43 / 128. Wave 25 is handled after the table, so the 43 it becomes is not
        // carried on to 60.
        r.param[idx] = (w == 25) ? 0.3359375f : static_cast<float>(w) / 128.0f;
    }
}

void amountCurve(preset& r)
{
    for (int k = 0; k < kSlots; ++k) {
        const int d = slotDest(r, k);
        if (d != 25 && d != 49 && d != 50)
            continue;
        // Amounts are centred on 0.5; x is the signed amount from -1 to 1. Squaring it with its
        // sign kept bends the curve but leaves 0, 0.5 and 1 where they are: 0.75 gives x = 0.5 and
        // becomes 0.625, and 0.25 becomes 0.375.
        const float x = 2.0f * (r.param[kModAmt + k] - 0.5f);
        r.param[kModAmt + k] = x >= 0.0f ? 0.5f + x * x / 2.0f : 0.5f - x * x / 2.0f;
    }
}

void setFxOrder(preset& r)
{
    for (int k = 0; k < 6; ++k)
        r.param[kFxOrder + k] = static_cast<float>(k);
}

// The upgrades of one record of a bank load, by the chunk's format version.
void upgradeBankRecord(preset& r, int version)
{
    // Done for every format, the current one included, so a bank load never brings values in for
    // these eight parameters.
    for (int i = 62; i <= 69; ++i)
        r.param[i] = 0.0f;
    if (version < 12) {
        // Has to come before the scaling below, since it copies parameter 17 into a slot amount at
        // its old scale.
        fmUpgrade(r);
        r.param[17] *= 0.25f;
        if (version < 8)
            r.param[90] = r.param[89];
    }
    if (storedInt(r.param[kArpOn]) == 0)
        r.param[kArpSync] = 1.0f;
    if (version < 9)
        r.param[kPoly] *= 0.5f;
    if (version < 13)
        waveRenumber(r);
    if (version < 16) {
        setFxOrder(r);
        if (version < 14)
            amountCurve(r);
    }
}

// Records before format 4 mixed the ring modulator in at full level: "Osc Common RM" becomes a
// share of the mix and oscillator 3, noise and volume follow.
void ringModFix(preset& r)
{
    const float rm = r.param[15];
    // For rm = 1, g is 0.25: the ring modulator's share becomes 0.75, parameters 11 and 14 drop to
    // a quarter and the volume doubles. For rm = 0, g is 1 and nothing changes.
    const float g = 1.0f / (3.0f * rm + 1.0f);
    r.param[15] = 1.0f - g;
    r.param[11] *= g;
    r.param[14] *= g;
    r.param[kVolume] /= std::sqrt(g);
}

// The upgrades of the one record of a patch load.
void upgradePatchRecord(preset& r, int version)
{
    // Unlike a bank record, a patch record in the current format passes through untouched. The
    // steps below run from the oldest format upward, each at its own threshold, so a format 10
    // record skips the first few and takes all the later ones.
    if (version >= 16)
        return;
    setFxOrder(r);
    if (version < 4)
        ringModFix(r);
    if (version < 5) {
        r.param[kOscSync] = 0.0f;
        r.param[57] = 0.0f;
        r.param[58] = 0.5f;
        r.param[59] = 0.0f;
        r.param[60] = 0.5f;
        // LFO shapes 33, 42, 51; their skews 35, 44, 53.
        for (int base : {33, 42, 51})
            if (storedInt(3.0f * r.param[base]) == 2)
                r.param[base + 2] = 0.5f;
        if (storedInt(r.param[kArpOn]) == 0)
            r.param[kArpSync] = 1.0f;
    }
    if (version < 8)
        r.param[90] = r.param[89];
    if (version < 9)
        r.param[kPoly] *= 0.5f;
    if (version < 11)
        for (int k = 0; k < kSlots; ++k)
            if (slotDest(r, k) == 13)
                r.param[kModAmt + k] = (r.param[kModAmt + k] - 0.5f) * 8.0f + 0.500001f;
    // Widens the distance from the centre eightfold for slots with destination 13: 0.55 becomes
    // about 0.9.
    if (version < 12) {
        fmUpgrade(r);
        r.param[17] *= 0.25f;
    }
    if (version < 13)
        waveRenumber(r);
    if (version < 14)
        amountCurve(r);
}

// Reads sizeof(preset) bytes from p, which the caller must have checked to be there. Both texts
// get a terminator whatever the bytes held, and NaN or infinity becomes 0 so that the upgrade
// arithmetic never starts from one.
void readRecord(preset& r, const uint8_t* p)
{
    std::memcpy(&r, p, sizeof r);
    r.name[sizeof r.name - 1] = 0;
    r.comment[sizeof r.comment - 1] = 0;
    for (float& v : r.param)
        if (!std::isfinite(v))
            v = 0.0f;
}

} // namespace

// The preset flag is ignored: the host gets the whole bank of the current program either way. The
// memory stays the plugin's own and is overwritten by the next getChunk or file save.
VstInt32 VstSynth::getChunk(void** data, bool)
{
    if (!data)
        return 0;
    std::lock_guard<std::mutex> lock(m_engineMutex);
    *data = fillChunk(curProgramValue());
    return kChunkSize;
}

// Writes into m_chunk, which must already hold kChunkSize bytes. For program 300 the bank is 300 /
// 128 = 2, so records 256 to 383 are copied, while the program word keeps 300.
uint8_t* VstSynth::fillChunk(int32_t program)
{
    std::fill(m_chunk.begin(), m_chunk.end(), uint8_t(0));
    uint8_t* c = m_chunk.data();
    writeLE(c + 0, kNumPatchParams);
    writeLE(c + 4, 128);
    writeLE(c + 8, program);
    writeLE(c + 12, m_engine.m_nPolyphony);
    writeLE(c + 16, m_engine.m_nBendUp);
    writeLE(c + 20, m_engine.m_nBendDown);
    // The format number that the upgrade functions compare against. A change to what a stored
    // parameter means needs a higher number here and a matching upgrade step in both the bank and
    // the patch path.
    writeLE(c + 24, 16);
    writeLE(c + 28, program / 128);
    writeLE(c + 32, m_engine.m_nBankVersion);
    writeLE(c + 36, 0);
    std::memcpy(c + kHeaderSize, &m_pBank[(program / 128) * 128], 128 * sizeof(preset));
    return c;
}

VstInt32 VstSynth::setChunk(void* data, VstInt32 size, bool isPreset)
{
    if (!data || size <= 0)
        return 0;
    // Success is reported as kChunkSize even if the chunk passed in had another length.
    return applyChunk(static_cast<const uint8_t*>(data), size, isPreset) ? kChunkSize : 0;
}

bool VstSynth::applyChunk(const uint8_t* data, int64_t size, bool isPreset)
{
    if (size < kHeaderSize)
        return false;
    int32_t w[10];
    for (int k = 0; k < 10; ++k)
        w[k] = readLE(data + 4 * k);
    const int32_t count = w[1];
    if (count < 1 || count > kNumPluginPrograms)
        return false;
    // A parameter count of 258 is what marks the oldest layout; it decides the record size used by
    // the length check below.
    const int64_t recordSize = (w[0] == 258) ? kOldRecordSize : kRecordSize;
    // From here on, every record index below count lies inside the data. 128 records of the
    // current size need 40 + 128 * 1840 = 235,560 bytes.
    if (size < kHeaderSize + int64_t(count) * recordSize)
        return false;
    // The oldest layout is only read by patch loads; records of it are not a bank.
    if (w[0] == 258) {
        if (!isPreset)
            return false;
        applyOldestLayout(data, count, w[2], w[6]);
        showLoadedProgram();
        return true;
    }
    const int version = w[6];
    if (isPreset) {
        if (!applyPatchChunk(data, size, w))
            return false;
        showLoadedProgram();
        return true;
    }

    int dest = 0;
    if (count == 128) {
        // A file goes into the bank chosen in the plugin, a host chunk back into the bank it was
        // taken from: bank word 1 means programs 128 to 255. Other record counts, and formats
        // before 12, start at program 0.
        if (w[7] >= 0 && w[7] <= 2 && version >= 12)
            dest = m_bLoadingFromFile ? m_nBankIndex.load() * 128 : w[7] * 128;
    }
    if (dest + count > kNumPluginPrograms)
        return false;

    // Staging: every record read and upgraded before anything is changed.
    std::vector<preset> staged(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        readRecord(staged[static_cast<size_t>(k)], data + kHeaderSize + int64_t(k) * kRecordSize);
        upgradeBankRecord(staged[static_cast<size_t>(k)], version);
    }
    int32_t program = w[2] % kNumPluginPrograms;
    // The remainder keeps the sign of a negative number, so -1 is wrapped to 383 here.
    if (program < 0)
        program += kNumPluginPrograms;

    std::unique_lock<std::mutex> lock(m_engineMutex);
    // The owner id is set just after the mutex is taken and cleared just before it is released.
    // Left standing, it would name this thread as holder of an engine it had given up.
    m_engineOwner.store(std::this_thread::get_id());
    m_engine.m_nBendUp = std::clamp(w[4], 0, kMaxBendRange);
    m_engine.m_nBendDown = std::clamp(w[5], 0, kMaxBendRange);
    // These two settings follow the host's chunk only; loading a bank file leaves them as they
    // are.
    if (!m_bLoadingFromFile) {
        if (w[8] < 15) {
            m_engine.m_dModWheelSmooth = 1.0;
            m_engine.m_iBendSmoothK = 128;
        }
        m_engine.m_nBankVersion = w[8];
    }
    std::copy(staged.begin(), staged.end(), m_pBank + dest);
    selectProgramLocked(program);
    if (version < 7)
        m_engine.SortFactoryIntoCats(true);
    m_engineOwner.store(std::thread::id{});
    // Released before the editor is called: the mutex is not recursive, so an editor calling back
    // into a method that locks it would deadlock.
    lock.unlock();
    showLoadedProgram();
    return true;
}

void VstSynth::showLoadedProgram()
{
    if (!m_pEditor)
        return;
    m_pEditor->setProgram(curProgramValue(), true);
    m_pEditor->UpdateMM();
}

// Takes a single record out of the chunk and puts it in the place of the current program,
// whichever number it was saved under. applyChunk must have checked the length first.
bool VstSynth::applyPatchChunk(const uint8_t* data, int64_t, int32_t w[10])
{
    const int version = w[6];
    const int32_t count = w[1];
    // A full bank holds records 0 to 127 while the program word counts through all banks: program
    // 300 is record 300 & 127 = 44. In other chunks the word is used as the index directly.
    const int32_t index = (count == 128 && version > 11) ? (w[2] & 127) : w[2];
    // The record to load must be one the chunk holds.
    if (index < 0 || index >= count)
        return false;
    preset record;
    readRecord(record, data + kHeaderSize + int64_t(index) * kRecordSize);
    upgradePatchRecord(record, version);

    std::lock_guard<std::mutex> lock(m_engineMutex);
    m_engineOwner.store(std::this_thread::get_id());
    m_engine.m_nBendUp = std::clamp(w[4], 0, kMaxBendRange);
    m_engine.m_nBendDown = std::clamp(w[5], 0, kMaxBendRange);
    // Read once, so the record is stored in and selected as the same program.
    const int32_t program = curProgramValue();
    m_pBank[program] = record;
    if (version < 16)
        m_engine.SortFactoryIntoCats(false);
    selectProgramLocked(program);
    m_engineOwner.store(std::thread::id{});
    return true;
}

// Replaces all 384 programs, although only patch loads get here: programs beyond the chunk's count
// become all zeros. The converted records skip the other upgrade functions, except that ringModFix
// is applied to the selected program.
void VstSynth::applyOldestLayout(const uint8_t* data, int32_t count, int32_t program, int32_t version)
{
    // Records of 1,104 bytes: a 32-byte name and 268 floats, the first 258 parameters.
    std::vector<preset> staged(kNumPluginPrograms);
    std::memset(staged.data(), 0, staged.size() * sizeof(preset));
    const int n = std::min(count, kNumPluginPrograms);
    for (int k = 0; k < n; ++k) {
        const uint8_t* src = data + kHeaderSize + int64_t(k) * kOldRecordSize;
        float old[268];
        std::memcpy(old, src + 32, sizeof old);
        for (float& v : old)
            if (!std::isfinite(v))
                v = 0.0f;
        // The fixes on old[] use the old numbering, so they must come before the parameters move
        // to their new places.
        old[70] = old[69];
        old[60] = old[61];
        std::swap(old[11], old[12]);
        for (int i = 160; i < 176; ++i) {
            const int d = storedInt(old[i] + 0.1f);
            if (d == 5 || d == 6 || d == 25 || d == 49 || d == 50) {
                const float x = std::clamp(2.0f * old[i - 16] - 1.0f, -1.0f, 1.0f);
                // The reverse of amountCurve's squaring: 0.625 gives x = 0.25 and becomes 0.75.
                // Destinations sit 16 places above their amounts in this layout.
                old[i - 16] = x >= 0.0f ? 0.5f + std::sqrt(x) / 2.0f : 0.5f - std::sqrt(-x) / 2.0f;
            }
        }
        // Runs upward so that each place reads a neighbour not yet overwritten. Parameter 80 is
        // dropped, and 95 ends up in 94 as well.
        for (int i = 80; i <= 94; ++i)
            old[i] = old[i + 1];
        preset& r = staged[static_cast<size_t>(k)];
        for (int i = 0; i < 258; ++i) {
            // Opens a gap of 16 before each group from 144 on: 150 goes to 166, 170 to 202, 180 to
            // 228 and 200 to 264. The gaps keep the zeros of the cleared record until a later step
            // fills them.
            const int to = i < 144 ? i : i < 160 ? i + 16 : i < 176 ? i + 32 : i < 192 ? i + 48 : i + 64;
            if (to < kNumRecordParams)
                r.param[to] = old[i];
        }
        std::memcpy(r.name, src, 31);
        r.name[31] = 0;
        // Each converted record.
        float* p = r.param;
        // The switches are derived from other values: anything above 0 turns the effect on,
        // otherwise the switch keeps its value. These indices are the ones before the shift of 91
        // to 100 further down, so this block cannot move below it.
        p[kPhaserOn] = p[83] > 0.0f ? 1.0f : p[kPhaserOn];
        p[kDelayOn] = p[88] > 0.0f ? 1.0f : p[kDelayOn];
        p[kReverbOn] = p[94] > 0.0f ? 1.0f : p[kReverbOn];
        p[kDistOn] = p[100] > 0.0f ? 1.0f : p[kDistOn];
        if (std::fabs(p[104] - 0.5f) > 0.001f)
            p[kEq1On] = 1.0f;
        if (std::fabs(p[109] - 0.5f) > 0.001f)
            p[kEq2On] = 1.0f;
        p[96] = 0.0f;
        if (storedInt(p[kArpMode] + 0.1f) == 5) {
            for (int s = 0; s < 32; ++s)
                p[kArpFinger + s] *= 0.5f;
        } else {
            // The step value held the fingering; steps become rests, notes or ties (finger 0).
            for (int s = 0; s < 32; ++s) {
                const float v = p[kArpStep + s];
                // The finger is saved before the step is overwritten: a step of 0.3 leaves finger
                // 0.3 and step 1 / 128.
                p[kArpFinger + s] = v;
                if (v > 0.9999f) {
                    p[kArpStep + s] = 1.0f;
                    p[kArpFinger + s] = 0.0f;
                } else {
                    p[kArpStep + s] = v <= 0.0f ? 0.0f : 1.0f / 128.0f;
                }
            }
        }
        if (storedInt(p[kFilterType] + 0.1f) == 7) {
            p[31] = p[29];
            p[kFilterType] = 3.0f;
            p[29] = 0.0f;
        }
        for (int i = 176; i < 192; ++i)
            p[i] = 0.5f;
        if (p[60] > 0.001f) {
            // Parameter 60 becomes a modulation slot, the first one with neither source nor
            // destination: 0.4 gives the amount 0.5 + 0.5 * 0.4 = 0.7. The parameter is then
            // cleared so that it does not count twice.
            for (int k2 = 0; k2 < kSlots; ++k2)
                if (slotDest(r, k2) == 0 && storedInt(p[kModSrc + k2] + 0.1f) == 0) {
                    p[kModSrc + k2] = 7.0f;
                    p[kModDst + k2] = 55.0f;
                    p[kModAmt + k2] = 0.5f + 0.5f * p[60];
                    break;
                }
            p[60] = 0.0f;
        }
        // Matches stored values from 0.5 up to, but not including, 0.75.
        if (storedInt(4.0f * p[kReverbType]) == 2) {
            p[kReverbType] = 0.0f;
            p[kReverbLocut] = 0.67f;
        }
        if (p[kArpMode] > 0.0f)
            p[kArpOn] = 1.0f;
        const int dist = storedInt(4.0f * p[kDistType]);
        if (dist == 4)
            p[kDistColour] = 1.0f;
        else if (dist < 2)
            p[kDistDrive] = 0.0f;
        for (int i = 62; i <= 69; ++i)
            p[i] = 0.0f;
        // Runs downward so that each value moves up one place before its own place is overwritten;
        // upward, parameter 90 would be copied into all ten.
        for (int i = 100; i >= 91; --i)
            p[i] = p[i - 1];
        p[kPhaserType] = 0.2f;
        p[kArpSwing] = 0.5f;
        p[kArpSync] = 1.0f;
    }
    program %= kNumPluginPrograms;
    if (program < 0)
        program += kNumPluginPrograms;

    std::lock_guard<std::mutex> lock(m_engineMutex);
    m_engineOwner.store(std::this_thread::get_id());
    std::copy(staged.begin(), staged.end(), m_pBank);
    selectProgramLocked(program);
    if (version < 4)
        ringModFix(m_pBank[program]);
    m_engine.SortFactoryIntoCats(false);
    // Selected again because the two steps above work on the bank after the first selection.
    selectProgramLocked(program);
    m_engineOwner.store(std::thread::id{});
}

// ---- files ----

void VstSynth::ExtractFileName(const char* path, char* name, size_t capacity)
{
    if (!path || !name || capacity == 0)
        return;
    const size_t len = std::strlen(path);
    if (len < 6)
        return;
    size_t start = 0;
    // Starts at the last character but one, so a separator at the very end does not count.
    for (size_t k = len - 1; k-- > 0;)
        if (path[k] == '/' || path[k] == '\\') {
            start = k + 1;
            break;
        }
    std::string base(path + start);
    if (base.size() >= 4)
        base.resize(base.size() - 4);
    else
        base.clear();
    const size_t n = std::min(base.size(), capacity - 1);
    std::memcpy(name, base.data(), n);
    name[n] = 0;
}

void VstSynth::LoadSave(const std::string& path, int mode)
{
    if (mode == 1 || mode == 3) {
        // The file is written beside the old one and renamed over it when all of it is on disk:
        // a failed save leaves the old file, and a patch save its program's old name.
        platform::FileReplacement file(path);
        if (!file.ready())
            return;
        const bool patch = mode == 3;
        // The program is read once: a program change meanwhile (MIDI on the audio thread) must
        // not give the file one program's name and another's record, nor have a failed save
        // rename a program it did not name.
        const int32_t program = curProgramValue();
        char oldName[sizeof m_pBank[0].name];
        std::memcpy(oldName, m_pBank[program].name, sizeof oldName);
        // Renamed before the chunk is built, so the record inside the file carries the new name
        // too.
        if (patch) {
            char name[32] = {};
            ExtractFileName(path.c_str(), name, sizeof name);
            renameProgram(program, name);
        }
        const uint8_t* chunk = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_engineMutex);
            // The pointer leads into m_chunk and is used after the lock ends, so nothing may build
            // another chunk until the file is written.
            chunk = fillChunk(program);
        }
        const VstInt32 size = kChunkSize;
        uint8_t header[kBankHeader] = {};
        std::memcpy(header, "CcnK", 4);
        // The length field leaves out its own four bytes and the four before it: 60 - 8 = 52 for a
        // patch, 160 - 8 = 152 for a bank.
        writeBE(header + 4, size + (patch ? 52 : 152));
        std::memcpy(header + 8, patch ? "FPCh" : "FBCh", 4);
        writeBE(header + 12, 1);
        std::memcpy(header + 16, "KWTP", 4);
        writeBE(header + 20, 1);
        if (patch) {
            writeBE(header + 24, kNumPatchParams);
            const char* programName = m_pBank[program].name;
            // At most 27 characters go into the 28-byte field; the zeroed header supplies the
            // terminator.
            std::memcpy(header + 28, programName, strnlen(programName, 27));
            writeBE(header + 56, size);
        } else {
            writeBE(header + 24, 128);
            writeBE(header + 156, size);
        }
        const size_t headerSize = patch ? kPatchHeader : kBankHeader;
        // A failed write stops the chain, so commit is reached only with the header and the chunk
        // both written.
        const bool saved = file.write(header, headerSize) && file.write(chunk, static_cast<size_t>(size)) && file.commit();
        if (!saved && patch) {
            std::memcpy(m_pBank[program].name, oldName, sizeof oldName);
            if (m_pEditor)
                m_pEditor->UpdateAllPresetNames();
        }
        return;
    }
    if (mode != 0 && mode != 2)
        return;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return;
    const bool patch = mode == 2;
    const size_t headerSize = patch ? kPatchHeader : kBankHeader;
    uint8_t header[kBankHeader] = {};
    if (std::fread(header, 1, headerSize, f.get()) != headerSize)
        return;
    const int32_t fxId = readBE(header + 16);
    // The chunk length is the last word of either header, at byte 56 or 156.
    const int64_t size = readBE(header + headerSize - 4);
    if (size < kHeaderSize || size > kMaxFileChunk)
        return;
    std::vector<uint8_t> chunk(static_cast<size_t>(size));
    if (std::fread(chunk.data(), 1, chunk.size(), f.get()) != chunk.size())
        return;
    if (fxId != kUniqueId && fxId != kFileFxId)
        return;
    const int32_t remembered = curProgramValue();
    // applyChunk reads this to choose the target bank and to leave the bank version alone; it is
    // set for this one call only.
    m_bLoadingFromFile = true;
    const bool ok = applyChunk(chunk.data(), size, patch);
    m_bLoadingFromFile = false;
    // The bank load has selected the program stored in the chunk; this returns to the one the user
    // was on.
    if (ok && !patch)
        setProgram(remembered);
}

// Blocks until the panel is closed. path is written only when true is returned; cancelling, or a
// path too long for the buffer, leaves it as it was.
bool VstSynth::openFileDialog(bool isBank, std::string& path)
{
    NSOpenPanel* panel = NSOpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    const char* bankTypes[] = {"fxb", "FXB"};
    const char* patchTypes[] = {"fxp"};
    CFMutableArrayRef types = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (int k = 0; k < (isBank ? 2 : 1); ++k) {
        CFStringRef t = CFStringCreateWithCString(nullptr, isBank ? bankTypes[k] : patchTypes[k], kCFStringEncodingUTF8);
        CFArrayAppendValue(types, t);
        // The array retains what is appended, so the local reference is given up here.
        CFRelease(t);
    }
    panel->setAllowedFileTypes(types);
    CFRelease(types);
    CFStringRef message = CFStringCreateWithCString(nullptr, isBank ? "Choose Bank" : "Choose Patch", kCFStringEncodingUTF8);
    panel->setMessage(message);
    CFRelease(message);
    if (panel->runModal() != NSModalResponseOK || !panel->URLs() || CFArrayGetCount(panel->URLs()) < 1)
        return false;
    // Borrowed from the panel's array, so it is not released.
    auto url = static_cast<CFURLRef>(CFArrayGetValueAtIndex(panel->URLs(), 0));
    char buf[4096];
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buf), sizeof buf))
        return false;
    path = buf;
    return true;
}

bool VstSynth::saveFileDialog(bool isBank, std::string& path)
{
    NSSavePanel* panel = NSSavePanel::savePanel();
    CFStringRef t = CFStringCreateWithCString(nullptr, isBank ? "fxb" : "fxp", kCFStringEncodingUTF8);
    CFArrayRef types = CFArrayCreate(nullptr, reinterpret_cast<const void**>(&t), 1, &kCFTypeArrayCallBacks);
    CFRelease(t);
    panel->setAllowedFileTypes(types);
    CFRelease(types);
    CFStringRef message = CFStringCreateWithCString(nullptr, isBank ? "Choose Bank" : "Choose Patch", kCFStringEncodingUTF8);
    panel->setMessage(message);
    CFRelease(message);
    if (panel->runModal() != NSModalResponseOK || !panel->URL())
        return false;
    char buf[4096];
    if (!CFURLGetFileSystemRepresentation(panel->URL(), true, reinterpret_cast<UInt8*>(buf), sizeof buf))
        return false;
    path = buf;
    return true;
}

// ---- MIDI map file ----

std::string VstSynth::midiMapPath()
{
    const std::string support =
        platform::findFolder(platform::FolderDomain::user, platform::FolderKind::applicationSupport, false);
    return support + "/Meridel Audio/SarnMIDIMap";
}

bool VstSynth::bReadMIDIMap(uint8_t* map)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(midiMapPath().c_str(), "rb"), &std::fclose);
    if (!f)
        return false;
    // Read into a local buffer first, so a missing or short file leaves the caller's map
    // unchanged.
    uint8_t buf[128];
    if (std::fread(buf, 1, sizeof buf, f.get()) != sizeof buf)
        return false;
    std::memcpy(map, buf, sizeof buf);
    return true;
}

bool VstSynth::bWriteMIDIMap(const uint8_t* map)
{
    // An instance starting meanwhile reads the old map or the new one, never one cut short.
    return map && platform::replaceFile(midiMapPath(), map, 128);
}
