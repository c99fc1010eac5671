/*
 * Unpacks a resource blob into one raw buffer and keeps an index of names, offsets and sizes over
 * it. SetResourcePtr hands a copy of the blob to loadResources, which checks the header, undoes
 * the scramble, decompresses if needed and lets findChunks build the index. Lookups return
 * pointers straight into the raw buffer, so they last only until the next load, clear or free.
 */
#include "sulvex/framework/ResourceStore.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "sulvex/framework/ByteOrder.h"
#include "sulvex/framework/ImplementerConstants.h"
#include "sulvex/framework/Scramble.h"

namespace Arbel {
namespace Resource {

namespace {
// The terminating NUL is part of the tag, and all five bytes are compared.
constexpr char kChunkTag[5] = {'R', 'c', 'n', 'k', 0};

std::unique_ptr<CResourceStore>& globalStore() {
    static std::unique_ptr<CResourceStore> store;
    return store;
}
}  // namespace

CResourceStore::CResourceStore() { init(); }

void CResourceStore::init() {
    clear();
    std::memset(m_id, 0, sizeof m_id);
    // Only eight bytes are copied; the two zero bytes after them also count, because loadResources
    // compares all kIdSize bytes.
    std::memcpy(m_id, "resource", 8);
    m_compression = true;
}

// Index and buffer are dropped together, since the entries are offsets into m_raw.
void CResourceStore::clear() {
    m_index.clear();
    m_raw.clear();
    m_raw.shrink_to_fit();
}

long CResourceStore::loadResources(char* data, long size) {
    clear();
    if (!data || size < kBlobHeaderSize) return 2;
    if (std::memcmp(data, m_id, kIdSize) != 0) return 2;
    // Header and stored size are widened to 64 bits so that their sum below cannot wrap past the
    // size check.
    const uint64_t headerSize = readLE32(data + 12);
    const int32_t version = readLE32s(data + 16);
    const int32_t compressed = readLE32s(data + 20);
    const uint64_t stored = readLE32(data + 24);
    const int32_t raw = readLE32s(data + 28);
    if (headerSize + stored > static_cast<uint64_t>(size)) return 2;
    if (version > kVersion) return 2;
    if (raw < 0 || static_cast<uint64_t>(raw) > kMaxRawSize) return 2;

    uint8_t* payload = reinterpret_cast<uint8_t*>(data + headerSize);
    // The writer reversed words first and masked last, so the mask has to come off before the
    // words are turned back.
    Scramble::applyResourceMask(payload, stored);
    Scramble::reverseWordsBackward(payload, stored);

    try {
        m_raw.assign(static_cast<size_t>(raw), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    size_t length;
    if (compressed == 0) {
        length = stored < m_raw.size() ? static_cast<size_t>(stored) : m_raw.size();
        if (length > 0) std::memcpy(m_raw.data(), payload, length);
    } else {
        uLongf out = static_cast<uLongf>(m_raw.size());
        // data() of an empty vector may be null, so a raw size of 0 gives zlib the address of a
        // dummy byte with length 0.
        Bytef scratch = 0;
        Bytef* dest = m_raw.empty() ? &scratch : reinterpret_cast<Bytef*>(m_raw.data());
        if (uncompress(dest, &out, payload, static_cast<uLong>(stored)) != Z_OK) return 0;
        length = out;
    }
    // Only the bytes actually copied or decompressed are indexed, not the zero fill behind them.
    findChunks(m_raw.data(), static_cast<long>(length));
    return 0;
}

void CResourceStore::findChunks(const char* data, long size) {
    m_index.clear();
    if (!data || size <= 0) return;
    // A stream from elsewhere is copied in first, because entries can only refer to m_raw;
    // loadResources already passes a pointer into it.
    if (data < m_raw.data() || data + size > m_raw.data() + m_raw.size()) {
        std::vector<char> copy(data, data + size);
        m_raw = std::move(copy);
        data = m_raw.data();
    }
    const size_t base = static_cast<size_t>(data - m_raw.data());
    uint64_t at = 0;
    uint64_t remaining = static_cast<uint64_t>(size);
    while (remaining >= kChunkHeaderSize) {
        const char* c = data + at;
        if (std::memcmp(c, kChunkTag, sizeof kChunkTag) != 0) break;
        const int32_t header = readLE32s(c + 264);
        const int32_t version = readLE32s(c + 268);
        const int32_t dataSize = readLE32s(c + 272);
        // A malformed chunk ends the walk but keeps the entries found before it. The minimum
        // header size also guarantees that each step moves forward.
        if (header < kChunkHeaderSize || dataSize < 0 || version > kVersion) break;
        const uint64_t step = static_cast<uint64_t>(header) + static_cast<uint64_t>(dataSize);
        if (step > remaining) break;
        Entry e;
        std::memset(e.name, 0, sizeof e.name);
        std::memcpy(e.name, c + 5, kNameSize);  // the terminator is forced
        // For a first chunk with a 280-byte header and 100 data bytes, the entry's offset is 280
        // and the next chunk is read at 380.
        e.offset = base + static_cast<size_t>(at) + kChunkHeaderSize;
        e.size = static_cast<uint32_t>(dataSize);
        m_index.push_back(e);
        at += step;
        remaining -= step;
    }
}

// The size is returned even when data is null, so a caller can ask for the length alone.
long CResourceStore::getResource(const char* name, char** data) {
    if (data) *data = nullptr;
    if (!name) return 0;
    for (const Entry& e : m_index) {
        if (std::strncmp(e.name, name, kNameSize) == 0) {
            if (data) *data = m_raw.data() + e.offset;
            return static_cast<long>(e.size);
        }
    }
    return 0;
}

const char* CResourceStore::getResourceName(int index) const {
    if (index < 0 || index >= getNumberOfResources()) return nullptr;
    return m_index[static_cast<size_t>(index)].name;
}

void SetResourcePtr(const char* data, long size) {
    std::unique_ptr<CResourceStore>& store = globalStore();
    if (!store) store = std::make_unique<CResourceStore>();
    // Runs before the arguments are checked, so a null or empty blob still empties an existing
    // store.
    store->init();
    if (!data || size <= 0) return;
    std::vector<char> copy;
    try {
        copy.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        return;
    }
    store->loadResources(copy.data(), size);
}

char* GetResource(const char* name, unsigned long& size) {
    size = 0;
    CResourceStore* store = globalStore().get();
    if (!name || !store) return nullptr;
    char* data = nullptr;
    const long n = store->getResource(name, &data);
    // The pointer, not the size, tells a missing entry from one with no data, as both report size
    // 0.
    if (!data) return nullptr;
    size = static_cast<unsigned long>(n);
    return data;
}

int GetNumberOfResources() {
    CResourceStore* store = globalStore().get();
    return store ? store->getNumberOfResources() : -1;
}

const char* GetResourceName(int index) {
    CResourceStore* store = globalStore().get();
    return store ? store->getResourceName(index) : nullptr;
}

char* GetResource(int index, unsigned long& size) {
    size = 0;
    const char* name = GetResourceName(index);
    return name ? GetResource(name, size) : nullptr;
}

void FreeResources() { globalStore().reset(); }

}  // namespace Resource
}  // namespace Arbel
