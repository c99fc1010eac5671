// Creates and owns the parameter properties of an instance, keeps the full and the automatable
// list, brackets program changes, and writes and reads the parameter chunk:
//
//   0  char[20] chunk name        20 int32 payload offset (48)   24 int32 version (4096)
//   28 int32 compressed flag      32 int32 stored size           36 int32 raw size
//   40 int32 record size (64)     44 int32 record count          48 records
//   record: 0 char[52] identifier, 52 float value, 56 float minimum, 60 float maximum
//
// All integers little-endian. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "sulvex/framework/CDynamicList.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/ParameterPropertySetup.h"

namespace Arbel {

class CPropertyManager {
public:
    static constexpr int kNameSize = 20;
    static constexpr int kHeaderSize = 48;
    static constexpr int kRecordSize = 64;
    static constexpr int kRecordIdSize = 52;
    static constexpr int32_t kChunkVersion = 4096;

    CPropertyManager();
    virtual ~CPropertyManager();
    CPropertyManager(const CPropertyManager&) = delete;
    CPropertyManager& operator=(const CPropertyManager&) = delete;

    // The chunk's key; at most 19 characters are kept.
    void setChunkName(const char* name);
    const char* getChunkName() const { return m_chunkName; }

    ParameterProperty* CreateProperty(const ParameterPropertySetup* rec);
    int getPropertyCount() const { return m_all.getCount(); }
    int getAutomateAblePropertyCount() const { return m_automatable.getCount(); }
    ParameterProperty* getProperty(int index) const;
    ParameterProperty* getProperty_automateable(int index) const;
    ParameterProperty* getProperty(const char* id) const;
    // The property whose identifier is id with its first nonzero number replaced by index.
    ParameterProperty* getPropertySuffixReplace(const char* id, int index) const;

    // Silences every property; endSetProgram turns notification back on and notifies each once.
    void beginSetProgram();
    void endSetProgram();

    // Writes the chunk of the full list; out points at the manager's buffer, valid until the next
    // write. Returns the length, or 0 (out untouched) when writing failed.
    long getChunk(char** out);
    long getChunkFromList(char** out, ParameterProperty** list, long count);
    // Reads a chunk found anywhere in data by its name. Ill-formed input (no name, unaccepted
    // version, no records, inconsistent or oversized sizes, bad zlib data) changes nothing.
    // Returns true when the records were applied.
    bool setChunk(const char* data, unsigned long size, int suffixIndex);

    void setUseCompression(bool on) { m_useCompression = on; }
    bool getUseCompression() const { return m_useCompression; }
    void setVersionCheck(bool on) { m_versionCheck = on; }
    void setMinVersion(long v) { m_minVersion = v; }
    void setMaxVersion(long v) { m_maxVersion = v; }

private:
    char m_chunkName[kNameSize] = {};
    CDynamicList m_all;
    CDynamicList m_automatable;
    std::vector<std::unique_ptr<ParameterProperty>> m_owned;
    std::vector<char> m_chunk;
    bool m_useCompression = true;
    bool m_versionCheck = true;
    long m_minVersion = 0;
    long m_maxVersion = 0xFFFFFF;
};

}  // namespace Arbel
