// CFBundle: bundle folders, uniqued per path, with their Info.plist, resources and executable.
#include "platform/Images.h"
#include "platform/os/cf/CFObject.h"
#include "platform/os/cf/CFStringObject.h"
#include "platform/os/cf/CFURLObject.h"
#include "platform/os/cf/PropertyListXML.h"

#include <CoreFoundation/CoreFoundation.h>

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace cf {

namespace {

// Turns bundle folders into CFBundle objects and answers questions about their property list,
// resources, localised strings and executable. CFBundleCreate and the main-bundle lookup normalise
// a path and go through bundleForPath, which keeps one live object per real folder in a shared
// registry. The registry's mutex guards that table, and each bundle's own mutex guards its library
// handle and string tables. The registry holds weak pointers, and ~Bundle locks the registry to
// remove its entry, so the last reference to a bundle must not be dropped while that lock is held.
bool isDirectory(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// The size is found by seeking to the end and checked against the limit before memory is reserved.
// An empty file succeeds with an empty string; a file that can't be opened, measured or fully read
// fails.
bool readFile(const std::string& path, std::string& out, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
    in.seekg(0);
    out.resize(static_cast<size_t>(size));
    return size == 0 || static_cast<bool>(in.read(&out[0], size));
}

// A relative path whose components are plain names: no "", ".", ".." and not absolute.
bool isPlainRelative(const std::string& p) {
    // An embedded NUL is refused because the C file functions would stop there and see a different
    // path from the one checked.
    if (p.empty() || p[0] == '/' || p.find('\0') != std::string::npos) return false;
    size_t i = 0;
    // The bound is <= so that a trailing slash is noticed: for "a/" the second round starts at 2,
    // the string's length, and finds an empty component. "a/b" passes; "a//b" and "../x" fail.
    while (i <= p.size()) {
        size_t slash = p.find('/', i);
        std::string c = p.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        if (c.empty() || c == "." || c == "..") return false;
        if (slash == std::string::npos) break;
        i = slash + 1;
    }
    return true;
}

// The key bundles are uniqued by: the real path when the folder exists, else the normalised one.
std::string uniqueKey(const std::string& normalised) {
    char resolved[PATH_MAX];
    // Resolving links gives two paths to the same folder one key, and so one Bundle.
    if (realpath(normalised.c_str(), resolved)) return resolved;
    return normalised;
}

// "key" = "value"; pairs with C escapes, and comments.
bool parseStringsText(const std::string& text, std::map<std::string, std::string>& out) {
    // Both lambdas advance the same position i, so each step of the main loop carries on where the
    // last one stopped.
    size_t i = 0, n = text.size();
    auto skip = [&]() {
        for (;;) {
            while (i < n && isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i + 1 < n && text[i] == '/' && text[i + 1] == '/') {
                while (i < n && text[i] != '\n') ++i;
            } else if (i + 1 < n && text[i] == '/' && text[i + 1] == '*') {
                size_t close = text.find("*/", i + 2);
                // An unclosed block comment swallows the rest of the text, which then counts as a
                // normal end if it comes between pairs.
                i = close == std::string::npos ? n : close + 2;
            } else {
                return;
            }
        }
    };
    auto quoted = [&](std::string& s) {
        if (i >= n || text[i] != '"') return false;
        ++i;
        while (i < n && text[i] != '"') {
            char c = text[i++];
            if (c == '\\' && i < n) {
                char e = text[i++];
                c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            }
            s.push_back(c);
        }
        // The text ended before the closing quote.
        if (i >= n) return false;
        ++i;
        return true;
    };
    for (;;) {
        skip();
        // The text may end only here, between pairs. A last pair without its semicolon makes the
        // whole parse fail, though out then keeps the pairs read before it.
        if (i >= n) return true;
        std::string k, v;
        if (!quoted(k)) return false;
        skip();
        if (i >= n || text[i] != '=') return false;
        ++i;
        skip();
        if (!quoted(v)) return false;
        skip();
        if (i >= n || text[i] != ';') return false;
        ++i;
        // A repeated key takes its last value.
        out[k] = v;
    }
}

}  // namespace

class Bundle final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeBundle;

    Bundle(const std::string& path, const std::string& key) : Object(kTypeID), path_(path), key_(key) {
        url_ = createFileURL(path_, true);
        std::string text, why;
        CFPropertyListRef plist = nullptr;
        if (readFile(path_ + "/Contents/Info.plist", text, kMaxPlistBytes))
            plist = readXMLPlist(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                 kCFPropertyListImmutable, why);
        // A property list may have another root, such as an array. That and an unreadable file
        // both lead to an empty dictionary, so info_ can be used without a null check.
        if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID()) {
            info_ = static_cast<CFDictionaryRef>(plist);
        } else {
            if (plist) CFRelease(plist);
            info_ = CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                       &kCFTypeDictionaryValueCallBacks);
        }
    }
    ~Bundle() override;

    const std::string& path() const { return path_; }
    const std::string& key() const { return key_; }
    CFURLRef url() const { return url_; }
    CFDictionaryRef info() const { return info_; }
    std::string resourcesPath() const { return path_ + "/Contents/Resources"; }

    // A missing key gives a null value, whose type ID is 0, so it is turned down like a value of
    // the wrong type. The string belongs to info_ and isn't retained for the caller.
    CFStringRef stringValue(CFStringRef k) const {
        CFTypeRef v = CFDictionaryGetValue(info_, k);
        return CFGetTypeID(v) == CFStringGetTypeID() ? static_cast<CFStringRef>(v) : nullptr;
    }

    std::string executablePath() const {
        std::string name = utf8(stringValue(kCFBundleExecutableKey));
        // The name comes from the property list, so it must be a single plain component; otherwise
        // it could point outside Contents/MacOS.
        if (name.empty() || !isPlainRelative(name) || name.find('/') != std::string::npos) {
            // Falls back to the folder name without its extension: "/x/Foo.bundle" gives "Foo". A
            // name whose only dot comes first, such as ".foo", is kept whole.
            std::string last = path_.substr(path_.rfind('/') + 1);
            size_t dot = last.rfind('.');
            name = dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
        }
        std::string base = path_ + "/Contents/MacOS/" + name;
        // The ".so" file wins when both exist. If neither does, the ".so" path is still returned,
        // so callers get a path and load() fails in dlopen.
        if (exists(base + ".so")) return base + ".so";
        if (exists(base)) return base;
        return base + ".so";
    }

    bool load() {
        std::lock_guard<std::mutex> guard(loadLock_);
        // Repeated loads don't open the library again, so the single dlclose in unload() balances
        // them.
        if (handle_) return true;
        // RTLD_NOW makes unresolved functions fail here instead of at their first call, and
        // RTLD_LOCAL keeps this library's symbols from resolving references in libraries loaded
        // later.
        handle_ = dlopen(executablePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle_ != nullptr;
    }
    bool loaded() const {
        std::lock_guard<std::mutex> guard(loadLock_);
        return handle_ != nullptr;
    }
    // Pointers obtained through symbol() must not be used after this, as the library may be
    // unmapped. A later load() opens it again.
    void unload() {
        std::lock_guard<std::mutex> guard(loadLock_);
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    void* symbol(const std::string& name) {
        // load() takes loadLock_ itself and the mutex isn't recursive, so it has to be called
        // before the guard below.
        if (!load()) return nullptr;
        std::lock_guard<std::mutex> guard(loadLock_);
        // Another thread may have unloaded the library between the two locks, hence the second
        // look at handle_.
        return handle_ ? dlsym(handle_, name.c_str()) : nullptr;
    }

    // The text table of a .strings file, parsed once.
    const std::map<std::string, std::string>& strings(const std::string& table, const std::vector<std::string>& langs) {
        std::lock_guard<std::mutex> guard(loadLock_);
        auto it = tables_.find(table);
        // The reference stays valid for the bundle's lifetime, because map nodes don't move and no
        // table is removed. langs matters only on the first request for a table.
        if (it != tables_.end()) return it->second;
        // The entry is created before the search, so a table that isn't found is remembered as
        // empty and the disk isn't searched again.
        std::map<std::string, std::string>& out = tables_[table];
        for (const std::string& lang : langs) {
            std::string text;
            // The limit is 16 << 20, or 16,777,216 bytes. A missing or larger file just moves the
            // search on to the next language.
            if (!readFile(resourcesPath() + "/" + lang + ".lproj/" + table + ".strings", text, 16u << 20)) continue;
            std::string why;
            CFPropertyListRef plist =
                readXMLPlist(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0, why);
            // The file is tried as an XML property list first, and as "key" = "value"; text when
            // that gives no dictionary.
            if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID()) {
                CFDictionaryRef d = static_cast<CFDictionaryRef>(plist);
                CFIndex n = CFDictionaryGetCount(d);
                std::vector<const void*> ks(static_cast<size_t>(n)), vs(static_cast<size_t>(n));
                CFDictionaryGetKeysAndValues(d, ks.data(), vs.data());
                // Entries whose value isn't a string are skipped.
                for (CFIndex i = 0; i < n; ++i)
                    if (asString(vs[i])) out[utf8(static_cast<CFStringRef>(ks[i]))] = utf8(static_cast<CFStringRef>(vs[i]));
            } else {
                // Parsed into a separate map, because a failed parse leaves its earlier pairs
                // behind and those must not reach the table.
                std::map<std::string, std::string> parsed;
                if (parseStringsText(text, parsed)) out.insert(parsed.begin(), parsed.end());
            }
            if (plist) CFRelease(plist);
            // The first language that yields an entry supplies the whole table; languages aren't
            // merged key by key.
            if (!out.empty()) break;
        }
        return out;
    }

    std::string describe() const override { return "<CFBundle " + path_ + ">"; }

private:
    const std::string path_;
    const std::string key_;
    CFURLRef url_ = nullptr;
    CFDictionaryRef info_ = nullptr;
    mutable std::mutex loadLock_;
    void* handle_ = nullptr;
    std::map<std::string, std::map<std::string, std::string>> tables_;
};

namespace {

// State shared by all bundles. The lock guards every other field.
struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, Bundle*> byKey;  // weak: a bundle removes itself when freed
    std::vector<CFBundleRef> pinned;                // bundles the platform keeps alive
    // The array last returned by CFBundleGetAllBundles, kept so that the next call can release it.
    CFArrayRef all = nullptr;
    CFBundleRef main = nullptr;
    // Separates "not looked up yet" from "looked up, but there is none", which a null main can't
    // do.
    bool mainDone = false;
};

Registry& registry() {
    // Not destroyed at exit, so a bundle released late in shutdown can still lock the registry in
    // its destructor.
    static Registry* r = new Registry;
    return *r;
}

CFBundleRef toRef(Bundle* b) { return static_cast<CFBundleRef>(const_cast<void*>(ref(b))); }

// A retained bundle for the folder at `path` (normalised), or null when it is not a folder.
CFBundleRef bundleForPath(const std::string& path) {
    if (!isDirectory(path)) return nullptr;
    std::string key = uniqueKey(path);
    Registry& r = registry();
    // Held across both lookup and construction, so two threads asking for the same folder can't
    // each create a bundle.
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byKey.find(key);
    // A bundle being freed on another thread (count already 0) is not revived: a new one
    // replaces it in the table.
    if (it != r.byKey.end() && it->second->tryRetain()) return toRef(it->second);
    Bundle* b = new Bundle(path, key);
    // May overwrite the entry of a bundle that is being freed; ~Bundle allows for this by
    // comparing pointers before it erases.
    r.byKey[key] = b;
    return toRef(b);
}

// Gives the .lproj folders to try, in order, with the development region first and no repeats.
// "fr" gives fr, English, en, Base; "en" gives en, English, Base.
std::vector<std::string> languages(Bundle* b) {
    std::vector<std::string> langs;
    std::string dev = utf8(b->stringValue(kCFBundleDevelopmentRegionKey));
    if (!dev.empty() && isPlainRelative(dev) && dev.find('/') == std::string::npos) langs.push_back(dev);
    for (const char* l : {"English", "en", "Base"})
        if (dev != l) langs.push_back(l);
    return langs;
}

// Makes sure every bundle whose executable is loaded in the process exists (and stays alive),
// as macOS knows the bundles of loaded images.
void discoverLoadedBundles() {
    std::vector<std::string> images = platform::loadedImagePaths();
    for (const std::string& image : images) {
        std::string path = platform::bundlePathForImage(image);
        if (path.empty()) continue;
        std::string key = uniqueKey(path);
        {
            // The lock is dropped at the end of this block because bundleForPath takes the same
            // mutex.
            Registry& r = registry();
            std::lock_guard<std::mutex> guard(r.lock);
            auto it = r.byKey.find(key);
            if (it != r.byKey.end()) continue;
        }
        CFBundleRef b = bundleForPath(normalisePath(path));
        if (!b) continue;
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        // Keeps the reference bundleForPath returned, which is what holds the bundle alive.
        r.pinned.push_back(b);
    }
}

// A linear scan over the live bundles. The result isn't retained for the caller, and if two
// bundles share an identifier, which one is found depends on the hash table's order.
CFBundleRef findByIdentifier(const std::string& id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto& kv : r.byKey) {
        if (utf8(kv.second->stringValue(kCFBundleIdentifierKey)) == id) return toRef(kv.second);
    }
    return nullptr;
}

Bundle* bundle(CFBundleRef b) { return asMutable<Bundle>(b); }

}  // namespace

Bundle::~Bundle() {
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.byKey.find(key_);
        // The entry may already belong to a newer bundle for the same folder, put there once this
        // one's count reached 0. Erasing without the comparison would drop the live one.
        if (it != r.byKey.end() && it->second == this) r.byKey.erase(it);
    }
    CFRelease(url_);
    CFRelease(info_);
}

}  // namespace cf

using cf::Bundle;

extern "C" {

const CFStringRef kCFBundleInfoDictionaryVersionKey = CFSTR("CFBundleInfoDictionaryVersion");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");
const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleVersionKey = CFSTR("CFBundleVersion");
const CFStringRef kCFBundleDevelopmentRegionKey = CFSTR("CFBundleDevelopmentRegion");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");
const CFStringRef kCFBundleLocalizationsKey = CFSTR("CFBundleLocalizations");

CFTypeID CFBundleGetTypeID(void) { return cf::kTypeBundle; }

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    std::string path = cf::filePath(bundleURL);
    if (path.empty()) return nullptr;
    // The caller owns one reference, whether the bundle is new or was found in the registry.
    return cf::bundleForPath(cf::normalisePath(path));
}

CFBundleRef CFBundleGetMainBundle(void) {
    cf::Registry& r = cf::registry();
    {
        // The lock covers only this check. It can't be held during the search below, since
        // bundleForPath locks the same mutex.
        std::lock_guard<std::mutex> guard(r.lock);
        if (r.mainDone) return r.main;
    }
    std::vector<std::string> images = platform::loadedImagePaths();
    // The first image in the list is taken to be the program itself.
    std::string program = images.empty() ? std::string() : images.front();
    CFBundleRef main = nullptr;
    if (!program.empty()) {
        std::string path = platform::bundlePathForImage(program);
        // A program outside any bundle uses its own folder: "/usr/bin/tool" gives "/usr/bin". The
        // minimum of 1 keeps the slash for "/tool", which would otherwise give an empty path.
        if (path.empty()) path = program.substr(0, std::max<size_t>(1, program.rfind('/')));
        main = cf::bundleForPath(cf::normalisePath(path));
    }
    std::lock_guard<std::mutex> guard(r.lock);
    // Checked again because another thread may have finished while the lock was free.
    if (r.mainDone) {
        if (main) r.pinned.push_back(main);  // another thread won; keep ours alive too
        return r.main;
    }
    r.main = main;
    // Set even when no bundle was found, so the search isn't repeated.
    r.mainDone = true;
    if (main) r.pinned.push_back(main);
    return r.main;
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
    if (!cf::asString(bundleID)) return nullptr;
    std::string id = cf::utf8(bundleID);
    // Searches the known bundles first, as scanning the loaded images costs more. Only a miss
    // triggers the scan and a second look.
    if (CFBundleRef b = cf::findByIdentifier(id)) return b;
    cf::discoverLoadedBundles();
    return cf::findByIdentifier(id);
}

CFArrayRef CFBundleGetAllBundles(void) {
    cf::discoverLoadedBundles();
    cf::Registry& r = cf::registry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::vector<const void*> list;
    for (auto& kv : r.byKey) list.push_back(cf::ref(kv.second));
    if (r.all) CFRelease(r.all);
    // Null callbacks mean the array doesn't retain the bundles. It also means that releasing the
    // previous array, done above under the lock, can't run ~Bundle, which would try to take this
    // mutex again. The array belongs to the registry and is replaced by the next call.
    r.all = CFArrayCreate(nullptr, list.data(), static_cast<CFIndex>(list.size()), nullptr);
    return r.all;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
    Bundle* b = cf::bundle(bundle);
    // Retained because the caller of a Copy function releases the result.
    return b ? static_cast<CFURLRef>(CFRetain(b->url())) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
    Bundle* b = cf::bundle(bundle);
    // The path is put together without checking that the folder exists.
    return b ? cf::createFileURL(b->resourcesPath(), true) : nullptr;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
    Bundle* b = cf::bundle(bundle);
    return b ? cf::createFileURL(b->executablePath(), false) : nullptr;
}

CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle) {
    Bundle* b = cf::bundle(bundle);
    return b ? cf::createFileURL(b->path() + "/Contents", true) : nullptr;
}

CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle) {
    Bundle* b = cf::bundle(bundle);
    return b ? cf::createFileURL(b->path() + "/Contents/Frameworks", true) : nullptr;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
    Bundle* b = cf::bundle(bundle);
    if (!b || !cf::asString(resourceName)) return nullptr;
    std::string name = cf::utf8(resourceName);
    std::string type = cf::utf8(resourceType);
    std::string sub = cf::utf8(subDirName);
    // ".png" and "png" mean the same type.
    if (!type.empty() && type[0] == '.') type.erase(0, 1);
    std::string file = type.empty() ? name : name + "." + type;
    // The resource name may contain subfolders, but the type may not. Parts such as ".." are
    // refused, so the path can't climb out of the resources folder by name.
    if (!cf::isPlainRelative(file) || (!type.empty() && type.find('/') != std::string::npos)) return nullptr;
    if (!sub.empty() && !cf::isPlainRelative(sub)) return nullptr;
    std::string rel = sub.empty() ? file : sub + "/" + file;
    std::string res = b->resourcesPath();
    // The unlocalised file is tried first, then each language. For Logo, png and subfolder art
    // with region fr, the order starts with art/Logo.png and fr.lproj/art/Logo.png.
    std::vector<std::string> candidates{res + "/" + rel};
    for (const std::string& lang : cf::languages(b)) candidates.push_back(res + "/" + lang + ".lproj/" + rel);
    for (const std::string& c : candidates)
        if (cf::exists(c)) return cf::createFileURL(c, cf::isDirectory(c));
    return nullptr;
}

CFArrayRef CFBundleCopyResourceURLsOfType(CFBundleRef bundle, CFStringRef resourceType, CFStringRef subDirName) {
    Bundle* b = cf::bundle(bundle);
    if (!b) return nullptr;
    std::string type = cf::utf8(resourceType);
    if (!type.empty() && type[0] == '.') type.erase(0, 1);
    std::string sub = cf::utf8(subDirName);
    CFMutableArrayRef out = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // A bad subfolder name gives an empty array, as does a folder that can't be opened; null is
    // returned only without a bundle.
    if (!sub.empty() && !cf::isPlainRelative(sub)) return out;
    std::string dir = b->resourcesPath() + (sub.empty() ? "" : "/" + sub);
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            // Needs at least one character, a dot and then the type. For "png", "a.png" passes,
            // ".png" is too short, and "xapng" fails because a letter stands where the dot should
            // be. An empty type accepts every name.
            if (!type.empty() && (n.size() <= type.size() + 1 || n.compare(n.size() - type.size(), type.size(), type) != 0 ||
                                  n[n.size() - type.size() - 1] != '.'))
                continue;
            names.push_back(n);
        }
        closedir(d);
    }
    // readdir gives no fixed order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string p = dir + "/" + n;
        CFURLRef u = cf::createFileURL(p, cf::isDirectory(p));
        CFArrayAppendValue(out, u);
        // The array took its own reference, so the one from createFileURL is dropped.
        CFRelease(u);
    }
    return out;
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
    Bundle* b = cf::bundle(bundle);
    // Borrowed from the bundle: the caller must not release it, and must retain it to keep it
    // longer than the bundle.
    return b ? b->info() : nullptr;
}

CFDictionaryRef CFBundleGetLocalInfoDictionary(CFBundleRef bundle) { return CFBundleGetInfoDictionary(bundle); }

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
    Bundle* b = cf::bundle(bundle);
    return b ? CFDictionaryGetValue(b->info(), key) : nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
    Bundle* b = cf::bundle(bundle);
    return b ? b->stringValue(kCFBundleIdentifierKey) : nullptr;
}

UInt32 CFBundleGetVersionNumber(CFBundleRef bundle) {
    // "major.minor.bug": major in BCD in the top byte, minor and bug in the next two nibbles,
    // then the release stage (0x80, final).
    Bundle* b = cf::bundle(bundle);
    if (!b) return 0;
    std::string v = cf::utf8(b->stringValue(kCFBundleVersionKey));
    if (v.empty()) return 0;
    unsigned major = 0, minor = 0, bug = 0;
    // One number is enough; parts that are missing stay 0, so "2.5" reads as 2.5.0.
    if (std::sscanf(v.c_str(), "%u.%u.%u", &major, &minor, &bug) < 1) return 0;
    // The limits keep each part within its own digits, so a large number can't spill into its
    // neighbour: "1.12.3" is treated as 1.9.3.
    major = std::min(major, 99u);
    minor = std::min(minor, 9u);
    bug = std::min(bug, 9u);
    // "10.4.2" becomes 0x10000000 | 0x00400000 | 0x00020000 | 0x8000, which is 0x10428000.
    return ((major / 10) << 28) | ((major % 10) << 24) | (minor << 20) | (bug << 16) | 0x8000u;
}

CFStringRef CFBundleGetDevelopmentRegion(CFBundleRef bundle) {
    Bundle* b = cf::bundle(bundle);
    if (!b) return nullptr;
    CFStringRef dev = b->stringValue(kCFBundleDevelopmentRegionKey);
    // Neither result is retained for the caller.
    return dev ? dev : CFSTR("English");
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
    Bundle* b = cf::bundle(bundle);
    return b && b->load();
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
    Bundle* b = cf::bundle(bundle);
    return b && b->loaded();
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
    Bundle* b = cf::bundle(bundle);
    if (b) b->unload();
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
    Bundle* b = cf::bundle(bundle);
    if (!b || !cf::asString(functionName)) return nullptr;
    // Loads the executable if needed, so a lookup alone can bring the library into the process.
    return b->symbol(cf::utf8(functionName));
}

void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName) {
    // dlsym finds functions and data by name alike, so one lookup serves both.
    return CFBundleGetFunctionPointerForName(bundle, symbolName);
}

CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef tableName) {
    Bundle* b = cf::bundle(bundle);
    if (!cf::asString(key)) return nullptr;
    // A null bundle isn't an error: the lookup is skipped and the fallbacks below apply.
    if (b) {
        std::string table = cf::utf8(tableName);
        if (table.empty()) table = "Localizable";
        // The table name becomes part of a file name, so it must be a single plain component.
        // Otherwise no file is read and the fallbacks apply.
        if (cf::isPlainRelative(table) && table.find('/') == std::string::npos) {
            const auto& strings = b->strings(table, cf::languages(b));
            auto it = strings.find(cf::utf8(key));
            if (it != strings.end()) return cf::String::createFromUTF8(it->second, false);
        }
    }
    // Without a translation the caller's default is used, and an empty default counts as none, so
    // the key itself comes back. Each path returns a string the caller must release.
    if (cf::asString(value) && CFStringGetLength(value) > 0) return CFStringCreateCopy(nullptr, value);
    return CFStringCreateCopy(nullptr, key);
}

CFBundleRefNum CFBundleOpenBundleResourceMap(CFBundleRef) { return 1; }

void CFBundleCloseBundleResourceMap(CFBundleRef, CFBundleRefNum) {}

}  // extern "C"
