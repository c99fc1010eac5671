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

constexpr size_t kMaxInfoPlistBytes = 1 << 20;

struct CFHolder {
  CFTypeRef ref = nullptr;
  explicit CFHolder(CFTypeRef r) : ref(r) {}
  ~CFHolder() {
    if (ref) CFRelease(ref);
  }
  CFHolder(const CFHolder&) = delete;
  CFHolder& operator=(const CFHolder&) = delete;
};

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

CFTypeRef valueForKey(CFDictionaryRef dict, const char* key) {
  CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFTypeRef v = CFDictionaryGetValue(dict, k);
  CFRelease(k);
  return v;
}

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
  out = (UInt32(UInt8(text[0])) << 24) | (UInt32(UInt8(text[1])) << 16) |
        (UInt32(UInt8(text[2])) << 8) | UInt32(UInt8(text[3]));
  return true;
}

bool intValue(CFDictionaryRef dict, const char* key, SInt64& out) {
  CFTypeRef v = valueForKey(dict, key);
  if (!v || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
  return CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &out);
}

}  // namespace

extern "C" OSStatus AudioComponentRegisterBundle(const char* bundlePath, UInt32* outCount) {
  if (outCount) *outCount = 0;
  if (!bundlePath || !*bundlePath) return paramErr;
  const std::string contents = std::string(bundlePath) + "/Contents/";
  std::vector<UInt8> bytes;
  if (!readFile(contents + "Info.plist", bytes)) return fnfErr;

  CFHolder data(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
  CFHolder plist(CFPropertyListCreateWithData(nullptr, static_cast<CFDataRef>(data.ref),
                                              kCFPropertyListImmutable, nullptr, nullptr));
  if (!plist.ref || CFGetTypeID(plist.ref) != CFDictionaryGetTypeID())
    return kAudioUnitErr_InvalidFile;
  CFDictionaryRef info = static_cast<CFDictionaryRef>(plist.ref);

  std::string executable;
  if (!stringValue(info, "CFBundleExecutable", executable) || executable.empty() ||
      executable.find('/') != std::string::npos || executable.find("..") != std::string::npos)
    return kAudioUnitErr_InvalidFile;
  CFTypeRef list = valueForKey(info, "AudioComponents");
  if (!list || CFGetTypeID(list) != CFArrayGetTypeID()) return kAudioUnitErr_InvalidFile;
  CFArrayRef components = static_cast<CFArrayRef>(list);

  const std::string soPath = contents + "MacOS/" + executable + ".so";
  void* handle = dlopen(soPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "AudioComponentRegisterBundle: %s\n", dlerror());
    return fnfErr;
  }

  UInt32 count = 0;
  OSStatus result = noErr;
  const CFIndex n = CFArrayGetCount(components);
  for (CFIndex i = 0; i < n; ++i) {
    CFTypeRef item = CFArrayGetValueAtIndex(components, i);
    if (!item || CFGetTypeID(item) != CFDictionaryGetTypeID()) {
      result = kAudioUnitErr_InvalidFile;
      continue;
    }
    CFDictionaryRef entryInfo = static_cast<CFDictionaryRef>(item);
    ComponentDescription desc{};
    std::string name, symbol;
    SInt64 version = 0;
    if (!fourCharValue(entryInfo, "type", desc.componentType) ||
        !fourCharValue(entryInfo, "subtype", desc.componentSubType) ||
        !fourCharValue(entryInfo, "manufacturer", desc.componentManufacturer) ||
        !stringValue(entryInfo, "entry", symbol)) {
      result = kAudioUnitErr_InvalidFile;
      continue;
    }
    stringValue(entryInfo, "name", name);
    intValue(entryInfo, "version", version);
    auto entry = reinterpret_cast<ComponentRoutine>(dlsym(handle, symbol.c_str()));
    if (!entry) {
      result = kAudioUnitErr_InvalidFile;
      continue;
    }
    ComponentDescription exact = desc;
    if (FindNextComponent(nullptr, &exact) ||
        RegisterComponentEntry(&desc, entry, name.c_str(), static_cast<UInt32>(version)))
      ++count;
  }
  if (outCount) *outCount = count;
  // The library stays loaded for the life of the process: instances may outlive any caller.
  return result;
}
