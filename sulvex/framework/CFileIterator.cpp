/*
 * Walks one folder through the Carbon File Manager and gives out names as text. The first
 * successful findNext opens the folder and yields the parent entry; each later call fetches one
 * real entry. A leading slash marks a folder, an empty name an invisible entry, and false the end
 * or an error. The open iterator is what tells the first call from the later ones.
 */
#include "sulvex/framework/CFileIterator.h"

#include <algorithm>
#include <cstring>

namespace Arbel {

namespace {

// The longest converted name.
constexpr ByteCount kMaxConvertedName = 254;

// Needs a capacity of at least 1, which findNext checks, because capacity - 1 would wrap at 0.
// With capacity 4, "abcdef" becomes "abc" and the terminator.
void copyCut(const std::string& text, char* name, size_t capacity) {
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
}

bool isInvisible(const FSCatalogInfo& info) {
    // The flags sit at bytes 8 and 9 for files and folders alike: after the type and creator codes
    // of a file, after the window rectangle of a folder.
    const UInt16 finderFlags = static_cast<UInt16>((info.finderInfo[8] << 8) | info.finderInfo[9]);
    return (finderFlags & kIsInvisible) != 0;
}

}  // namespace

CFileIterator::CFileIterator(const char* folder, bool) : m_folder(folder ? folder : "") {}

CFileIterator::~CFileIterator() {
    if (m_iterator) FSCloseIterator(m_iterator);
    if (m_converter) DisposeUnicodeToTextInfo(&m_converter);
}

bool CFileIterator::open() {
    if (!m_hasConverter) {
        TextEncoding encoding = 0;
        if (UpgradeScriptInfoToTextEncoding(smSystemScript, kTextLanguageDontCare, kTextRegionDontCare, nullptr,
                                            &encoding) != noErr)
            encoding = 0;
        m_hasConverter = CreateUnicodeToTextInfoByEncoding(encoding, &m_converter) == noErr && m_converter;
    }
    FSRef ref;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(m_folder.c_str()), &ref, nullptr) != noErr) return false;
    FSIterator iterator = nullptr;
    if (FSOpenIterator(&ref, kFSIterateFlat, &iterator) != noErr || !iterator) return false;
    // Set only on success, so after a failed open the next findNext tries again; a converter
    // already made is reused.
    m_iterator = iterator;
    return true;
}

// The converter's text, or without converter or after a failed conversion the low byte of each
// UTF-16 unit.
std::string CFileIterator::convertName(const HFSUniStr255& unicode) const {
    const size_t units = std::min<size_t>(unicode.length, 255);
    if (m_hasConverter) {
        char text[kMaxConvertedName];
        ByteCount read = 0, written = 0;
        const OSStatus status =
            ConvertFromUnicodeToText(m_converter, units * sizeof(UniChar), unicode.unicode, kUnicodeLooseMappingsMask,
                                     0, nullptr, nullptr, nullptr, kMaxConvertedName, &read, &written, text);
        // A full output buffer counts as success: the name is cut to what fitted rather than sent
        // to the fallback below.
        if (status == noErr || status == kTECOutputBufferFullStatus)
            return std::string(text, std::min<ByteCount>(written, kMaxConvertedName));
    }
    std::string text(units, '\0');
    // U+00E9 becomes the byte E9, but U+0416 becomes 16, so different names can come out alike.
    for (size_t i = 0; i < units; ++i) text[i] = static_cast<char>(unicode.unicode[i] & 0xFF);
    return text;
}

bool CFileIterator::findNext(char* name, size_t capacity) {
    if (!name || capacity == 0) return false;
    if (!m_iterator) {
        if (!open()) return false;
        copyCut("/..", name, capacity);
        return true;
    }
    ItemCount count = 0;
    FSCatalogInfo info;
    HFSUniStr255 unicode;
    if (FSGetCatalogInfoBulk(m_iterator, 1, &count, nullptr, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info,
                             nullptr, nullptr, &unicode) != noErr ||
        count == 0)
        return false;
    const std::string text = convertName(unicode);
    // An invisible entry still returns true, as false would end the caller's loop early; the
    // caller has to pass over empty names.
    if (isInvisible(info))
        copyCut(std::string(), name, capacity);
    else if (info.nodeFlags & kFSNodeIsDirectoryMask)
        copyCut("/" + text, name, capacity);
    else
        copyCut(text, name, capacity);
    return true;
}

}  // namespace Arbel
