// Conversions between the CFString encodings and UTF-16.
#pragma once

#include <CoreFoundation/CFString.h>

#include <string>

namespace cf {

bool isKnownEncoding(CFStringEncoding encoding);

// Decodes bytes; false when they are not valid in the encoding (malformed UTF-8, ASCII above
// 0x7F, odd UTF-16 length...). A leading byte-order mark is honoured for UTF-16/32 when
// `external` is set and dropped for UTF-8.
bool decode(const unsigned char* bytes, size_t length, CFStringEncoding encoding, bool external,
            std::u16string& out);

// Encodes one UTF-16 string. Characters the encoding cannot express become lossByte, or make
// the call fail when lossByte is 0. `external` adds a byte-order mark for UTF-16/32.
bool encode(const std::u16string& text, CFStringEncoding encoding, unsigned char lossByte, bool external,
            std::string& out);

// Lossless helpers for UTF-8 <-> UTF-16. fromUTF8 refuses malformed input.
bool fromUTF8(const char* bytes, size_t length, std::u16string& out);
std::string toUTF8(const std::u16string& text);

}  // namespace cf
