/*
 * Owns the parameter properties, looks them up by position or identifier, and saves and restores
 * their values as one block of fixed-size records. CreateProperty fills the owning vector and the
 * lists of plain pointers, so properties live as long as the manager. getChunk writes from the
 * full list; setChunk finds the block by its name, checks it, and sets values through the
 * identifier lookups. setChunk does not silence listeners itself; a caller who wants that brackets
 * it with beginSetProgram and endSetProgram.
 */
#include "sulvex/framework/CPropertyManager.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "sulvex/framework/ByteOrder.h"
#include "sulvex/framework/ImplementerConstants.h"

namespace Arbel {

namespace {
constexpr size_t kMargin = 12;
constexpr uint32_t kMaxRecordSize = 4096;
// Minimum and maximum are not read back, so a record may stop after its value at 56 bytes.
constexpr uint32_t kMinRecordSize = CPropertyManager::kRecordIdSize + 4;  // identifier and value
}  // namespace

CPropertyManager::CPropertyManager() { setChunkName("ppCh"); }

CPropertyManager::~CPropertyManager() = default;

void CPropertyManager::setChunkName(const char* name) {
    std::memset(m_chunkName, 0, sizeof m_chunkName);
    if (name) std::strncpy(m_chunkName, name, kNameSize - 1);
}

ParameterProperty* CPropertyManager::CreateProperty(const ParameterPropertySetup* rec) {
    auto property = std::make_unique<ParameterProperty>();
    property->setup(rec);
    ParameterProperty* p = property.get();
    // The vector may move its unique_ptrs as it grows, but the properties stay put, so p and the
    // list entries remain valid.
    m_owned.push_back(std::move(property));
    m_all.addItem(p);
    if (p->isAutomatable()) m_automatable.addItem(p);
    return p;
}

ParameterProperty* CPropertyManager::getProperty(int index) const {
    return static_cast<ParameterProperty*>(m_all.getItem(index));
}

ParameterProperty* CPropertyManager::getProperty_automateable(int index) const {
    return static_cast<ParameterProperty*>(m_automatable.getItem(index));
}

ParameterProperty* CPropertyManager::getProperty(const char* id) const {
    if (!id) return nullptr;
    for (int i = 0; i < m_all.getCount(); ++i) {
        ParameterProperty* p = getProperty(i);
        // With duplicate identifiers the one created first wins.
        if (p && std::strcmp(p->getID(), id) == 0) return p;
    }
    return nullptr;
}

ParameterProperty* CPropertyManager::getPropertySuffixReplace(const char* id, int index) const {
    if (!id) return nullptr;
    char work[256];
    std::snprintf(work, sizeof work, "%s", id);
    const size_t length = std::strlen(work);
    // Tries a number at each position and replaces the first nonzero one. With index 5,
    // "Band2Gain" becomes "Band5Gain" and "A0B2" becomes "A0B5", as the 0 is passed over.
    for (size_t p = 0; p < length; ++p) {
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(work + p, &end, 10);
        if (end == work + p || number == 0) continue;
        char result[256];
        const int written = std::snprintf(result, sizeof result, "%.*s%d%s", static_cast<int>(p), work, index, end);
        // A cut-off identifier could match the wrong property, so none is returned.
        if (written < 0 || static_cast<size_t>(written) >= sizeof result) return nullptr;
        return getProperty(result);
    }
    return getProperty(work);
}

void CPropertyManager::beginSetProgram() {
    for (int i = 0; i < m_all.getCount(); ++i)
        if (ParameterProperty* p = getProperty(i)) p->setNotify(false);
}

void CPropertyManager::endSetProgram() {
    for (int i = 0; i < m_all.getCount(); ++i) {
        if (ParameterProperty* p = getProperty(i)) {
            // Each property is switched on and notified in the same step, so a listener called
            // early runs while later properties are still silent.
            p->setNotify(true);
            p->notifyListeners();
        }
    }
}

long CPropertyManager::getChunk(char** out) {
    std::vector<ParameterProperty*> list;
    list.reserve(static_cast<size_t>(m_all.getCount()));
    for (int i = 0; i < m_all.getCount(); ++i) list.push_back(getProperty(i));
    return getChunkFromList(out, list.data(), static_cast<long>(list.size()));
}

long CPropertyManager::getChunkFromList(char** out, ParameterProperty** list, long count) {
    if (!out || count < 0 || (count > 0 && !list)) return 0;
    const uint64_t payload = static_cast<uint64_t>(count) * kRecordSize;
    if (payload > kMaxRawSize) return 0;
    // Three records give 48 + 192 = 240, the length returned; the 12 margin bytes stay behind it
    // in the buffer, uncounted.
    const size_t length = kHeaderSize + static_cast<size_t>(payload);
    std::vector<char> chunk;
    try {
        chunk.assign(length + kMargin, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_useCompression = false;
    char* h = chunk.data();
    std::memcpy(h, m_chunkName, std::strlen(m_chunkName));
    writeLE32s(h + 20, kHeaderSize);
    writeLE32s(h + 24, kChunkVersion);
    writeLE32s(h + 28, 0);
    writeLE32(h + 32, static_cast<uint32_t>(payload));
    writeLE32(h + 36, static_cast<uint32_t>(payload));
    writeLE32s(h + 40, kRecordSize);
    writeLE32(h + 44, static_cast<uint32_t>(count));
    for (long i = 0; i < count; ++i) {
        const ParameterProperty* p = list[i];
        // A null entry leaves a zeroed record that still counts; setChunk skips it for its empty
        // identifier.
        if (!p) continue;
        char* r = h + kHeaderSize + i * kRecordSize;
        std::memcpy(r, p->getID(), std::strlen(p->getID()));  // at most 50 characters
        writeLEFloat(r + 52, p->getValue());
        writeLEFloat(r + 56, p->getMin());
        writeLEFloat(r + 60, p->getMax());
    }
    m_chunk = std::move(chunk);
    *out = m_chunk.data();
    return static_cast<long>(length);
}

bool CPropertyManager::setChunk(const char* data, unsigned long size, int suffixIndex) {
    const size_t nameLength = std::strlen(m_chunkName);
    if (!data || size == 0 || size < nameLength) return false;

    // The header starts at the first place holding the name and its NUL, with room for all of it.
    uint64_t start = 0;
    bool found = false;
    // The NUL is part of the match, so the key "ppCh" does not stop at "ppChX". size >= nameLength
    // holds here, so the subtraction cannot wrap.
    for (uint64_t i = 0; size - i >= nameLength + 1; ++i) {
        if (std::memcmp(data + i, m_chunkName, nameLength) == 0 && data[i + nameLength] == 0) {
            start = i;
            found = true;
            break;
        }
    }
    if (!found || start + kHeaderSize > size) return false;

    const char* h = data + start;
    const int32_t payloadOffset = readLE32s(h + 20);
    const int32_t version = readLE32s(h + 24);
    const int32_t compressed = readLE32s(h + 28);
    const uint32_t stored = readLE32(h + 32);
    const int32_t raw = readLE32s(h + 36);
    const uint32_t recordSize = readLE32(h + 40);
    const uint32_t count = readLE32(h + 44);

    if (m_versionCheck && (version < m_minVersion || version > m_maxVersion)) return false;
    if (count == 0 || raw < 0 || static_cast<uint64_t>(raw) > kMaxRawSize) return false;
    if (recordSize < kMinRecordSize || recordSize > kMaxRecordSize) return false;
    // The 64-bit product cannot wrap, and the bound keeps every record read below inside work.
    if (static_cast<uint64_t>(count) * recordSize > static_cast<uint64_t>(raw)) return false;

    std::vector<char> work;
    try {
        work.assign(static_cast<size_t>(raw) + kMargin, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint64_t available = size - start;
    uint64_t payloadLength;
    if (compressed != 0) {
        if (payloadOffset < 0 || static_cast<uint64_t>(payloadOffset) > available) return false;
        uint64_t in = available - static_cast<uint64_t>(payloadOffset);
        if (in > stored) in = stored;
        uLongf outLength = static_cast<uLongf>(raw);
        if (uncompress(reinterpret_cast<Bytef*>(work.data()), &outLength,
                       reinterpret_cast<const Bytef*>(h + payloadOffset), static_cast<uLong>(in)) != Z_OK)
            return false;
        payloadLength = outLength;
    } else {
        uint64_t in = available - kHeaderSize;
        if (in > stored) in = stored;
        if (in > static_cast<uint64_t>(raw)) in = static_cast<uint64_t>(raw);
        std::memcpy(work.data(), h + kHeaderSize, static_cast<size_t>(in));
        // The size the header claims, not the bytes copied. A chunk of 3 records (192 bytes) cut
        // off after 2 still passes the next check, and its third record reads as zeros.
        payloadLength = stored;
    }
    // Holds when the records and the payload each fill raw: 192 + 192 = 2 * 192 for 3 records.
    // After unpacking neither can exceed raw, so both must equal it.
    if (static_cast<uint64_t>(count) * recordSize + payloadLength != 2 * static_cast<uint64_t>(raw)) return false;

    // Match every record first, then apply, so a reader never stops half-way.
    std::vector<std::pair<ParameterProperty*, float>> staged;
    staged.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        const char* r = work.data() + static_cast<size_t>(k) * recordSize;
        char id[kRecordIdSize + 1] = {};
        std::memcpy(id, r, strnlen(r, kRecordIdSize));
        if (id[0] == 0) continue;  // the missing last record of an older chunk
        // A negative suffixIndex takes identifiers as they are. Records that match no property are
        // skipped without failing the call.
        ParameterProperty* p = suffixIndex >= 0 ? getPropertySuffixReplace(id, suffixIndex) : getProperty(id);
        if (p) staged.emplace_back(p, readLEFloat(r + 52));
    }
    // Applied in record order, so the last of duplicate records decides.
    for (const auto& [property, value] : staged) property->setValue(value);
    return true;
}

}  // namespace Arbel
