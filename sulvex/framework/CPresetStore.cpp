/*
 * Packs named chunks into one compressed, scrambled block and unpacks such a block again. Writing
 * appends chunks to m_chunks, then compresses and scrambles them into m_output; reading undoes
 * those steps in reverse, keeps the raw stream in m_chunks and indexes it. Lookups go through
 * m_index alone, which addChunk does not update, so a chunk just added is not found until
 * findChunks has run over the buffer. The identifier must be set before reading, as a block with
 * another one is refused.
 */
#include "sulvex/framework/CPresetStore.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>

#include "sulvex/framework/ByteOrder.h"
#include "sulvex/framework/ImplementerConstants.h"
#include "sulvex/framework/Scramble.h"

namespace Arbel {

namespace {
constexpr char kChunkTag[5] = {'K', 'C', 'n', 'k', 0};
// Room for zlib output that is longer than its input: empty input packs to 8 bytes.
constexpr size_t kMargin = 12;
}  // namespace

CPresetStore::CPresetStore() { setPresetID("ppst"); }

void CPresetStore::setPresetID(const char* id) {
    if (!id) return;
    std::memset(m_id, 0, sizeof m_id);
    std::strncpy(m_id, id, kIdSize);
}

void CPresetStore::setPresetName(const char* name) {
    if (!name) return;
    std::memset(m_name, 0, sizeof m_name);
    std::strncpy(m_name, name[0] ? name : "NoName", kNameSize);
}

void CPresetStore::clear() {
    m_index.clear();
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_haveChunks = false;
    m_output.clear();
    m_output.shrink_to_fit();
}

void CPresetStore::addChunk(const char* name, const char* data, long size) {
    if (!data || size < 0 || size > INT32_MAX - kChunkHeaderSize) return;
    const size_t at = m_chunks.size();
    m_chunks.resize(at + kChunkHeaderSize + static_cast<size_t>(size), 0);
    m_haveChunks = true;
    char* c = m_chunks.data() + at;
    std::memcpy(c, kChunkTag, sizeof kChunkTag);
    if (name) std::memcpy(c + 5, name, strnlen(name, kIdSize));
    writeLE32s(c + 28, kChunkHeaderSize);
    writeLE32s(c + 32, kVersion);
    writeLE32s(c + 36, static_cast<int32_t>(size));
    if (size > 0) std::memcpy(c + kChunkHeaderSize, data, static_cast<size_t>(size));
}

long CPresetStore::getPreset(char** out) {
    if (!m_haveChunks) {
        if (out) *out = nullptr;
        return 0;
    }
    // The + 1 stores the NUL too, since setPreset ignores a name without one: "Pad" takes 4 bytes.
    if (m_name[0]) addChunk("PresetName", m_name, static_cast<long>(std::strlen(m_name) + 1));
    // The stream is copied because building replaces the output buffer only.
    const std::vector<char> stream = m_chunks;
    return getPreset(out, stream.data(), static_cast<long>(stream.size()));
}

long CPresetStore::getPreset(char** out, const char* data, long size) {
    if (!out || size < 0 || (size > 0 && !data) || static_cast<uint64_t>(size) > kMaxRawSize) return 0;
    const size_t raw = static_cast<size_t>(size);
    // Built in a local vector and moved into m_output at the end, so a failure leaves the last
    // container intact, and data may even point into it.
    std::vector<char> container;
    try {
        container.assign(kContainerHeaderSize + raw + kMargin, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    char* h = container.data();
    std::memcpy(h, m_id, std::strlen(m_id));
    writeLE32s(h + 24, kContainerHeaderSize);
    writeLE32s(h + 28, kVersion);
    writeLE32(h + 40, static_cast<uint32_t>(raw));

    Bytef* payload = reinterpret_cast<Bytef*>(h + kContainerHeaderSize);
    uLongf stored = static_cast<uLongf>(raw + kMargin);
    bool packed = false;
    if (m_compression)
        packed = compress2(payload, &stored, reinterpret_cast<const Bytef*>(data), static_cast<uLong>(raw), 9) == Z_OK;
    // compress2 fails when the result would exceed raw + 12 bytes; the bytes are then kept
    // unpacked and stored is reset, because zlib may have changed it.
    if (!packed) {
        stored = static_cast<uLongf>(raw);
        if (raw > 0) std::memcpy(payload, data, raw);
    }
    writeLE32s(h + 32, packed ? 1 : 0);
    writeLE32(h + 36, static_cast<uint32_t>(stored));
    // Only the payload is scrambled, after packing, so the reader can check the header first and
    // must descramble before it unpacks.
    Scramble::reverseWordsForward(payload, stored);

    container.resize(kContainerHeaderSize + stored);
    m_output = std::move(container);
    *out = m_output.data();
    return static_cast<long>(m_output.size());
}

long CPresetStore::setPreset(const char* data, long size) {
    // The old chunks go before any check, while m_name survives a refusal or a container without a
    // usable name.
    m_index.clear();
    m_chunks.clear();
    m_haveChunks = false;
    m_output.clear();

    if (!data || size < kContainerHeaderSize) return kRefused;
    if (std::strncmp(data, m_id, kIdSize) != 0) return kRefused;
    const uint64_t headerSize = readLE32(data + 24);
    const int32_t version = readLE32s(data + 28);
    const int32_t compressed = readLE32s(data + 32);
    const uint64_t stored = readLE32(data + 36);
    const int32_t raw = readLE32s(data + 40);
    if (headerSize + stored > static_cast<uint64_t>(size)) return kRefused;
    if (version > kVersion) return kRefused;
    if (raw < 0 || static_cast<uint64_t>(raw) > kMaxRawSize) return kRefused;

    std::vector<char> chunks;
    std::vector<uint8_t> payload;
    try {
        chunks.assign(static_cast<size_t>(raw), 0);
        payload.assign(data + headerSize, data + headerSize + stored);
    } catch (const std::bad_alloc&) {
        return kRefused;
    }
    Scramble::reverseWordsBackward(payload.data(), payload.size());

    size_t length;
    if (compressed == 0) {
        // With raw 100 and stored 80, 80 bytes are copied and indexed and the last 20 stay zero.
        length = payload.size() < chunks.size() ? payload.size() : chunks.size();
        if (length > 0) std::memcpy(chunks.data(), payload.data(), length);
    } else {
        // Capacity going in, bytes written coming out; a stream that unpacks to more than raw is
        // refused.
        uLongf out = static_cast<uLongf>(chunks.size());
        // A zero-size destination still needs a valid pointer for zlib.
        Bytef scratch = 0;
        Bytef* dest = chunks.empty() ? &scratch : reinterpret_cast<Bytef*>(chunks.data());
        if (uncompress(dest, &out, payload.data(), static_cast<uLong>(payload.size())) != Z_OK) return kRefused;
        length = out;
    }
    // Must come before findChunks, which would otherwise take the stream for a foreign one and
    // copy it.
    m_chunks = std::move(chunks);
    m_haveChunks = true;
    findChunks(m_chunks.data(), static_cast<long>(length));

    char* text = nullptr;
    const long textSize = getChunk("PresetName", &text);
    if (text && textSize > 0) {
        const size_t n = strnlen(text, static_cast<size_t>(textSize));
        // n below textSize means a NUL was found; an overlong or unterminated name leaves m_name
        // as it was.
        if (n < static_cast<size_t>(textSize) && n <= kNameSize) {
            std::memset(m_name, 0, sizeof m_name);
            std::memcpy(m_name, text, n);
        }
    }
    return kAccepted;
}

void CPresetStore::findChunks(const char* data, long size) {
    m_index.clear();
    if (!data || size <= 0) return;
    // Entries point into the chunk buffer; a stream elsewhere is indexed through a copy.
    if (data < m_chunks.data() || data + size > m_chunks.data() + m_chunks.size()) {
        std::vector<char> copy(data, data + size);
        m_chunks = std::move(copy);
        m_haveChunks = true;
        data = m_chunks.data();
    }
    const size_t base = static_cast<size_t>(data - m_chunks.data());
    uint64_t at = 0;
    uint64_t remaining = static_cast<uint64_t>(size);
    while (remaining >= kChunkHeaderSize) {
        const char* c = data + at;
        // The first malformed chunk ends the scan, and the ones before it stay indexed.
        if (std::memcmp(c, kChunkTag, sizeof kChunkTag) != 0) break;
        const int32_t header = readLE32s(c + 28);
        const int32_t version = readLE32s(c + 32);
        const int32_t dataSize = readLE32s(c + 36);
        if (header < kChunkHeaderSize || dataSize < 0 || version > kVersion) break;
        const uint64_t step = static_cast<uint64_t>(header) + static_cast<uint64_t>(dataSize);
        if (step > remaining) break;
        Entry e;
        std::memset(e.name, 0, sizeof e.name);
        std::memcpy(e.name, c + 5, kIdSize);
        // An offset survives reallocation of m_chunks, where a pointer would not. Two 50-byte
        // chunks (40 + 10) give offsets 40 and 90.
        e.offset = base + static_cast<size_t>(at) + kChunkHeaderSize;
        e.size = dataSize;
        m_index.push_back(e);
        at += step;
        remaining -= step;
    }
}

long CPresetStore::getChunk(const char* name, char** data) {
    if (data) *data = nullptr;
    if (!name) return 0;
    for (const Entry& e : m_index) {
        if (std::strncmp(e.name, name, kIdSize) == 0) {
            // The pointer goes stale once m_chunks is reallocated or replaced. An empty chunk
            // gives a non-null pointer with size 0, which tells it from a missing one.
            if (data) *data = m_chunks.data() + e.offset;
            return e.size;
        }
    }
    return 0;
}

}  // namespace Arbel
