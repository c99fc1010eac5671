// CFURL: URL text with RFC 3986 resolution against a base, and file URLs for POSIX paths.
#include "platform/os/cf/CFURLObject.h"
#include "platform/os/cf/CFStringObject.h"
#include "platform/os/cf/TextEncoding.h"

#include <CoreFoundation/CFURL.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

namespace cf {

namespace {

// Builds URL objects from text, bytes or file paths, and derives new ones by editing their path.
// Each object keeps the text it was given and an absolute form worked out at creation, and queries
// about scheme, path and kind read the absolute form. General URLs pass through validURLText and
// then make, which resolves relative text against a base; paths pass through normalisePath and
// createFileURL. Edits build a new URL and leave the old one as it was. File paths are
// percent-decoded when read and encoded again when a URL is made from them.
bool isSchemeChar(char c, bool first) {
    if (isalpha(static_cast<unsigned char>(c))) return true;
    return !first && (isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

// The scheme of URL text ("file", "https"), or empty when the text is relative.
std::string schemeOf(const std::string& s) {
    // Text before the first colon counts only if it consists of scheme characters: "a/b:c" has a
    // slash there, so it is relative.
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i)
        if (!isSchemeChar(s[i], i == 0)) return {};
    return s.substr(0, colon);
}

// Characters a URL may carry literally; everything else must be percent-encoded.
bool isURLChar(unsigned char c) {
    // This also keeps NUL away from strchr, which would match it against the terminator. '%'
    // passes here, and validURLText checks the digits after it.
    if (c <= 0x20 || c >= 0x7F) return false;
    return !std::strchr("\"<>\\^`{|}", c);
}

bool isHex(char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; }
// The argument must be a hex digit; percentDecode checks with isHex first.
int hexValue(char c) { return isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10); }

// Rejects empty text, raw spaces, non-ASCII bytes and incomplete escapes. "%41" passes, while "%4"
// and "%zz" do not.
bool validURLText(const std::string& s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!isURLChar(c)) return false;
        if (c == '%' && (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))) return false;
    }
    return true;
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". A malformed escape stays as it
// is. Split a URL before decoding it, because a decoded "%3F" would look like the start of a
// query.
std::string percentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Encodes bytes, so a multi-byte UTF-8 character becomes several escapes: "é" gives "%C3%A9".
// Slashes are kept as separators. '?', '#' and '%' are escaped, as they would otherwise start a
// query, a fragment or an escape.
std::string percentEncodePath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool keep = isalnum(c) || std::strchr("-._~/!$&'()*+,;=:@", c);
        // strchr also matches the terminator, so NUL has to be ruled out separately.
        if (keep && c != 0) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

struct Parts {
    std::string scheme, authority, path, query, fragment;
    // The flags tell a part that is present but empty from one that is absent: "a?" has an empty
    // query and "a" has none. join needs this to restore the text.
    bool hasAuthority = false, hasQuery = false, hasFragment = false;
};

Parts split(const std::string& s) {
    Parts p;
    std::string rest = s;
    p.scheme = schemeOf(rest);
    if (!p.scheme.empty()) rest = rest.substr(p.scheme.size() + 1);
    // The fragment goes first because it may contain '?', and both go before the authority so that
    // slashes inside them are not taken for path separators.
    size_t hash = rest.find('#');
    if (hash != std::string::npos) {
        p.hasFragment = true;
        p.fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    size_t q = rest.find('?');
    if (q != std::string::npos) {
        p.hasQuery = true;
        p.query = rest.substr(q + 1);
        rest.resize(q);
    }
    if (rest.compare(0, 2, "//") == 0) {
        p.hasAuthority = true;
        size_t slash = rest.find('/', 2);
        p.authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    p.path = rest;
    return p;
}

// Puts back the delimiters that split removed.
std::string join(const Parts& p) {
    std::string s;
    if (!p.scheme.empty()) s += p.scheme + ":";
    if (p.hasAuthority) s += "//" + p.authority;
    s += p.path;
    if (p.hasQuery) s += "?" + p.query;
    if (p.hasFragment) s += "#" + p.fragment;
    return s;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(const std::string& path) {
    std::vector<std::string> out;
    bool absolute = !path.empty() && path[0] == '/';
    size_t i = absolute ? 1 : 0;
    bool trailingSlash = false;
    // The bound is inclusive so that a path ending in a slash yields a last empty segment, which
    // keeps the slash: "/a/" gives "a" and "", joined again as "/a/".
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        std::string seg = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        bool last = slash == std::string::npos;
        if (seg == ".") {
            trailingSlash = last;
        } else if (seg == "..") {
            // A ".." with nothing left to remove is dropped, so an absolute path cannot climb
            // above its root.
            if (!out.empty()) out.pop_back();
            trailingSlash = last;
        } else {
            out.push_back(seg);
            trailingSlash = false;
        }
        if (last) break;
        i = slash + 1;
    }
    std::string s = absolute ? "/" : "";
    for (size_t k = 0; k < out.size(); ++k) {
        if (k) s += "/";
        s += out[k];
    }
    // A final "." or ".." names a directory, so the result ends in a slash: "/a/b/.." becomes
    // "/a/".
    if (trailingSlash && !s.empty() && s.back() != '/') s += "/";
    return s;
}

std::string resolve(const std::string& relative, const std::string& base) {
    Parts r = split(relative), b = split(base), t;
    // A reference with its own scheme ignores the base, which is why make can pass an empty one.
    // Its dot segments are still removed.
    if (!r.scheme.empty()) {
        t = r;
        t.path = removeDotSegments(r.path);
        return join(t);
    }
    t.scheme = b.scheme;
    if (r.hasAuthority) {
        t.hasAuthority = true;
        t.authority = r.authority;
        t.path = removeDotSegments(r.path);
        t.hasQuery = r.hasQuery;
        t.query = r.query;
    } else {
        t.hasAuthority = b.hasAuthority;
        t.authority = b.authority;
        if (r.path.empty()) {
            t.path = b.path;
            // With an empty path the base's path stays, and its query too unless the reference has
            // one.
            t.hasQuery = r.hasQuery || b.hasQuery;
            t.query = r.hasQuery ? r.query : b.query;
        } else {
            if (r.path[0] == '/') {
                t.path = removeDotSegments(r.path);
            } else {
                std::string merged;
                // An authority without a path needs a slash added, or the new path would run into
                // the host name.
                if (b.hasAuthority && b.path.empty()) {
                    merged = "/" + r.path;
                } else {
                    size_t slash = b.path.rfind('/');
                    // Keep the base path up to its last slash and put the reference in place of
                    // what follows: "/a/b" with "c" gives "/a/c".
                    merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
                }
                t.path = removeDotSegments(merged);
            }
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        }
    }
    // The fragment comes from the reference even when everything else comes from the base.
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    return join(t);
}

std::string lowerScheme(const std::string& s) {
    std::string scheme = schemeOf(s);
    std::string out = s;
    for (size_t i = 0; i < scheme.size(); ++i) out[i] = static_cast<char>(tolower(static_cast<unsigned char>(out[i])));
    return out;
}

// Creates the URL and its absolute form. A base given along with absolute text is dropped and not
// kept in the object. The text stays as written apart from the scheme's case, and dot segments are
// removed in the absolute form alone.
CFURLRef make(const std::string& text, CFURLRef baseURL) {
    const URL* base = as<URL>(baseURL);
    std::string t = lowerScheme(text);
    bool relative = schemeOf(t).empty();
    if (relative && !base) return nullptr;  // a URL needs a scheme or a base to resolve against
    std::string absolute = relative ? resolve(t, base->absolute()) : resolve(t, std::string());
    return static_cast<CFURLRef>(ref(new URL(t, absolute, relative ? baseURL : nullptr)));
}

const URL* url(CFURLRef u) { return as<URL>(u); }

// Last path component of a POSIX-like path ("/a/b/" gives "b").
std::string lastComponent(const std::string& path) {
    // A path made up of slashes shrinks to "/", which is then its own last component.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/") return p;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

// The base is retained here and released in the destructor. string_ is built from the member
// text_, because the parameter has been moved from; this relies on text_ being declared before
// string_.
URL::URL(std::string text, std::string absolute, CFURLRef base)
    : Object(kTypeID), text_(std::move(text)), absolute_(std::move(absolute)),
      base_(static_cast<CFURLRef>(base ? CFRetain(base) : nullptr)), string_(String::createFromUTF8(text_, false)) {}

URL::~URL() {
    CFRelease(string_);
    if (base_) CFRelease(base_);
}

// Reads the absolute form, so a relative URL with a file base counts as a file URL.
bool URL::isFile() const { return schemeOf(absolute_) == "file"; }

// Gives the decoded path without its trailing slash, and "/" when the path is empty. The authority
// is ignored. Callers that need to know about the slash must ask hasDirectoryPath as well.
std::string URL::path() const {
    if (!isFile()) return {};
    Parts p = split(absolute_);
    std::string path = percentDecode(p.path);
    if (path.empty()) path = "/";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Goes by the final slash in the URL alone and does not look at the file system.
bool URL::hasDirectoryPath() const {
    Parts p = split(absolute_);
    return !p.path.empty() && p.path.back() == '/';
}

bool URL::equals(const Object& other) const {
    const URL& o = static_cast<const URL&>(other);
    return o.text_ == text_ && CFEqual(o.base_, base_);
}

// Hashes the absolute form, so a relative URL and its resolved copy share a hash although equals
// tells them apart by their text.
CFHashCode URL::hash() const { return static_cast<CFHashCode>(std::hash<std::string>()(absolute_)); }

// Makes a path absolute and removes empty, "." and ".." segments by text alone, without following
// symbolic links. "/a/./b//../c" becomes "/a/c". The result has no trailing slash unless it is
// "/".
std::string normalisePath(const std::string& path) {
    std::string p = path;
    if (p.empty() || p[0] != '/') {
        char cwd[PATH_MAX];
        // A relative path starts from the working directory at the time of the call, or from the
        // root if that cannot be read.
        std::string base = getcwd(cwd, sizeof cwd) ? cwd : "/";
        p = base + "/" + p;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < p.size()) {
        size_t slash = p.find('/', i);
        std::string seg = p.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        if (slash == std::string::npos) break;
        i = slash + 1;
    }
    std::string out;
    for (const std::string& s : parts) out += "/" + s;
    return out.empty() ? "/" : out;
}

CFURLRef createFileURL(const std::string& path, bool isDirectory) {
    std::string p = normalisePath(path);
    // normalisePath removed the slash that marks a directory, so it is put back here, except for
    // "/", which already has it.
    if (isDirectory && p.back() != '/') p += "/";
    std::string text = "file://" + percentEncodePath(p);
    // The text is already absolute and normalised, so it serves as both forms and needs no base.
    return static_cast<CFURLRef>(ref(new URL(text, text, nullptr)));
}

std::string filePath(CFURLRef u) {
    const URL* x = url(u);
    return x ? x->path() : std::string();
}

}  // namespace cf

using cf::URL;

extern "C" {

CFTypeID CFURLGetTypeID(void) { return cf::kTypeURL; }

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen, Boolean isDirectory) {
    if (!buffer || bufLen <= 0) return nullptr;
    std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
    size_t nul = path.find('\0');
    // Stop at the first NUL, since the length passed in may include a terminator.
    if (nul != std::string::npos) path.resize(nul);
    if (path.empty()) return nullptr;
    return cf::createFileURL(path, isDirectory);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle, Boolean isDirectory) {
    std::string path = cf::utf8(filePath);
    if (path.empty()) return nullptr;
    if (pathStyle == kCFURLHFSPathStyle) {
        // "Volume:Folder:File" -> "/Folder/File" on the one volume.
        size_t colon = path.find(':');
        // A path without a colon has just a volume name and becomes "/".
        std::string rest = colon == std::string::npos ? std::string() : path.substr(colon + 1);
        for (char& c : rest)
            if (c == ':') c = '/';
        path = "/" + rest;
    } else if (pathStyle == kCFURLWindowsPathStyle) {
        for (char& c : path)
            if (c == '\\') c = '/';
    }
    return cf::createFileURL(path, isDirectory);
}

CFURLRef CFURLCreateWithBytes(CFAllocatorRef, const UInt8* URLBytes, CFIndex length, CFStringEncoding encoding,
                              CFURLRef baseURL) {
    if (!URLBytes || length <= 0) return nullptr;
    std::u16string text;
    if (!cf::decode(URLBytes, static_cast<size_t>(length), encoding, false, text)) return nullptr;
    std::string s = cf::toUTF8(text);
    // Checked after conversion to UTF-8, so characters outside ASCII must already be
    // percent-encoded or the result is null.
    if (!cf::validURLText(s)) return nullptr;
    return cf::make(s, baseURL);
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
    if (!cf::asString(URLString)) return nullptr;
    std::string s = cf::utf8(URLString);
    if (!cf::validURLText(s)) return nullptr;
    return cf::make(s, baseURL);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
    const URL* u = cf::url(url);
    if (!u) return nullptr;
    if (u->isFile()) {
        std::string p = u->path();
        if (p == "/") return cf::createFileURL("/", true);
        size_t slash = p.rfind('/');
        return cf::createFileURL(slash == 0 ? "/" : p.substr(0, slash), true);
    }
    cf::Parts parts = cf::split(u->absolute());
    std::string p = parts.path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    parts.path = slash == std::string::npos ? std::string("/") : p.substr(0, slash + 1);
    // The query and fragment belonged to the old path, so they are not carried over.
    parts.hasQuery = parts.hasFragment = false;
    std::string text = cf::join(parts);
    return static_cast<CFURLRef>(cf::ref(new URL(text, text, nullptr)));
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent, Boolean isDirectory) {
    const URL* u = cf::url(url);
    if (!u || !cf::asString(pathComponent)) return nullptr;
    std::string comp = cf::utf8(pathComponent);
    if (u->isFile()) {
        std::string p = u->path();
        // The root is replaced with empty text so that the result does not begin with two slashes.
        // createFileURL then normalises and encodes the whole path.
        return cf::createFileURL((p == "/" ? std::string() : p) + "/" + comp, isDirectory);
    }
    cf::Parts parts = cf::split(u->absolute());
    if (parts.path.empty() || parts.path.back() != '/') parts.path += "/";
    // Slashes in the component survive encoding, so "b/c" adds two levels, while a '?' becomes
    // "%3F" and stays part of the path.
    parts.path += cf::percentEncodePath(comp) + (isDirectory ? "/" : "");
    parts.hasQuery = parts.hasFragment = false;
    std::string text = cf::join(parts);
    return static_cast<CFURLRef>(cf::ref(new URL(text, text, nullptr)));
}

CFURLRef CFURLCreateCopyDeletingPathExtension(CFAllocatorRef, CFURLRef url) {
    const URL* u = cf::url(url);
    if (!u || !u->isFile()) return u ? static_cast<CFURLRef>(CFRetain(url)) : nullptr;
    std::string p = u->path();
    std::string last = cf::lastComponent(p);
    size_t dot = last.rfind('.');
    // A dot in first place marks a hidden name such as ".profile", not an extension, so the name
    // is kept.
    if (dot == std::string::npos || dot == 0) return cf::createFileURL(p, u->hasDirectoryPath());
    // path() has no trailing slash, so the last component is the tail of p and the cut can be
    // counted from its end. For "/a/b.tar.gz" the last component has 8 characters with the dot at
    // 5, so 3 are removed, giving "/a/b.tar".
    return cf::createFileURL(p.substr(0, p.size() - (last.size() - dot)), u->hasDirectoryPath());
}

CFURLRef CFURLCreateCopyAppendingPathExtension(CFAllocatorRef, CFURLRef url, CFStringRef extension) {
    const URL* u = cf::url(url);
    if (!u || !u->isFile() || !cf::asString(extension)) return nullptr;
    // The extension joins the name because path() dropped the slash, and the directory flag puts
    // it back: "/a/Foo/" with "app" gives "/a/Foo.app/".
    return cf::createFileURL(u->path() + "." + cf::utf8(extension), u->hasDirectoryPath());
}

CFStringRef CFURLGetString(CFURLRef anURL) {
    const URL* u = cf::url(anURL);
    // No reference is added here, so the caller must not release the result.
    return u ? u->string() : nullptr;
}

CFURLRef CFURLGetBaseURL(CFURLRef anURL) {
    const URL* u = cf::url(anURL);
    return u ? u->base() : nullptr;
}

// A URL without a base is returned as itself with one more reference. Otherwise the new URL holds
// the resolved text and no longer depends on the base. The caller releases the result in both
// cases.
CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) {
    const URL* u = cf::url(relativeURL);
    if (!u) return nullptr;
    if (!u->base()) return static_cast<CFURLRef>(CFRetain(relativeURL));
    return static_cast<CFURLRef>(cf::ref(new URL(u->absolute(), u->absolute(), nullptr)));
}

CFStringRef CFURLCopyScheme(CFURLRef anURL) {
    const URL* u = cf::url(anURL);
    if (!u) return nullptr;
    // Read from the absolute form, so a relative URL reports the scheme of its base.
    std::string s = cf::schemeOf(u->absolute());
    return s.empty() ? nullptr : cf::String::createFromUTF8(s, false);
}

CFStringRef CFURLCopyPath(CFURLRef anURL) {
    const URL* u = cf::url(anURL);
    // The path keeps its percent escapes here, unlike the one from CFURLCopyFileSystemPath.
    return u ? cf::String::createFromUTF8(cf::split(u->absolute()).path, false) : nullptr;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
    const URL* u = cf::url(anURL);
    if (!u || !u->isFile()) return nullptr;
    std::string p = u->path();
    if (pathStyle == kCFURLHFSPathStyle) {
        for (char& c : p)
            if (c == '/') c = ':';
        // The leading slash has become the colon after the volume name: "/a/b" turns into ":a:b"
        // and then "Macintosh HD:a:b".
        p = "Macintosh HD" + p;
    }
    return cf::String::createFromUTF8(p, false);
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
    const URL* u = cf::url(url);
    if (!u) return nullptr;
    // path() has already decoded a file URL's path, and decoding it again would damage names that
    // contain a literal '%'.
    std::string p = u->isFile() ? u->path() : cf::percentDecode(cf::split(u->absolute()).path);
    return cf::String::createFromUTF8(cf::lastComponent(p), false);
}

CFStringRef CFURLCopyPathExtension(CFURLRef url) {
    const URL* u = cf::url(url);
    if (!u) return nullptr;
    std::string p = u->isFile() ? u->path() : cf::percentDecode(cf::split(u->absolute()).path);
    std::string last = cf::lastComponent(p);
    size_t dot = last.rfind('.');
    // No dot, a leading dot and a trailing dot all mean no extension, reported as null and not as
    // an empty string. "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return nullptr;
    return cf::String::createFromUTF8(last.substr(dot + 1), false);
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL) {
    const URL* u = cf::url(anURL);
    return u && u->hasDirectoryPath();
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
    if (!buffer || maxBufLen <= 0) return false;
    // Leaves an empty C string in the buffer if a check below fails.
    buffer[0] = 0;
    const URL* u = cf::url(url);
    if (!u || !u->isFile()) return false;
    std::string p = u->path();
    // An escape "%00" decodes to a NUL, which would make the C path end early and name another
    // file, so such a path is refused. The buffer must also have room for the terminator: "/a"
    // needs 3 bytes.
    if (p.find('\0') != std::string::npos || static_cast<size_t>(maxBufLen) <= p.size()) return false;
    std::memcpy(buffer, p.c_str(), p.size() + 1);
    return true;
}

}  // extern "C"
