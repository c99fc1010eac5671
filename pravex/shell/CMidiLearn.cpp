/*
 * Keeps one packed atomic entry per parameter, finds the parameter for an incoming MIDI
 * controller, learns new bindings and stores the table in a file. ProcessController assembles
 * multi-message numbers and hands each complete message to Dispatch, which looks it up or, in
 * learn mode, tests it against the target and binds it. A binding learned there only sets the
 * dirty flag; WriterLoop or Flush then calls Save. Load, Reset and ImportOldMap fill the table
 * from the file, the defaults or an old map, and defaults must be set before old codes are
 * converted.
 */
#include "pravex/shell/CMidiLearn.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/FileReplacement.h"

namespace {

// Old codes 1200.. name parameters by this table (code - 1200 is the position).
constexpr int kOldCodeBase = 1200;
constexpr int16_t kOldCodeParameters[] = {
    47,  210, 199, 211, 224, 20,  83,  120, 11,  62,  189, 218, 168, 9,   217, 29,  52,  164,
    137, 205, 85,  223, 15,  174, 107, 13,  214, 208, 126, 95,  53,  77,  209, 97,  106, 213,
    212, 119, 198, 108, 104, 40,  109, 184, 170, 215, 138, 73,  22,  39,  94,  139, 186, 154,
    158, 46,  10,  197, 194, 128, 159, 121, 172, 160, 149, 219, 202, 118, 92,  78,  179, 171,
    17,  74,  180, 177, 76,  173, 203, 195, 152, 206, 201, 183, 193, 153, 155, 204, 90,  150,
    50,  157, 187, 166, 192, 19,  75,  196, 188, 44,  12,  221, 8,   175, 178, 165, 222, 82,
    151, 190, 84,  181, 67,  102, 220, 200, 216, 207, 71,  72,  116, 176, 167, 227, 185, 96,
    191, 114, 182, 162, 156, 18,  169, 41,  161, 163, 140,
};
constexpr int kOldCodeCount = int(sizeof(kOldCodeParameters) / sizeof(kOldCodeParameters[0]));
static_assert(kOldCodeCount == 137, "codes 1200 to 1336");

constexpr int kOldCodeDefaultFirst = 1001;
constexpr int kOldCodeDefaultLast = 1127;
constexpr int kOldControllers = 129;

// Largest file Load reads; anything bigger fits no form.
constexpr long kMaxFileBytes = 1 << 20;

void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t GetLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Every entry starts unassigned, in the active table and in the defaults alike; a negative count
// gives an empty table. A null or overlong path leaves m_path empty, which Load and Save take as
// having no file.
CMidiLearn::CMidiLearn(int32_t entries, uint32_t magic, uint32_t version, const char* path)
    : m_count(entries > 0 ? entries : 0), m_magic(magic), m_version(version)
{
    const MidiLearnEntry none{kTypeNone, 0, -1};
    m_active.reset(new std::atomic<uint64_t>[size_t(m_count)]);
    for (int32_t i = 0; i < m_count; ++i)
        m_active[size_t(i)].store(Pack(none), std::memory_order_relaxed);
    m_defaults.assign(size_t(m_count), none);
    m_image.assign(size_t(FileSize()), 0);
    if (path && std::strlen(path) <= size_t(kPathCapacity))
        std::snprintf(m_path, sizeof m_path, "%s", path);
}

CMidiLearn::~CMidiLearn()
{
    if (m_writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_writerMutex);
            m_writerStop = true;
        }
        m_writerWake.notify_all();
        m_writer.join();
    }
    // Runs after the join, so a binding marked too late for the writer's last pass is still saved.
    Flush();
}

// Type and controller share one 64-bit word, so a single atomic load or store never mixes the type
// of one binding with the controller of another. Type 1 with controller 300 packs to
// 0x0000012C00000001; reserved is left out, so equal bindings give equal words.
uint64_t CMidiLearn::Pack(MidiLearnEntry e)
{
    return uint64_t(uint16_t(e.type)) | uint64_t(uint32_t(e.controller)) << 32;
}

CMidiLearn::MidiLearnEntry CMidiLearn::Unpack(uint64_t bits)
{
    return MidiLearnEntry{int16_t(uint16_t(bits & 0xFFFFu)), 0, int32_t(uint32_t(bits >> 32))};
}

void CMidiLearn::SetDefault(int32_t index, int32_t controller, int16_t type)
{
    if (index >= 0 && index < m_count)
        m_defaults[size_t(index)] = MidiLearnEntry{type, 0, controller};
}

CMidiLearn::MidiLearnEntry CMidiLearn::GetEntry(int32_t index) const
{
    if (index < 0 || index >= m_count)
        return MidiLearnEntry{kTypeNone, 0, -1};
    return Unpack(m_active[size_t(index)].load(std::memory_order_relaxed));
}

CMidiLearn::MidiLearnEntry CMidiLearn::GetDefault(int32_t index) const
{
    if (index < 0 || index >= m_count)
        return MidiLearnEntry{kTypeNone, 0, -1};
    return m_defaults[size_t(index)];
}

int32_t CMidiLearn::Lookup(int32_t controller, int16_t type) const
{
    const uint64_t wanted = Pack(MidiLearnEntry{type, 0, controller});
    for (int32_t i = 0; i < m_count; ++i)
        if (m_active[size_t(i)].load(std::memory_order_relaxed) == wanted)
            return i;
    return -1;
}

// The first holder of the controller is released before the new entry is stored, because Lookup
// stops at the lowest matching index; in this order, binding a parameter to the controller it
// already has still ends bound. The index is not checked here, so callers must pass one inside the
// table.
void CMidiLearn::Bind(int32_t index, int32_t controller, int16_t type)
{
    const int32_t previous = Lookup(controller, type);
    if (previous >= 0)
        m_active[size_t(previous)].store(Pack(MidiLearnEntry{kTypeNone, 0, -1}),
                                         std::memory_order_relaxed);
    m_active[size_t(index)].store(Pack(MidiLearnEntry{type, 0, controller}),
                                  std::memory_order_relaxed);
}

int32_t CMidiLearn::OldCodeToParameter(int32_t code) const
{
    if (code >= kOldCodeDefaultFirst && code <= kOldCodeDefaultLast) {
        // These codes name a controller, and the result is the first parameter whose default is
        // that control change: 1007 looks for controller 7.
        const int32_t controller = code - 1000;
        for (int32_t i = 0; i < m_count; ++i)
            if (m_defaults[size_t(i)].type == kTypeCC &&
                m_defaults[size_t(i)].controller == controller)
                return i;
        return -1;
    }
    if (code >= kOldCodeBase && code < kOldCodeBase + kOldCodeCount) {
        // Code 1203 reads place 3 and gives parameter 211, or -1 when the table has 211 entries or
        // fewer.
        const int32_t index = kOldCodeParameters[code - kOldCodeBase];
        return index < m_count ? index : -1;
    }
    return -1;
}

// Only parameters named by a known code are rewritten; the others keep their binding. When two
// controllers carry codes for the same parameter, the higher controller wins because it is stored
// last.
bool CMidiLearn::ConvertOld(const uint8_t* data, int32_t size)
{
    if (!data || (size != kOldShortSize && size != kOldLongSize))
        return false;
    for (int32_t c = 0; c < kOldControllers; ++c) {
        // A short-form byte of 7 becomes code 1007 and one of 200 becomes 1200, so both sizes
        // share one decoder.
        const int32_t code = size == kOldShortSize ? int32_t(data[c]) + 1000
                                                   : int32_t(GetLE32(data + 4 * c));
        const int32_t index = OldCodeToParameter(code);
        if (index >= 0)
            m_active[size_t(index)].store(Pack(MidiLearnEntry{kTypeCC, 0, c}),
                                          std::memory_order_relaxed);
    }
    Save();
    return true;
}

bool CMidiLearn::Load()
{
    if (m_path[0] == '\0')
        return false;
    std::FILE* f = std::fopen(m_path, "rb");
    if (!f)
        return false;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size < 0 || size > kMaxFileBytes || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    const size_t got = size > 0 ? std::fread(data.data(), 1, data.size(), f) : 0;
    std::fclose(f);
    if (got != data.size())
        return false;

    // The magic decides the form: once it matches, a wrong size fails the load instead of falling
    // through to the old forms. A table of 10 entries needs exactly 88 bytes.
    if (size >= 4 && GetLE32(data.data()) == m_magic) {
        if (size != FileSize())
            return false;
        for (int32_t i = 0; i < m_count; ++i) {
            const uint8_t* p = data.data() + 8 + 8 * size_t(i);
            const MidiLearnEntry e{int16_t(uint16_t(p[0] | p[1] << 8)), 0,
                                   int32_t(GetLE32(p + 4))};
            m_active[size_t(i)].store(Pack(e), std::memory_order_relaxed);
        }
        return true;
    }
    return ConvertOld(data.data(), int32_t(size));
}

bool CMidiLearn::ImportOldMap(const uint8_t* data, int32_t size)
{
    return ConvertOld(data, size);
}

void CMidiLearn::Reset()
{
    for (int32_t i = 0; i < m_count; ++i)
        m_active[size_t(i)].store(Pack(m_defaults[size_t(i)]), std::memory_order_relaxed);
    Save();
}

bool CMidiLearn::Save()
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    // Cleared before the snapshot: a change made meanwhile marks the table again.
    m_dirty.store(false, std::memory_order_release);
    if (m_path[0] == '\0')
        return false;
    uint8_t* p = m_image.data();
    PutLE32(p, m_magic);
    PutLE32(p + 4, m_version);
    for (int32_t i = 0; i < m_count; ++i) {
        const MidiLearnEntry e = GetEntry(i);
        // Entry 2 starts at byte 24: two bytes of type, two zero bytes and four of controller, the
        // layout Load reads back.
        uint8_t* q = p + 8 + 8 * size_t(i);
        q[0] = uint8_t(uint16_t(e.type));
        q[1] = uint8_t(uint16_t(e.type) >> 8);
        q[2] = 0;
        q[3] = 0;
        PutLE32(q + 4, uint32_t(e.controller));
    }
    // A reader (another instance starting up) finds the old file or the new one, never one cut
    // short; a failed write leaves the old file.
    return platform::replaceFile(m_path, m_image.data(), m_image.size());
}

void CMidiLearn::Flush()
{
    if (m_dirty.load(std::memory_order_acquire))
        Save();
}

void CMidiLearn::RequestSave()
{
    m_dirty.store(true, std::memory_order_release);
}

// The render thread only sets m_dirty and wakes nobody, so the loop polls the flag with a 20 ms
// timeout. The lock is released during Save, so the destructor can set m_writerStop without
// waiting for a file write.
void CMidiLearn::WriterLoop()
{
    std::unique_lock<std::mutex> lock(m_writerMutex);
    while (!m_writerStop) {
        m_writerWake.wait_for(lock, std::chrono::milliseconds(20));
        if (m_dirty.load(std::memory_order_acquire)) {
            lock.unlock();
            Save();
            lock.lock();
        }
    }
}

void CMidiLearn::SetLearnMode(bool on)
{
    if (on == m_learnMode.load(std::memory_order_relaxed))
        return;
    if (on) {
        if (!m_writer.joinable())
            m_writer = std::thread([this] { WriterLoop(); });
        // With -1 here Dispatch binds nothing until a target arrives, and AssignLearned does
        // nothing until both target and controller are known, so no choice carries over from an
        // earlier session.
        m_learnedController.store(-1, std::memory_order_relaxed);
        m_learnTarget.store(-1, std::memory_order_relaxed);
        m_learnTargetValue.store(-1.f, std::memory_order_relaxed);
    }
    m_learnMode.store(on, std::memory_order_relaxed);
}

void CMidiLearn::SetLearnTarget(int32_t index, float value)
{
    if (!m_learnMode.load(std::memory_order_relaxed) || index < 0 || index >= m_count)
        return;
    m_learnTargetValue.store(value, std::memory_order_relaxed);
    m_learnTarget.store(index, std::memory_order_relaxed);
}

void CMidiLearn::AssignLearned()
{
    const int32_t target = m_learnTarget.load(std::memory_order_relaxed);
    const int32_t controller = m_learnedController.load(std::memory_order_relaxed);
    if (target < 0 || target >= m_count || controller < 0)
        return;
    const int16_t type = int16_t(m_learnedType.load(std::memory_order_relaxed));
    m_learnMode.store(false, std::memory_order_relaxed);
    Bind(target, controller, type);
    Save();
}

bool CMidiLearn::Dispatch(int16_t type, int32_t number, int32_t value, int32_t& index,
                          float& outValue, bool& handled)
{
    const float u = type == kTypeCC ? float(value) / 127.f : float(value) / 16383.f;
    if (!m_learnMode.load(std::memory_order_relaxed)) {
        const int32_t found = Lookup(number, type);
        if (found >= 0) {
            index = found;
            outValue = u;
            handled = true;
        }
        return false;
    }
    // Recorded before the pick-up test, so AssignLearned can bind a controller that never came
    // near the target's value.
    m_learnedType.store(type, std::memory_order_relaxed);
    m_learnedController.store(number, std::memory_order_relaxed);
    const int32_t target = m_learnTarget.load(std::memory_order_relaxed);
    const float targetValue = m_learnTargetValue.load(std::memory_order_relaxed);
    // For a target value of 0.5 the open window is 0.47 to 0.53: a control change of 64 gives
    // 0.504 and binds, 70 gives 0.551 and is left alone. The negated form also refuses a NaN
    // target value.
    if (target < 0 || !(targetValue - kPickUpWindow < u && u < targetValue + kPickUpWindow))
        return false;
    m_learnMode.store(false, std::memory_order_relaxed);
    Bind(target, number, type);
    RequestSave();
    return true;
}

bool CMidiLearn::ProcessMessage(int32_t controller, int32_t value, int16_t type,
                                int32_t& index, float& outValue, bool& handled)
{
    return Dispatch(type, controller, value, index, outValue, handled);
}

bool CMidiLearn::ProcessController(int32_t controller, int32_t value, int32_t& index,
                                   float& outValue, bool& handled)
{
    handled = false;
    value &= 0x7F;
    // Each sequence steps through its state: 1 after the upper number byte, 2 after the lower, 3
    // after the upper value byte, and back to 0 once 38 completes it. The messages 99=2, 98=5,
    // 6=64, 38=0 give number 2 * 128 + 5 = 261 and value 8192, about 0.5. A 98, 100, 6 or 38 out
    // of turn changes nothing, and a further value needs its number sent again.
    switch (controller) {
    case 99:
        m_nrpnState = 1;
        m_nrpnNumber = value * 128;
        return false;
    case 98:
        if (m_nrpnState == 1) {
            m_nrpnState = 2;
            m_nrpnNumber += value;
        }
        return false;
    case 101:
        m_rpnState = 1;
        m_rpnNumber = value * 128;
        return false;
    case 100:
        if (m_rpnState == 1) {
            m_rpnState = 2;
            m_rpnNumber += value;
        }
        return false;
    case 6:
        if (m_nrpnState == 2) {
            m_nrpnState = 3;
            m_nrpnValue = value * 128;
        }
        if (m_rpnState == 2) {
            m_rpnState = 3;
            m_rpnValue = value * 128;
        }
        return false;
    case 38:
        if (m_nrpnState == 3) {
            m_nrpnValue += value;
            m_nrpnState = 0;
            return Dispatch(kType14Bit, m_nrpnNumber, m_nrpnValue, index, outValue, handled);
        }
        if (m_rpnState == 3) {
            m_rpnValue += value;
            m_rpnState = 0;
            return Dispatch(kType14Bit, m_rpnNumber, m_rpnValue, index, outValue, handled);
        }
        return false;
    // Sustain (64), all sound off (120) and all notes off (123) are neither looked up nor learned
    // here, so they cannot be bound through this path.
    case 64:
    case 120:
    case 123:
        return false;
    default:
        return Dispatch(kTypeCC, controller, value, index, outValue, handled);
    }
}
