// Named entries (fonts, images, texts, presets) unpacked from a resource blob embedded in the
// plug-in, and the one global store that callers reach by name or index.
//
//   blob:  0 char[10] "resource", 10 reserved, 12 int32 header size, 16 int32 version (<= 4096),
//          20 int32 compressed flag, 24 int32 stored size, 28 int32 raw size, payload at header size
//   chunk: 0 "Rcnk\0", 5 char[255] name, 260 reserved, 264 int32 header size (280),
//          268 int32 version, 272 int32 data size, 276 reserved, 280 data
//
// The payload is the chunk stream, zlib-compressed or not, then word-reversed and byte-masked
// (see Scramble.h). Main thread only; two users must not load blobs at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Arbel {
namespace Resource {

class CResourceStore {
public:
    static constexpr int kIdSize = 10;
    static constexpr int kBlobHeaderSize = 32;
    static constexpr int kChunkHeaderSize = 280;
    static constexpr int kNameSize = 255;
    static constexpr int32_t kVersion = 4096;

    CResourceStore();
    ~CResourceStore() = default;
    CResourceStore(const CResourceStore&) = delete;
    CResourceStore& operator=(const CResourceStore&) = delete;

    void init();
    void clear();
    // Unpacks a blob, undoing the scramble in the given buffer (hand it a copy). Returns 0 when the
    // header was accepted (also when decompression fails and nothing is indexed), 2 when refused.
    long loadResources(char* data, long size);
    // Rebuilds the index over a raw chunk stream in the store's raw buffer.
    void findChunks(const char* data, long size);
    // The first entry of that name: data on it and its size; otherwise null and 0.
    long getResource(const char* name, char** data);
    // The entry's name, or null outside 0..count-1.
    const char* getResourceName(int index) const;
    int getNumberOfResources() const { return static_cast<int>(m_index.size()); }

private:
    struct Entry {
        char name[kNameSize + 1];
        size_t offset;  // into m_raw
        uint32_t size;
    };

    char m_id[kIdSize] = {};
    std::vector<Entry> m_index;
    std::vector<char> m_raw;
    bool m_compression = true;
};

// The plug-in's one store, created on first use.
// Copies the blob, resets the store and unpacks the copy; a refused blob leaves no entries.
void SetResourcePtr(const char* data, long size);
char* GetResource(const char* name, unsigned long& size);
// -1 when there is no store.
int GetNumberOfResources();
const char* GetResourceName(int index);
// The entry at index, found by its name (of two equal names both indices give the first).
char* GetResource(int index, unsigned long& size);
// Destroys the store; every pointer handed out becomes invalid.
void FreeResources();

}  // namespace Resource
}  // namespace Arbel
