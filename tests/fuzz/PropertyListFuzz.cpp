// Arbitrary bytes as an XML property list (base64 data included): refused, or read into a list
// that writes out, reads back and writes out again to the same bytes.
#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> write(CFPropertyListRef plist) {
    CFDataRef xml = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!xml) std::abort();  // whatever was read can be written
    std::vector<uint8_t> bytes(CFDataGetBytePtr(xml), CFDataGetBytePtr(xml) + CFDataGetLength(xml));
    CFRelease(xml);
    return bytes;
}

CFPropertyListRef read(const uint8_t* bytes, size_t size) {
    CFDataRef data = CFDataCreate(nullptr, bytes, CFIndex(size));
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    return plist;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFPropertyListRef plist = read(data, size);
    if (!plist) return 0;
    const std::vector<uint8_t> first = write(plist);
    CFRelease(plist);
    CFPropertyListRef again = read(first.data(), first.size());
    if (!again) std::abort();
    if (write(again) != first) std::abort();
    CFRelease(again);
    return 0;
}
