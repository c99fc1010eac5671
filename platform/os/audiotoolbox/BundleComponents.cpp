// Registers the Audio Unit components a bundle lists in its Info.plist.
#include <AudioToolbox/AudioToolboxStandIn.h>
#include <CoreFoundation/CoreFoundation.h>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Equals 1,048,576 bytes. readFile refuses anything larger before allocating, and readBundleList
// then reports fnfErr, as for an absent file.
constexpr size_t kMaxInfoPlistBytes = 1 << 20;

// Owns one reference obtained from a Create call and releases it at scope exit; null is accepted.
// Copying is deleted because two holders of one reference would release it twice.
struct CFHolder {
  CFTypeRef ref = nullptr;
  explicit CFHolder(CFTypeRef r) : ref(r) {}
  ~CFHolder() {
    if (ref) CFRelease(ref);
  }
  CFHolder(const CFHolder&) = delete;
  CFHolder& operator=(const CFHolder&) = delete;
};

// Measures the file by seeking to its end. tellg gives -1 on failure, so the sign is tested before
// the cast to size_t. An empty file succeeds and leaves out empty.
bool readFile(const std::string& path, std::vector<UInt8>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<size_t>(size) > kMaxInfoPlistBytes) return false;
  in.seekg(0, std::ios::beg);
  out.resize(static_cast<size_t>(size));
  return size == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

// The result is borrowed from dict under the Get rule: callers must not release it or use it after
// dict is gone. Null means the key is absent.
CFTypeRef valueForKey(CFDictionaryRef dict, const char* key) {
  CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFTypeRef v = CFDictionaryGetValue(dict, k);
  CFRelease(k);
  return v;
}

// Leaves out untouched on failure. The buffer includes the terminator, so a value of more than 255
// UTF-8 bytes fails rather than being cut short.
bool stringValue(CFDictionaryRef dict, const char* key, std::string& out) {
  CFTypeRef v = valueForKey(dict, key);
  if (!v || CFGetTypeID(v) != CFStringGetTypeID()) return false;
  char buffer[256];
  if (!CFStringGetCString(static_cast<CFStringRef>(v), buffer, sizeof(buffer),
                          kCFStringEncodingUTF8))
    return false;
  out = buffer;
  return true;
}

// A four-character code written as its four characters.
bool fourCharValue(CFDictionaryRef dict, const char* key, OSType& out) {
  std::string text;
  if (!stringValue(dict, key, text) || text.size() != 4) return false;
  // The first character lands in the highest byte: "aufx" becomes 0x61756678. Going through UInt8
  // first keeps a byte of 0x80 or above from sign-extending over its neighbours.
  out = (UInt32(UInt8(text[0])) << 24) | (UInt32(UInt8(text[1])) << 16) |
        (UInt32(UInt8(text[2])) << 8) | UInt32(UInt8(text[3]));
  return true;
}

bool intValue(CFDictionaryRef dict, const char* key, SInt64& out) {
  CFTypeRef v = valueForKey(dict, key);
  if (!v || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
  return CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &out);
}

// desc starts zeroed and only its three codes are filled in, so its flags and mask stay 0 and a
// registry search with it ignores flags.
struct BundleEntry {
  ComponentDescription desc{};
  std::string name;
  std::string symbol;
  SInt64 version = 0;
};

struct BundleList {
  std::string soPath;
  std::vector<BundleEntry> entries;
  bool malformedEntry = false;  // an entry was skipped
};

// Reads BUNDLE/Contents/Info.plist. Returns noErr, fnfErr or kAudioUnitErr_InvalidFile.
OSStatus readBundleList(const char* bundlePath, BundleList& out) {
  if (!bundlePath || !*bundlePath) return paramErr;
  const std::string contents = std::string(bundlePath) + "/Contents/";
  std::vector<UInt8> bytes;
  if (!readFile(contents + "Info.plist", bytes)) return fnfErr;

  CFHolder data(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
  // Null when the bytes don't parse as a property list. info, list and each item below are
  // borrowed from this object, so the holder must outlive their use.
  CFHolder plist(CFPropertyListCreateWithData(nullptr, static_cast<CFDataRef>(data.ref),
                                              kCFPropertyListImmutable, nullptr, nullptr));
  if (!plist.ref || CFGetTypeID(plist.ref) != CFDictionaryGetTypeID())
    return kAudioUnitErr_InvalidFile;
  CFDictionaryRef info = static_cast<CFDictionaryRef>(plist.ref);

  // The executable's name stays inside the bundle's MacOS folder.
  std::string executable;
  if (!stringValue(info, "CFBundleExecutable", executable) || executable.empty() ||
      executable.find('/') != std::string::npos || executable.find("..") != std::string::npos)
    return kAudioUnitErr_InvalidFile;
  CFTypeRef list = valueForKey(info, "AudioComponents");
  if (!list || CFGetTypeID(list) != CFArrayGetTypeID()) return kAudioUnitErr_InvalidFile;
  CFArrayRef components = static_cast<CFArrayRef>(list);
  // For example, bundle "A.component" with executable "Foo" gives
  // "A.component/Contents/MacOS/Foo.so".
  out.soPath = contents + "MacOS/" + executable + ".so";

  const CFIndex n = CFArrayGetCount(components);
  for (CFIndex i = 0; i < n; ++i) {
    CFTypeRef item = CFArrayGetValueAtIndex(components, i);
    if (!item || CFGetTypeID(item) != CFDictionaryGetTypeID()) {
      out.malformedEntry = true;
      continue;
    }
    CFDictionaryRef entryInfo = static_cast<CFDictionaryRef>(item);
    BundleEntry entry;
    // These four keys are required. One bad entry is skipped and flagged, while the rest of the
    // array is still read.
    if (!fourCharValue(entryInfo, "type", entry.desc.componentType) ||
        !fourCharValue(entryInfo, "subtype", entry.desc.componentSubType) ||
        !fourCharValue(entryInfo, "manufacturer", entry.desc.componentManufacturer) ||
        !stringValue(entryInfo, "entry", entry.symbol) || entry.symbol.empty()) {
      out.malformedEntry = true;
      continue;
    }
    // Name and version are optional, so the results are ignored: an absent key leaves the name
    // empty or the version 0.
    stringValue(entryInfo, "name", entry.name);
    intValue(entryInfo, "version", entry.version);
    out.entries.push_back(std::move(entry));
  }
  return noErr;
}

}  // namespace

extern "C" OSStatus AudioComponentGetBundleDescriptions(const char* bundlePath,
                                                        AudioComponentDescription* outDescs,
                                                        UInt32 capacity, UInt32* outCount) {
  if (outCount) *outCount = 0;
  BundleList list;
  const OSStatus result = readBundleList(bundlePath, list);
  if (result != noErr) return result;
  const UInt32 n = static_cast<UInt32>(list.entries.size());
  // Copies what fits while outCount reports the full number: with 3 entries and capacity 2, two
  // are written and the count is 3. A null outDescs lets a caller ask for the count alone.
  for (UInt32 i = 0; i < n && i < capacity && outDescs; ++i) outDescs[i] = list.entries[i].desc;
  if (outCount) *outCount = n;
  // The descriptions and count already written are valid even when this reports skipped entries.
  return list.malformedEntry ? OSStatus(kAudioUnitErr_InvalidFile) : OSStatus(noErr);
}

extern "C" OSStatus AudioComponentRegisterBundle(const char* bundlePath, UInt32* outCount) {
  if (outCount) *outCount = 0;
  BundleList list;
  OSStatus result = readBundleList(bundlePath, list);
  if (result != noErr) return result;
  // RTLD_NOW makes unresolved function symbols fail here instead of at a later call; RTLD_LOCAL
  // keeps the bundle's symbols from resolving those of libraries loaded afterwards.
  void* handle = dlopen(list.soPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "AudioComponentRegisterBundle: %s\n", dlerror());
    return fnfErr;
  }
  // The library stays loaded for the life of the process: instances may outlive any caller.
  if (list.malformedEntry) result = kAudioUnitErr_InvalidFile;
  UInt32 count = 0;
  for (const BundleEntry& entry : list.entries) {
    auto routine = reinterpret_cast<ComponentRoutine>(dlsym(handle, entry.symbol.c_str()));
    if (!routine) {
      result = kAudioUnitErr_InvalidFile;
      continue;
    }
    // RegisterComponentEntry returns null for a description already registered, so the search
    // comes first and counts such an entry as present. Registering a bundle again therefore
    // doesn't lower the count, and the earlier record keeps its routine.
    if (FindNextComponent(nullptr, &entry.desc) ||
        RegisterComponentEntry(&entry.desc, routine, entry.name.c_str(),
                               static_cast<UInt32>(entry.version)))
      ++count;
  }
  if (outCount) *outCount = count;
  return result;
}
