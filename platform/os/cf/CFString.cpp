// CFString: creation, access, comparison and editing.
#include "platform/os/cf/CFStringObject.h"
#include "platform/os/cf/TextEncoding.h"

#include <CoreFoundation/CFString.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace cf {

namespace {

// Turns C strings, raw bytes, UTF-16 units and printf-style formats into reference-counted String
// objects, and reads, compares, searches and edits them through the C API. Text is held as UTF-16,
// so lengths, indexes and ranges count 16-bit units. Input goes through decode on the way in, and
// through encode or a cached UTF-8 copy on the way out. Editing calls fetch their target through
// mutableString, which yields null for an immutable string, and then do nothing. The table of
// constant strings, guarded by its mutex, is the one state shared between calls.
constexpr size_t kFormatLimit = 64 * 1024;

// Finds a high surrogate with no low one after it, or a low one with no high one before it. The
// String constructor keeps no UTF-8 copy of such text, because valid UTF-8 cannot express it.
bool hasLoneSurrogate(const std::u16string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] >= 0xE000) return true;
            // Step over the low half just checked; the next pass would otherwise report it as
            // lone.
            ++i;
        } else if (c >= 0xDC00 && c < 0xE000) {
            return true;
        }
    }
    return false;
}

// Folds ASCII and Latin-1 capitals to lower case by adding 32, one unit at a time. Letters beyond
// U+00DE come back unchanged, so a case-insensitive comparison still tells them apart.
char16_t foldCase(char16_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char16_t>(c + 32);
    // U+00D7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

// Orders text with runs of digits taken as whole numbers. The runs are compared as text and not
// converted, so their length cannot overflow an integer. Leading zeros carry no weight: "a007" and
// "a7" compare equal.
int compareNumerically(const std::u16string& a, const std::u16string& b, bool fold) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t si = i, sj = j;
            while (si < a.size() && a[si] == '0') ++si;
            while (sj < b.size() && b[sj] == '0') ++sj;
            size_t ei = si, ej = sj;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // With the zeros gone, the longer run is the larger number: in "file10" against
            // "file9" the run lengths are 2 and 1, so the result is 1. Runs of equal length are
            // decided by their first differing digit.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            for (size_t k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        char16_t x = fold ? foldCase(a[i]) : a[i];
        char16_t y = fold ? foldCase(b[j]) : b[j];
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One side ran out with everything before it equal, so the side with text left sorts later.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// Returns -1, 0 or 1 by UTF-16 unit value, not by locale or code point. A shorter string that is a
// prefix of the other sorts first. Flags other than the two tested here have no effect.
int compareText(const std::u16string& a, const std::u16string& b, CFStringCompareFlags flags) {
    bool fold = flags & kCFCompareCaseInsensitive;
    if (flags & kCFCompareNumerically) return compareNumerically(a, b, fold);
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = fold ? foldCase(a[i]) : a[i];
        char16_t y = fold ? foldCase(b[i]) : b[i];
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Tests for a match at one position without copying a substring. The length check comes first so
// that the loop cannot read past the end of s; an empty `what` matches at a position up to and
// including s.size().
bool sameAt(const std::u16string& s, size_t pos, const std::u16string& what, bool fold) {
    if (pos + what.size() > s.size()) return false;
    for (size_t k = 0; k < what.size(); ++k) {
        char16_t x = fold ? foldCase(s[pos + k]) : s[pos + k];
        char16_t y = fold ? foldCase(what[k]) : what[k];
        if (x != y) return false;
    }
    return true;
}

// Clips a CFRange to [0, size); false when it does not lie inside.
bool validRange(CFRange r, size_t size) {
    // The signs are checked before the casts, since a negative value would become a huge size_t.
    // The length is compared with the space left after location instead of being added to it,
    // which could overflow. An empty range at the very end passes.
    return r.location >= 0 && r.length >= 0 && static_cast<size_t>(r.location) <= size &&
           static_cast<size_t>(r.length) <= size - static_cast<size_t>(r.location);
}

// Formats one printf conversion into at most `room` bytes.
template <class T>
std::string formatOne(const std::string& spec, T value, size_t room) {
    // The first call only measures. An error or an empty result gives an empty string.
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0) return {};
    // One extra byte holds the NUL that snprintf writes, and pop_back removes it again. With room
    // 3, the value 12345 under "%d" gets a 4-byte buffer and comes out as "123".
    std::string out(std::min(static_cast<size_t>(n), room) + 1, '\0');
    std::snprintf(&out[0], out.size(), spec.c_str(), value);
    out.pop_back();
    return out;
}

// Gate for the editing functions: an immutable string yields null here, which protects both its
// cached UTF-8 and its shared copies from change.
String* mutableString(CFMutableStringRef s) {
    String* str = asMutable<String>(s);
    return (str && str->isMutable()) ? str : nullptr;
}

}  // namespace

String::String(std::u16string text, bool isMutable) : Object(kTypeID), text_(std::move(text)), mutable_(isMutable) {
    // The UTF-8 copy is made just once, here, and setText and editText do not refresh it. Mutable
    // strings must therefore go without one, or it would go stale at the first edit. The members
    // are read because the parameter has been moved from.
    if (!mutable_ && !hasLoneSurrogate(text_)) {
        utf8_ = toUTF8(text_);
        hasUTF8_ = true;
        ascii_ = std::all_of(text_.begin(), text_.end(), [](char16_t c) { return c < 0x80; });
    }
}

// The cast is unchecked, so the caller must already know that the other object is a String.
// Mutability plays no part in equality.
bool String::equals(const Object& other) const { return static_cast<const String&>(other).text_ == text_; }

// Mixes in the UTF-16 units in order, the same data that equals compares, so equal strings hash
// alike whether mutable or not. Editing a mutable string changes its hash, which matters if it is
// a key in a hashed collection.
CFHashCode String::hash() const {
    uint64_t h = 1469598103934665603ull;
    for (char16_t c : text_) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return static_cast<CFHashCode>(h);
}

std::string String::describe() const { return toUTF8(text_); }

CFStringRef String::create(std::u16string text, bool isMutable) {
    return static_cast<CFStringRef>(ref(new String(std::move(text), isMutable)));
}

CFStringRef String::createFromUTF8(const std::string& text, bool isMutable) {
    std::u16string u;
    if (!fromUTF8(text.data(), text.size(), u)) {
        // Drop whatever the failed attempt left behind before reading the same bytes again as
        // Latin-1.
        u.clear();
        decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), kCFStringEncodingISOLatin1, false, u);
    }
    return create(std::move(u), isMutable);
}

std::string utf8(CFStringRef s) {
    const String* str = asString(s);
    if (!str) return {};
    // Copying the std::string keeps text after an embedded U+0000, which a C string would cut off.
    // Mutable strings and those with lone surrogates have no cached copy and are converted on each
    // call.
    if (const std::string* whole = str->utf8Text()) return *whole;
    return toUTF8(str->text());
}

std::u16string utf16(CFStringRef s) {
    const String* str = asString(s);
    return str ? str->text() : std::u16string();
}

// Walks the format once, copying plain text and rebuilding each conversion as a small spec for
// snprintf. The argument type read from the list must match the rebuilt spec, because a mismatch
// would also misplace the arguments after it. Output stops at `limit` bytes.
std::string formatString(const std::string& format, va_list args, size_t limit) {
    std::string out;
    auto append = [&out, limit](const char* p, size_t n) {
        if (out.size() < limit) out.append(p, std::min(n, limit - out.size()));
    };
    va_list ap;
    // Work on a copy, so the caller's list is not advanced and still needs its own va_end.
    va_copy(ap, args);
    size_t i = 0;
    while (i < format.size() && out.size() < limit) {
        char c = format[i];
        if (c != '%') {
            append(&c, 1);
            ++i;
            continue;
        }
        // One conversion: %[flags][width][.precision][length]conversion
        size_t start = i++;
        std::string spec = "%";
        while (i < format.size() && std::strchr("-+ #0'", format[i])) spec += format[i++];
        // Reads a width or precision, either written out or taken from an argument for '*'. It
        // serves both places, so the arguments are consumed in the order printf expects.
        auto takeNumber = [&]() {
            if (i < format.size() && format[i] == '*') {
                ++i;
                int v = va_arg(ap, int);
                // Bound the padding an argument can ask for. A negative width keeps its sign and
                // turns into the left-justify flag: -5 gives "%-5d".
                v = std::max(-4096, std::min(4096, v));
                spec += std::to_string(v);
                return;
            }
            size_t digits = 0;
            while (i < format.size() && isdigit(static_cast<unsigned char>(format[i]))) {
                // Keep the first four digits and skip the rest, so a written number is at most
                // 9999: "%123456d" is treated as "%1234d".
                if (digits++ < 4) spec += format[i];
                ++i;
            }
        };
        takeNumber();
        if (i < format.size() && format[i] == '.') {
            spec += format[i++];
            takeNumber();
        }
        std::string length;
        while (i < format.size() && std::strchr("hlLqjzt", format[i])) length += format[i++];
        if (i >= format.size()) {
            // The format ended inside a conversion, so its text is copied as it stands and no
            // value is read for it.
            append(format.data() + start, format.size() - start);
            break;
        }
        char conv = format[i++];
        // The loop condition guarantees at least one free byte here.
        const size_t room = limit - out.size();
        std::string piece;
        switch (conv) {
            case '%': append("%", 1); continue;
            case '@': {
                // The object's description is inserted whole; flags, width and precision do not
                // apply to it.
                std::string d = describe(va_arg(ap, CFTypeRef));
                append(d.data(), d.size());
                continue;
            }
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'o':
            case 'c': {
                std::string s = spec;
                // The length prefix is normalised to the type that is read: "ll", "q" and "j" all
                // become "ll" with a long long, and the next branch turns "l", "z" and "t" into
                // "l" with a long.
                if (length == "ll" || length == "q" || length == "j") {
                    s += "ll";
                    s += conv;
                    piece = formatOne(s, va_arg(ap, long long), room);
                } else if (length == "l" || length == "z" || length == "t") {
                    s += "l";
                    s += conv;
                    piece = formatOne(s, va_arg(ap, long), room);
                } else {
                    // char and short arguments are promoted to int when passed through "...", so
                    // int is what must be read; the prefix then narrows the value while printing.
                    s += length == "hh" ? "hh" : length == "h" ? "h" : "";
                    s += conv;
                    piece = formatOne(s, va_arg(ap, int), room);
                }
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                std::string s = spec;
                // Only "L" changes the argument type. An "l" can be dropped, since "%lf" and "%f"
                // both take a double.
                if (length == "L") {
                    s += "L";
                    s += conv;
                    piece = formatOne(s, va_arg(ap, long double), room);
                } else {
                    s += conv;
                    piece = formatOne(s, va_arg(ap, double), room);
                }
                break;
            }
            case 's': {
                const char* str = va_arg(ap, const char*);
                if (!str) str = "(null)";
                // The precision stays in the spec, so "%.3s" reads at most three bytes and its
                // argument need not be NUL-terminated.
                piece = formatOne(spec + "s", str, room);
                break;
            }
            case 'p': piece = formatOne(std::string("%p"), va_arg(ap, void*), room); break;
            // The argument is still consumed, so that later conversions read the right ones.
            case 'n': (void)va_arg(ap, void*); continue;  // never writes through a pointer
            // An unknown conversion is copied through as written and takes no argument.
            default: append(format.data() + start, i - start); continue;
        }
        append(piece.data(), piece.size());
    }
    va_end(ap);
    return out;
}

}  // namespace cf

using cf::String;

extern "C" {

// Returns one shared object per distinct byte sequence, so repeated calls with the same text give
// the same string.
CFStringRef CFStringMakeConstantString(const char* cStr) {
    // Both statics are allocated and not freed, so they stay usable by code that runs during
    // process exit.
    static std::mutex* lock = new std::mutex;
    static auto* table = new std::unordered_map<std::string, const String*>;
    if (!cStr) return nullptr;
    // Held across lookup, creation and insertion; otherwise two threads could each create an
    // object for the same text.
    std::lock_guard<std::mutex> guard(*lock);
    auto it = table->find(cStr);
    if (it != table->end()) return static_cast<CFStringRef>(cf::ref(it->second));
    String* s = const_cast<String*>(cf::asString(String::createFromUTF8(cStr, false)));
    // The table keeps this pointer for the life of the process, so releases by callers must not
    // destroy the object.
    s->makeImmortal();
    table->emplace(cStr, s);
    return static_cast<CFStringRef>(cf::ref(s));
}

CFTypeID CFStringGetTypeID(void) { return cf::kTypeString; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
    if (!cStr) return nullptr;
    std::u16string text;
    // A failed decode gives null; unlike createFromUTF8, there is no fallback to Latin-1.
    if (!cf::decode(reinterpret_cast<const unsigned char*>(cStr), std::strlen(cStr), encoding, false, text))
        return nullptr;
    return String::create(std::move(text), false);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation) {
    // A null pointer is accepted when the count is zero, and the sign is checked before the cast
    // to size_t.
    if (numBytes < 0 || (numBytes > 0 && !bytes)) return nullptr;
    std::u16string text;
    if (!cf::decode(bytes, static_cast<size_t>(numBytes), encoding, isExternalRepresentation, text)) return nullptr;
    return String::create(std::move(text), false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    if (numChars < 0 || (numChars > 0 && !chars)) return nullptr;
    // Iterators are used because UniChar and char16_t may be distinct types, which rules out the
    // constructor taking a pointer and a count.
    return String::create(std::u16string(chars, chars + numChars), false);
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr, CFStringEncoding encoding) {
    if (!pStr) return nullptr;
    // The first byte holds the length, so the text is at most 255 bytes and needs no NUL.
    return CFStringCreateWithBytes(alloc, pStr + 1, pStr[0], encoding, false);
}

// An immutable string is its own copy: it is retained and the same pointer is returned. A mutable
// one is copied into a new immutable string, which later edits do not reach. Either way the caller
// owns one reference.
CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString) {
    const String* s = cf::asString(theString);
    if (!s) return nullptr;
    if (!s->isMutable()) {
        s->retain();
        return theString;
    }
    return String::create(s->text(), false);
}

// Out-of-range requests give null instead of being clipped. The cut may fall inside a surrogate
// pair, in which case the result has no cached UTF-8 form.
CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef str, CFRange range) {
    const String* s = cf::asString(str);
    if (!s || !cf::validRange(range, s->text().size())) return nullptr;
    return String::create(s->text().substr(range.location, range.length), false);
}

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFTypeRef, CFStringRef format, va_list arguments) {
    if (!cf::asString(format)) return nullptr;
    // The text is capped at kFormatLimit bytes before conversion, and longer output is cut without
    // an error.
    return String::createFromUTF8(cf::formatString(cf::utf8(format), arguments, cf::kFormatLimit), false);
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFTypeRef formatOptions, CFStringRef format, ...) {
    va_list ap;
    va_start(ap, format);
    CFStringRef s = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, ap);
    va_end(ap);
    return s;
}

// The size argument is ignored, so it neither reserves space nor limits growth. The cast only
// changes the handle type, as create returns the immutable one.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) {
    return const_cast<CFMutableStringRef>(String::create(std::u16string(), true));
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString) {
    // utf16 gives empty text for null, so the result is then an empty mutable string and not null.
    return const_cast<CFMutableStringRef>(String::create(cf::utf16(theString), true));
}

CFIndex CFStringGetLength(CFStringRef theString) {
    const String* s = cf::asString(theString);
    return s ? static_cast<CFIndex>(s->text().size()) : 0;
}

// Returns 0 for a bad index, which a caller cannot tell from a real U+0000. Half of a surrogate
// pair is returned as it is.
UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx) {
    const String* s = cf::asString(theString);
    if (!s || idx < 0 || static_cast<size_t>(idx) >= s->text().size()) return 0;
    return s->text()[idx];
}

// The buffer must hold range.length units. No terminator is added, and a bad range leaves the
// buffer untouched.
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
    const String* s = cf::asString(theString);
    if (!s || !buffer || !cf::validRange(range, s->text().size())) return;
    std::copy_n(s->text().begin() + range.location, range.length, buffer);
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    if (!buffer || bufferSize <= 0) return false;
    // Set first, so that the failures below leave an empty C string and not old contents.
    buffer[0] = '\0';
    const String* s = cf::asString(theString);
    if (!s) return false;
    std::string bytes;
    if (!cf::encode(s->text(), encoding, 0, false, bytes)) return false;
    // The size must exceed the byte count to leave room for the NUL: "abc" in UTF-8 needs 4 bytes.
    // Text that does not fit is refused, not truncated.
    if (static_cast<size_t>(bufferSize) <= bytes.size()) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return true;
}

// Returns a pointer into the string's own storage, to be used only while the string is alive. Null
// is an ordinary result, for example for a mutable string, and callers then have to copy with
// CFStringGetCString.
const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding) {
    const String* s = cf::asString(theString);
    if (!s || !s->utf8Ptr()) return nullptr;
    if (encoding == kCFStringEncodingUTF8) return s->utf8Ptr();
    // These encodings share the byte values below 0x80, so the UTF-8 copy serves for them when the
    // text is pure ASCII.
    bool asciiCompatible = encoding == kCFStringEncodingASCII || encoding == kCFStringEncodingMacRoman ||
                           encoding == kCFStringEncodingISOLatin1 || encoding == kCFStringEncodingWindowsLatin1;
    return (asciiCompatible && s->isASCII()) ? s->utf8Ptr() : nullptr;
}

Boolean CFStringGetPascalString(CFStringRef theString, StringPtr buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    if (!buffer || bufferSize <= 0) return false;
    buffer[0] = 0;
    const String* s = cf::asString(theString);
    if (!s) return false;
    std::string bytes;
    if (!cf::encode(s->text(), encoding, 0, false, bytes)) return false;
    // The length must fit in one byte, and the buffer needs one byte more than the text: 10 bytes
    // of text take 11.
    if (bytes.size() > 255 || static_cast<size_t>(bufferSize) < bytes.size() + 1) return false;
    buffer[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(buffer + 1, bytes.data(), bytes.size());
    return true;
}

// Encodes a character at a time, so that a full buffer ends the output between characters and the
// returned unit count agrees with the bytes used. A null buffer measures without writing. For "aé"
// in UTF-8 with 2 bytes of room, "a" fits and "é" would make 3, so the result is 1 unit and 1
// byte.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
    if (usedBufLen) *usedBufLen = 0;
    const String* s = cf::asString(theString);
    if (!s || !cf::validRange(range, s->text().size())) return 0;
    // Converts as many whole characters as fit; returns how many were converted.
    CFIndex converted = 0;
    size_t used = 0;
    bool bom = isExternalRepresentation;
    CFIndex end = range.location + range.length;
    for (CFIndex i = range.location; i < end;) {
        CFIndex step = 1;
        char16_t c = s->text()[i];
        // Pass both halves of a surrogate pair together, since neither can be encoded alone. A
        // high half at the end of the range goes by itself.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < end) step = 2;
        std::string bytes;
        if (!cf::encode(s->text().substr(i, step), encoding, lossByte, bom, bytes)) break;
        if (buffer && used + bytes.size() > static_cast<size_t>(std::max<CFIndex>(0, maxBufLen))) break;
        if (buffer) std::memcpy(buffer + used, bytes.data(), bytes.size());
        used += bytes.size();
        converted += step;
        i += step;
        // Ask for a byte order mark with the first character only.
        bom = false;
    }
    if (usedBufLen) *usedBufLen = static_cast<CFIndex>(used);
    return converted;
}

// Upper bound per UTF-16 unit. In UTF-8 one unit takes at most 3 bytes, and a surrogate pair takes
// 4 for its two units, which is within 6. The bound leaves no space for a terminating NUL or a
// byte order mark.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    if (length < 0) return 0;
    switch (encoding) {
        case kCFStringEncodingUTF8: return length * 3;
        case kCFStringEncodingUTF16:
        case kCFStringEncodingUTF16BE:
        case kCFStringEncodingUTF16LE: return length * 2;
        case kCFStringEncodingUTF32:
        case kCFStringEncodingUTF32BE:
        case kCFStringEncodingUTF32LE: return length * 4;
        default: return length;
    }
}

CFStringEncoding CFStringGetSystemEncoding(void) { return kCFStringEncodingMacRoman; }

// Parses a leading decimal number and ignores what follows: "12abc" gives 12, and text without a
// number gives 0.
SInt32 CFStringGetIntValue(CFStringRef str) {
    std::string text = cf::utf8(str);
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    // Clamp instead of letting the cast wrap: "3000000000" gives 2147483647.
    return static_cast<SInt32>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, v)));
}

// strtod follows the C locale in force, including its decimal point. Text that does not start with
// a number gives 0.
double CFStringGetDoubleValue(CFStringRef str) { return std::strtod(cf::utf8(str).c_str(), nullptr); }

// A null string is compared as empty text, because utf16 returns empty for it.
CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFStringCompareFlags compareOptions) {
    int r = cf::compareText(cf::utf16(theString1), cf::utf16(theString2), compareOptions);
    return r < 0 ? kCFCompareLessThan : r > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix) {
    std::u16string s = cf::utf16(theString), p = cf::utf16(prefix);
    return cf::sameAt(s, 0, p, false);
}

Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix) {
    std::u16string s = cf::utf16(theString), p = cf::utf16(suffix);
    // The size test must come first: with a longer suffix the unsigned subtraction would wrap
    // around.
    return p.size() <= s.size() && cf::sameAt(s, s.size() - p.size(), p, false);
}

// Searches for the text from either end and reports the position in UTF-16 units. An empty search
// text is never found.
CFRange CFStringFind(CFStringRef theString, CFStringRef stringToFind, CFStringCompareFlags compareOptions) {
    std::u16string s = cf::utf16(theString), f = cf::utf16(stringToFind);
    bool fold = compareOptions & kCFCompareCaseInsensitive;
    if (f.empty() || f.size() > s.size()) return CFRangeMake(kCFNotFound, 0);
    size_t last = s.size() - f.size();
    bool anchored = compareOptions & kCFCompareAnchored;
    if (compareOptions & kCFCompareBackwards) {
        for (size_t k = 0; k <= last; ++k) {
            // Counting k upwards avoids an unsigned index dropping below zero. In "abcabc" the
            // last possible start for "abc" is 3, so a backward search finds 3 where a forward one
            // finds 0.
            size_t pos = last - k;
            if (cf::sameAt(s, pos, f, fold)) return CFRangeMake(static_cast<CFIndex>(pos), f.size());
            // An anchored search tries one position: the end of the text when going backwards, the
            // start when going forwards.
            if (anchored) break;
        }
    } else {
        for (size_t pos = 0; pos <= last; ++pos) {
            if (cf::sameAt(s, pos, f, fold)) return CFRangeMake(static_cast<CFIndex>(pos), f.size());
            if (anchored) break;
        }
    }
    return CFRangeMake(kCFNotFound, 0);
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString) {
    String* s = cf::mutableString(theString);
    const String* a = cf::asString(appendedString);
    if (s && a) {
        std::u16string add = a->text();  // the string may be appended to itself
        s->editText() += add;
    }
}

// Text that cannot be decoded leaves the string unchanged.
void CFStringAppendCString(CFMutableStringRef theString, const char* cStr, CFStringEncoding encoding) {
    String* s = cf::mutableString(theString);
    if (!s || !cStr) return;
    std::u16string add;
    if (cf::decode(reinterpret_cast<const unsigned char*>(cStr), std::strlen(cStr), encoding, false, add))
        s->editText() += add;
}

void CFStringAppendCharacters(CFMutableStringRef theString, const UniChar* chars, CFIndex numChars) {
    String* s = cf::mutableString(theString);
    if (s && chars && numChars > 0) s->editText().append(chars, chars + numChars);
}

void CFStringAppendFormat(CFMutableStringRef theString, CFTypeRef, CFStringRef format, ...) {
    String* s = cf::mutableString(theString);
    if (!s || !cf::asString(format)) return;
    va_list ap;
    va_start(ap, format);
    // Formatting finishes before the edit, so the string may itself be an argument for "%@". The
    // byte limit applies to the text added by this call, not to the string's total length.
    std::string text = cf::formatString(cf::utf8(format), ap, cf::kFormatLimit);
    va_end(ap);
    CFStringRef add = String::createFromUTF8(text, false);
    s->editText() += cf::utf16(add);
    CFRelease(add);
}

void CFStringReplaceAll(CFMutableStringRef theString, CFStringRef replacement) {
    String* s = cf::mutableString(theString);
    // utf16 returns a copy, so replacing a string with itself works. A null replacement empties
    // it.
    if (s) s->setText(cf::utf16(replacement));
}

void CFStringDelete(CFMutableStringRef theString, CFRange range) {
    String* s = cf::mutableString(theString);
    // A range that is not wholly inside the text deletes nothing.
    if (s && cf::validRange(range, s->text().size())) s->editText().erase(range.location, range.length);
}

void CFStringInsert(CFMutableStringRef str, CFIndex idx, CFStringRef insertedStr) {
    String* s = cf::mutableString(str);
    // An index equal to the length is accepted and appends.
    if (s && idx >= 0 && static_cast<size_t>(idx) <= s->text().size()) {
        // Copy first, since a string may be inserted into itself.
        std::u16string add = cf::utf16(insertedStr);
        s->editText().insert(static_cast<size_t>(idx), add);
    }
}

}  // extern "C"
