// The preset container: named chunks of bytes packed into one self-describing, little-endian
// block, zlib-compressed and scrambled.
//
//   container: 0 char[20] identifier, 20 reserved, 24 int32 header size (44), 28 int32 version
//              (4096), 32 int32 compressed flag, 36 int32 stored size, 40 int32 raw size, 44 payload
//   chunk:     0 "KCnk\0", 5 char[20] name, 25 reserved[3], 28 int32 header size (40),
//              32 int32 version (4096), 36 int32 data size, 40 data
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Arbel {

class CPresetStore {
public:
    static constexpr int kIdSize = 20;
    static constexpr int kNameSize = 40;
    static constexpr int kContainerHeaderSize = 44;
    static constexpr int kChunkHeaderSize = 40;
    static constexpr int32_t kVersion = 4096;
    // setPreset results.
    static constexpr long kAccepted = 0;
    static constexpr long kRefused = 2;

    CPresetStore();
    ~CPresetStore() = default;
    CPresetStore(const CPresetStore&) = delete;
    CPresetStore& operator=(const CPresetStore&) = delete;

    // At most 20 characters; null is ignored.
    void setPresetID(const char* id);
    void setCompression(bool on) { m_compression = on; }
    // At most 40 characters; an empty text gives "NoName"; null is ignored.
    void setPresetName(const char* name);
    const char* getPresetName() const { return m_name; }
    const char* getPresetID() const { return m_id; }
    // Forgets every chunk and both buffers; identifier, name and compression stay.
    void clear();

    // Appends one chunk holding a copy of size bytes; null data or a size outside 0..INT32_MAX is
    // ignored.
    void addChunk(const char* name, const char* data, long size);
    // Builds the container of the chunks added (with a "PresetName" chunk when a name is set).
    // out points at the store's buffer, valid until the next getPreset, clear, setPreset or
    // destruction. No chunk added: out is null and the result 0.
    long getPreset(char** out);
    // Builds a container whose raw payload is the given bytes.
    long getPreset(char** out, const char* data, long size);
    // Reads a container; the caller's bytes are not changed. Returns 0 when accepted, 2 when the
    // header is refused or the payload does not decompress (then no chunk is held).
    long setPreset(const char* data, long size);
    // Rebuilds the chunk index over a raw chunk stream held in the store's chunk buffer.
    void findChunks(const char* data, long size);
    // The first chunk of that name (compared over 20 characters): data on it and its size;
    // otherwise null and 0.
    long getChunk(const char* name, char** data);
    int getNumChunks() const { return static_cast<int>(m_index.size()); }

private:
    struct Entry {
        char name[kIdSize + 1];
        size_t offset;  // into m_chunks
        int32_t size;
    };

    char m_id[kIdSize + 1] = {};
    char m_name[kNameSize + 1] = {};
    std::vector<char> m_output;
    std::vector<Entry> m_index;
    std::vector<char> m_chunks;
    bool m_haveChunks = false;  // the chunk buffer exists (built or read)
    bool m_compression = true;
};

}  // namespace Arbel
