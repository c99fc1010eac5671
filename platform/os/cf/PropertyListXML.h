// XML property-list reading and writing (version 1.0 documents).
#pragma once

#include <CoreFoundation/CFPropertyList.h>

#include <string>

namespace cf {

constexpr int kMaxPlistDepth = 64;
constexpr size_t kMaxPlistBytes = 64u * 1024u * 1024u;

// Serialises a property list; false (with a reason) when it holds a non-property-list object, a
// non-string key or nests deeper than kMaxPlistDepth.
bool writeXMLPlist(CFPropertyListRef plist, std::string& out, std::string& error);

// Parses a document; null (with a reason) when it is malformed in any way.
CFPropertyListRef readXMLPlist(const unsigned char* bytes, size_t length, CFOptionFlags mutability, std::string& error);

}  // namespace cf
