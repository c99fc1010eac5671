// A strict reader and a canonical writer of XML property lists. The reader is a recursive-descent
// parser bounded in depth and size; it never expands entities beyond the five predefined ones and
// numeric character references, and never reads past the given bytes.
#include "platform/os/cf/PropertyListXML.h"
#include "platform/os/cf/CFCollections.h"
#include "platform/os/cf/CFStringObject.h"
#include "platform/os/cf/TextEncoding.h"

#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace cf {

namespace {

// ---------------------------------------------------------------------------------------------
// Base64

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each step packs three bytes into the low 24 bits of v and cuts them into four 6-bit indexes. A
// short final group is padded: the single byte 0x4D gives v = 0x4D0000, indexes 19 and 16, so
// "TQ==". With n = 0 the loop does not run and the result is empty.
std::string base64Encode(const UInt8* p, size_t n) {
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < n) v |= uint32_t(p[i + 1]) << 8;
        if (i + 2 < n) v |= p[i + 2];
        out.push_back(kBase64[(v >> 18) & 63]);
        out.push_back(kBase64[(v >> 12) & 63]);
        out.push_back(i + 1 < n ? kBase64[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < n ? kBase64[v & 63] : '=');
    }
    return out;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// These are the four characters XML counts as white space. Unlike isspace, the test does not
// depend on the locale and leaves out vertical tab and form feed.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whitespace anywhere is skipped; the rest must be whole groups of four with '=' padding only
// at the very end.
bool base64Decode(const std::string& text, std::vector<UInt8>& out) {
    // Stripping white space first lets the wrapped, tab-indented lines from Writer::writeData
    // decode again, and it makes the length test below count only real symbols.
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (!isSpace(c)) s.push_back(c);
    // Empty input passes this test, skips the loop and succeeds with no bytes, so an empty data
    // element is valid.
    if (s.size() % 4) return false;
    out.reserve(s.size() / 4 * 3);
    for (size_t i = 0; i < s.size(); i += 4) {
        bool lastGroup = i + 4 == s.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s[i + k];
            if (c == '=') {
                // Padding may stand only in the third or fourth place of the last group. The first
                // two symbols are needed to form even one byte.
                if (!lastGroup || k < 2) return false;
                v[k] = 0;
                ++pad;
            } else {
                if (pad) return false;  // data after padding
                v[k] = base64Value(c);
                if (v[k] < 0) return false;
            }
        }
        // Padding counted as zero bits, so only the number of bytes taken out has to change.
        // "TQ==" gives 19 << 18 | 16 << 12 = 0x4D0000 with pad = 2, and just the byte 0x4D is
        // appended. Bytes are added to whatever out already holds, and after a failure it may hold
        // part of the data.
        uint32_t bits = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out.push_back(static_cast<UInt8>(bits >> 16));
        if (pad < 2) out.push_back(static_cast<UInt8>(bits >> 8));
        if (pad < 1) out.push_back(static_cast<UInt8>(bits));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Dates: "YYYY-MM-DDTHH:MM:SSZ" in UTC, as seconds since 2001-01-01.

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end. For 2001-01-01, y becomes 2000.
    y -= m <= 2;
    // Division in C++ rounds toward zero, so negative years are shifted by 399 first to round
    // down. This keeps yoe, the year within the 400-year era, in the range 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 and February month 11, and (153 * month + 2) / 5 gives the days before that
    // month: 31 for April, 61 for May. For 1 January the month is 10, so doy = 1532 / 5 + 1 - 1 =
    // 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 moves the origin to 1970-01-01. For 2001-01-01
    // this is 5 * 146097 + 306 - 719468 = 11323, the value of kDaysTo2001.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, using the same March-based years and 400-year eras. The two must
// change together, or dates will no longer survive a write followed by a read.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The divisions take the leap days out before dividing by 365, so the last day of a leap year
    // stays in its own year. Day 1460 of an era gives (1460 - 1) / 365 = 3, where plain division
    // would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Turns the March-based month back into 1 to 12. Month 10 becomes January, and the next line
    // then adds one to the year, because January and February were counted with the year before.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

constexpr int64_t kDaysTo2001 = 11323;  // days from 1970-01-01 to 2001-01-01

bool parseDate(const std::string& s, double& at) {
    int y, mo, d, h, mi, se;
    char tail;
    // The exact length is checked first, so the fixed positions read here and in the digit loop
    // lie inside the string.
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z')
        return false;
    // The digits must be checked by hand because sscanf's %d also accepts leading spaces and
    // signs, so " 1" or "+1" would otherwise pass as a month. It also means no field can be
    // negative in the range test below.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &tail) != 7) return false;
    // A seconds value of 60 is allowed for leap seconds. It has no instant of its own in the
    // result: 23:59:60 gives the same number as midnight of the next day.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return false;
    int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - kDaysTo2001;
    // Whole days and the time of day are added up in seconds, so 2001-01-02T00:00:01Z gives 86401.
    // Dates before 2001 come out negative.
    at = static_cast<double>(days) * 86400.0 + h * 3600.0 + mi * 60.0 + se;
    return true;
}

std::string formatDate(double at) {
    // The format has no fractions, so the time is rounded down to a whole second, also before
    // 2001: -0.5 becomes -1, not 0.
    double whole = std::floor(at);
    // Written as a negated comparison so that NaN is caught as well, since every comparison with
    // NaN is false. NaN, infinities and huge values are replaced by 0, the start of 2001, which
    // keeps the cast to int64_t defined.
    if (!(std::fabs(whole) < 1e15)) whole = 0;
    int64_t secs = static_cast<int64_t>(whole);
    // Rounds the day down for negative times, so that rem stays between 0 and 86399. For secs =
    // -1, days is -1 and rem is 86399, which prints as 2000-12-31T23:59:59Z.
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rem = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days + kDaysTo2001, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
                  static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60));
    return buf;
}

// ---------------------------------------------------------------------------------------------
// Writer

void escapeText(const std::string& s, std::string& out) {
    // Quotes are left as they are, because the result is placed between tags and not inside an
    // attribute. The ampersand and the less-than sign must be escaped, or readText would take them
    // for an entity or a tag.
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
}

std::string formatReal(double v) {
    // The spellings for NaN and the infinities are ones that Reader::parseReal accepts, so such
    // values survive a write and a read.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "+infinity" : "-infinity";
    char buf[40];
    // Tries the shortest precision first and stops once the text converts back to the same double;
    // 17 digits are enough for any finite one. 0.1 is written as "0.1", while 0.1 + 0.2 needs all
    // 17 digits: 0.30000000000000004.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

// Walks an object tree recursively and appends its XML to a string owned by the caller. After a
// failure that string holds a partial document, so it must be thrown away, as writeXMLPlist does
// with its body.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    std::string error;

    bool write(CFTypeRef obj, int depth) {
        // The limit bounds the recursion, and it also ends the walk when a mutable container holds
        // itself, directly or through others.
        if (depth > kMaxPlistDepth) return fail("property list nests too deeply");
        // Tested before CFGetTypeID, which needs a real object. This covers a null root as well as
        // a null element inside a container.
        if (!obj) return fail("a property list cannot hold a null value");
        CFTypeID t = CFGetTypeID(obj);
        indent(depth);
        if (t == CFStringGetTypeID()) {
            out_ += "<string>";
            escapeText(utf8(static_cast<CFStringRef>(obj)), out_);
            out_ += "</string>\n";
        } else if (t == CFNumberGetTypeID()) {
            CFNumberRef n = static_cast<CFNumberRef>(obj);
            // The number's stored type, not its value, picks the element. A floating-point 2.0 is
            // written as a real with the text "2", so it is still a floating-point number when
            // read back.
            if (CFNumberIsFloatType(n)) {
                double v = 0;
                CFNumberGetValue(n, kCFNumberFloat64Type, &v);
                out_ += "<real>" + formatReal(v) + "</real>\n";
            } else {
                long long v = 0;
                CFNumberGetValue(n, kCFNumberSInt64Type, &v);
                out_ += "<integer>" + std::to_string(v) + "</integer>\n";
            }
        } else if (t == CFBooleanGetTypeID()) {
            out_ += CFBooleanGetValue(static_cast<CFBooleanRef>(obj)) ? "<true/>\n" : "<false/>\n";
        } else if (t == CFDataGetTypeID()) {
            writeData(static_cast<CFDataRef>(obj), depth);
        } else if (t == CFDateGetTypeID()) {
            out_ += "<date>" + formatDate(CFDateGetAbsoluteTime(static_cast<CFDateRef>(obj))) + "</date>\n";
        } else if (t == CFArrayGetTypeID()) {
            CFArrayRef a = static_cast<CFArrayRef>(obj);
            CFIndex n = CFArrayGetCount(a);
            // The elements are about to be passed to CFGetTypeID, so an array of plain pointers or
            // integers must be refused first. An empty array has nothing to misread and is
            // accepted whatever it was made to hold.
            if (n && !arrayHoldsObjects(a)) return fail("an array holds values that are not CF objects");
            if (!n) {
                out_ += "<array/>\n";
                return true;
            }
            out_ += "<array>\n";
            for (CFIndex i = 0; i < n; ++i)
                if (!write(CFArrayGetValueAtIndex(a, i), depth + 1)) return false;
            indent(depth);
            out_ += "</array>\n";
        } else if (t == CFDictionaryGetTypeID()) {
            return writeDictionary(static_cast<CFDictionaryRef>(obj), depth);
        } else {
            return fail(std::string("a property list cannot hold a ") + typeName(t));
        }
        return true;
    }

private:
    bool fail(const std::string& why) {
        // Keeps the first reason only; callers further up just pass false along.
        if (error.empty()) error = why;
        return false;
    }

    void indent(int depth) { out_.append(static_cast<size_t>(std::max(0, depth)), '\t'); }

    void writeData(CFDataRef d, int depth) {
        std::string b64 = base64Encode(CFDataGetBytePtr(d), static_cast<size_t>(CFDataGetLength(d)));
        out_ += "<data>\n";
        // Lines of base64 fill 76 columns counting the tab indentation as 8 columns.
        size_t width = std::max<size_t>(16, 76 - std::min<size_t>(60, static_cast<size_t>(depth) * 8));
        // Keeps whole groups of four symbols on each line. The widths are 76 at depth 0, 68 at
        // depth 1 and so on down to 16 from depth 8, all multiples of four already, so this
        // matters only if those numbers change.
        width -= width % 4;
        for (size_t i = 0; i < b64.size(); i += width) {
            indent(depth);
            out_.append(b64, i, width);
            out_ += "\n";
        }
        indent(depth);
        out_ += "</data>\n";
    }

    bool writeDictionary(CFDictionaryRef d, int depth) {
        CFIndex n = CFDictionaryGetCount(d);
        if (!n) {
            out_ += "<dict/>\n";
            return true;
        }
        // Must come before the keys and values are fetched and used as CF objects below.
        if (!dictionaryHoldsObjects(d)) return fail("a dictionary holds values that are not CF objects");
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
        // Sorting indexes instead of the keys themselves keeps each key paired with its value, as
        // the two arrays stay untouched.
        std::vector<size_t> order(static_cast<size_t>(n));
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
            // Every key is checked before the sort starts, because the comparison casts keys to
            // CFStringRef without looking at their type.
            if (CFGetTypeID(keys[i]) != CFStringGetTypeID()) return fail("a dictionary key is not a string");
        }
        // Keys in code-unit order, so the same dictionary always gives the same bytes.
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return CFStringCompare(static_cast<CFStringRef>(keys[a]), static_cast<CFStringRef>(keys[b]), 0) ==
                   kCFCompareLessThan;
        });
        out_ += "<dict>\n";
        for (size_t i : order) {
            indent(depth + 1);
            out_ += "<key>";
            escapeText(utf8(static_cast<CFStringRef>(keys[i])), out_);
            out_ += "</key>\n";
            if (!write(values[i], depth + 1)) return false;
        }
        indent(depth);
        out_ += "</dict>\n";
        return true;
    }

    std::string& out_;
};

// ---------------------------------------------------------------------------------------------
// Reader

struct Released {
    // Lets Owned hold exactly one CF reference and drop it on every early return, so a failed
    // parse releases the partly built tree. The pointer given to an Owned must therefore come with
    // a reference that it may consume.
    void operator()(const void* p) const {
        if (p) CFRelease(p);
    }
};
using Owned = std::unique_ptr<const void, Released>;

// Parses one document with a single cursor, p_, that only moves forward. Each read method either
// consumes its construct and leaves p_ just after it, or records an error and fails. The bytes are
// not copied, so they must outlive the Reader, and they need no terminating null because every
// access is checked against end_.
class Reader {
public:
    Reader(const char* p, size_t n, CFOptionFlags mutability) : begin_(p), p_(p), end_(p + n), mutability_(mutability) {}
    std::string error;

    CFPropertyListRef parseDocument() {
        // Skips a UTF-8 byte order mark, which would otherwise be refused as text before the first
        // element.
        if (end_ - p_ >= 3 && static_cast<unsigned char>(p_[0]) == 0xEF && static_cast<unsigned char>(p_[1]) == 0xBB &&
            static_cast<unsigned char>(p_[2]) == 0xBF)
            p_ += 3;
        if (!skipProlog()) return nullptr;
        Owned root;
        std::string name;
        bool empty = false;
        if (!readStartTag(name, empty)) return nullptr;
        if (name == "plist") {
            if (empty) return fail("empty plist element");
            // The result can be ignored here and at the other bare calls. On failure skipMisc
            // leaves p_ on the unterminated markup, so the next check fails too, and fail keeps
            // the first, more exact message.
            skipMisc();
            if (peekEndTag()) {
                // <plist></plist> holds no object.
                return fail("the plist element holds no object");
            }
            std::string inner;
            bool innerEmpty = false;
            if (!readStartTag(inner, innerEmpty)) return nullptr;
            root.reset(parseValue(inner, innerEmpty, 1));
            if (!root) return nullptr;
            skipMisc();
            // Exactly one object is allowed inside the plist element: a second one is met here in
            // place of the end tag and refused.
            if (!readEndTag("plist")) return nullptr;
        } else {
            // The plist wrapper is optional, so a document may start directly with a value such as
            // a dict.
            root.reset(parseValue(name, empty, 1));
            if (!root) return nullptr;
        }
        skipMisc();
        if (p_ != end_) return fail("text after the end of the property list");
        // Hands the reference to the caller, who must release it.
        return root.release();
    }

private:
    // Returning nullptr_t lets any method with a pointer result write "return fail(...)"; failed
    // does the same for methods returning bool. Only the first error is stored, since later ones
    // are mostly its consequences.
    std::nullptr_t fail(const std::string& why) {
        if (error.empty()) {
            error = why + " (line " + std::to_string(line()) + ")";
        }
        return nullptr;
    }
    bool failed(const std::string& why) {
        fail(why);
        return false;
    }

    // Counts the line breaks before p_ from the start of the input. That is a full scan, but fail
    // calls it only for the first error. The line is where the cursor stands: for a malformed
    // number that is after its end tag, for an unterminated comment where the comment begins.
    size_t line() const {
        size_t n = 1;
        for (const char* q = begin_; q < p_ && q < end_; ++q)
            if (*q == '\n') ++n;
        return n;
    }

    bool startsWith(const char* s) const {
        size_t n = std::strlen(s);
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }

    void skipSpace() {
        while (p_ < end_ && isSpace(*p_)) ++p_;
    }

    // Skips "<!-- ... -->" at p_; false when unterminated.
    bool skipComment() {
        // The search starts after the four characters of the opening mark, so the dashes of "<!--"
        // cannot also serve as part of the closing one.
        const char* close = find("-->", p_ + 4);
        if (!close) return failed("unterminated comment");
        p_ = close + 3;
        return true;
    }

    const char* find(const char* what, const char* from) const {
        size_t n = std::strlen(what);
        for (const char* q = from; q + n <= end_; ++q)
            if (std::memcmp(q, what, n) == 0) return q;
        return nullptr;
    }

    // Whitespace, comments and processing instructions between elements.
    bool skipMisc() {
        // Loops because comments, processing instructions and white space may follow each other in
        // any order. The XML declaration also begins with "<?" and is passed over here.
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!skipComment()) return false;
            } else if (startsWith("<?")) {
                const char* close = find("?>", p_ + 2);
                if (!close) return failed("unterminated processing instruction");
                p_ = close + 2;
            } else {
                return true;
            }
        }
    }

    bool skipProlog() {
        if (!skipMisc()) return false;
        if (startsWith("<!DOCTYPE")) {
            // The document type declaration is skipped; an internal subset is refused, since it
            // could declare entities.
            const char* q = p_ + 9;
            while (q < end_ && *q != '>') {
                if (*q == '[') return failed("document type with an internal subset");
                // Quoted identifiers are stepped over as a whole, so a ">" or "[" inside them
                // neither ends the declaration nor counts as an internal subset.
                if (*q == '"' || *q == '\'') {
                    char quote = *q++;
                    while (q < end_ && *q != quote) ++q;
                    if (q >= end_) return failed("unterminated document type");
                }
                ++q;
            }
            if (q >= end_) return failed("unterminated document type");
            p_ = q + 1;
        }
        return skipMisc();
    }

    static bool isNameChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.'; }

    // Reads "<name attr="..." ...>" or "<name/>".
    bool readStartTag(std::string& name, bool& empty) {
        if (p_ >= end_) return failed("unexpected end of input");
        // A letter is required right after "<", so end tags, comments and CDATA sections are
        // refused here. Callers that accept an end tag at this point must test peekEndTag first.
        if (*p_ != '<' || p_ + 1 >= end_ || !isalpha(static_cast<unsigned char>(p_[1])))
            return failed("expected an element");
        ++p_;
        const char* start = p_;
        while (p_ < end_ && isNameChar(*p_)) ++p_;
        name.assign(start, p_);
        for (;;) {
            skipSpace();
            if (p_ >= end_) return failed("unterminated tag <" + name + ">");
            if (*p_ == '>') {
                ++p_;
                empty = false;
                return true;
            }
            if (*p_ == '/') {
                if (p_ + 1 >= end_ || p_[1] != '>') return failed("malformed tag <" + name + ">");
                p_ += 2;
                // Tells the caller that no content and no end tag will follow. Trying to read an
                // end tag after this would consume the parent's.
                empty = true;
                return true;
            }
            // attribute: name = "value"
            const char* an = p_;
            while (p_ < end_ && isNameChar(*p_)) ++p_;
            if (p_ == an) return failed("malformed attribute in <" + name + ">");
            skipSpace();
            if (p_ >= end_ || *p_ != '=') return failed("malformed attribute in <" + name + ">");
            ++p_;
            skipSpace();
            if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return failed("malformed attribute in <" + name + ">");
            // Attributes are checked for their form and then dropped; neither names nor values are
            // kept. A value ends at the same kind of quote that opened it.
            char quote = *p_++;
            while (p_ < end_ && *p_ != quote) {
                if (*p_ == '<') return failed("malformed attribute in <" + name + ">");
                ++p_;
            }
            if (p_ >= end_) return failed("unterminated attribute in <" + name + ">");
            ++p_;
        }
    }

    bool peekEndTag() const { return startsWith("</"); }

    bool readEndTag(const std::string& name) {
        if (!startsWith("</")) return failed("expected </" + name + ">");
        p_ += 2;
        const char* start = p_;
        while (p_ < end_ && isNameChar(*p_)) ++p_;
        // The whole name is compared, so the nesting of elements must match exactly and
        // "</strings>" does not close "<string>".
        if (std::string(start, p_) != name) return failed("mismatched end tag, expected </" + name + ">");
        skipSpace();
        if (p_ >= end_ || *p_ != '>') return failed("malformed end tag </" + name + ">");
        ++p_;
        return true;
    }

    static void appendUTF8(std::string& out, uint32_t c) {
        std::u16string u;
        if (c < 0x10000) {
            u.push_back(static_cast<char16_t>(c));
        } else {
            // Above 0xFFFF a character needs two UTF-16 units. For 0x1F600 the remainder is
            // 0xF600, giving 0xD83D and 0xDE00. The caller has already refused surrogates and
            // values over 0x10FFFF, which this split relies on.
            c -= 0x10000;
            u.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            u.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        out += toUTF8(u);
    }

    // Character data up to the end tag of `name`, with entities and CDATA sections decoded.
    bool readText(const std::string& name, std::string& text) {
        for (;;) {
            if (p_ >= end_) return failed("unterminated <" + name + ">");
            char c = *p_;
            if (c == '<') {
                if (startsWith("<![CDATA[")) {
                    const char* close = find("]]>", p_ + 9);
                    if (!close) return failed("unterminated CDATA section");
                    // CDATA content is copied as it stands, so "&amp;" inside it remains five
                    // characters. The loop then goes on, since text may continue after the
                    // section.
                    text.append(p_ + 9, close);
                    p_ = close + 3;
                    continue;
                }
                if (startsWith("<!--")) {
                    if (!skipComment()) return false;
                    continue;
                }
                // Consumes the end tag, so callers must not read it again. A child element inside
                // text ends up here as well and fails, because its tag is not the expected end
                // tag.
                return readEndTag(name);
            }
            if (c == '&') {
                // Twelve bytes hold the longest form accepted, "&#x" with eight digits and ";".
                // The limit keeps a stray ampersand from searching the rest of the input.
                const char* semi = static_cast<const char*>(std::memchr(p_, ';', std::min<size_t>(end_ - p_, 12)));
                if (!semi) return failed("malformed entity");
                std::string ent(p_ + 1, semi);
                if (ent == "amp")
                    text += '&';
                else if (ent == "lt")
                    text += '<';
                else if (ent == "gt")
                    text += '>';
                else if (ent == "quot")
                    text += '"';
                else if (ent == "apos")
                    text += '\'';
                else if (ent.size() > 1 && ent[0] == '#') {
                    bool hex = ent[1] == 'x';
                    std::string digits = ent.substr(hex ? 2 : 1);
                    // Eight digits at most means that v cannot overflow 32 bits, even for
                    // hexadecimal FFFFFFFF. The range test can therefore wait until all digits are
                    // read.
                    if (digits.empty() || digits.size() > 8) return failed("malformed character reference");
                    uint32_t v = 0;
                    for (char d : digits) {
                        if (hex ? !isxdigit(static_cast<unsigned char>(d)) : !isdigit(static_cast<unsigned char>(d)))
                            return failed("malformed character reference");
                        v = v * (hex ? 16 : 10) + static_cast<uint32_t>(isdigit(static_cast<unsigned char>(d)) ? d - '0' : tolower(d) - 'a' + 10);
                    }
                    // Zero, surrogate halves and values beyond the Unicode range are not
                    // characters that XML allows.
                    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return failed("invalid character reference");
                    appendUTF8(text, v);
                } else {
                    return failed("unknown entity &" + ent + ";");
                }
                p_ = semi + 1;
                continue;
            }
            text.push_back(c);
            ++p_;
        }
    }

    bool readLeafText(const std::string& name, bool empty, std::string& text) {
        // An empty tag leaves text as it was, so callers pass an empty string. That makes an empty
        // string or data element valid, while an empty integer, real or date fails in its own
        // parser.
        if (empty) return true;
        return readText(name, text);
    }

    static std::string trim(const std::string& s) {
        size_t a = 0, b = s.size();
        while (a < b && isSpace(s[a])) ++a;
        while (b > a && isSpace(s[b - 1])) --b;
        return s.substr(a, b - a);
    }

    CFTypeRef makeString(const std::string& text) {
        std::u16string u;
        // readText copies raw bytes without checking them, so this is where bad UTF-8 in a string
        // is found. The text is not trimmed, because white space in a string is part of its value.
        if (!fromUTF8(text.data(), text.size(), u)) return fail("a string is not valid UTF-8");
        return String::create(std::move(u), mutability_ == kCFPropertyListMutableContainersAndLeaves);
    }

    CFTypeRef parseInteger(const std::string& raw) {
        std::string s = trim(raw);
        const char* c = s.c_str();
        bool neg = false;
        // One sign is taken, and it may stand before a hexadecimal prefix: "-0x10" is -16. A
        // second sign is refused as a non-digit. A leading zero alone does not mean octal, so
        // "010" is ten.
        if (*c == '+' || *c == '-') neg = *c++ == '-';
        int base = 10;
        if (c[0] == '0' && (c[1] == 'x' || c[1] == 'X')) {
            base = 16;
            c += 2;
        }
        if (!*c) return fail("malformed integer");
        uint64_t v = 0;
        for (; *c; ++c) {
            int d;
            if (isdigit(static_cast<unsigned char>(*c)))
                d = *c - '0';
            else if (base == 16 && isxdigit(static_cast<unsigned char>(*c)))
                d = tolower(*c) - 'a' + 10;
            else
                return fail("malformed integer");
            // Tests for overflow before multiplying. In base 10 with v = 1844674407370955161, a
            // next digit of 5 just fits into 64 bits, while 6 lowers the limit to
            // 1844674407370955160 and is refused.
            if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return fail("integer out of range");
            v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        }
        // The negative side reaches one further than the positive, so -9223372036854775808 is
        // accepted and 9223372036854775808 is not. Negation is done on the unsigned value, since
        // the magnitude 2^63 has no positive int64_t.
        if (neg ? v > uint64_t(INT64_MAX) + 1 : v > uint64_t(INT64_MAX)) return fail("integer out of range");
        int64_t value = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
    }

    CFTypeRef parseReal(const std::string& raw) {
        std::string s = trim(raw);
        double v;
        std::string lower = s;
        for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        if (lower == "nan") {
            v = NAN;
        } else if (lower == "+infinity" || lower == "infinity" || lower == "inf" || lower == "+inf") {
            v = INFINITY;
        } else if (lower == "-infinity" || lower == "-inf") {
            v = -INFINITY;
        } else {
            if (s.empty() || s.size() > 64) return fail("malformed real");
            // strtod alone would also take hexadecimal floats and leading white space, so the
            // characters are limited before it is called.
            for (char ch : s)
                if (!isdigit(static_cast<unsigned char>(ch)) && !std::strchr("+-.eE", ch)) return fail("malformed real");
            char* endp = nullptr;
            errno = 0;
            v = std::strtod(s.c_str(), &endp);
            // strtod stops at the first character it cannot use, and anything left over is an
            // error: "1.2.3" stops at ".3" and "1e" at "e". A lone "+" converts nothing and is
            // caught the same way.
            if (*endp) return fail("malformed real");
        }
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
    }

    // A value element whose start tag has been read.
    CFTypeRef parseValue(const std::string& name, bool empty, int depth) {
        // Containers pass depth + 1 for their children, so this single test bounds the recursion
        // through parseArray and parseDict.
        if (depth > kMaxPlistDepth) return fail("property list nests too deeply");
        if (name == "dict") return parseDict(empty, depth);
        if (name == "array") return parseArray(empty, depth);
        if (name == "true" || name == "false") {
            // Both the empty tag and a start tag with an end tag are accepted. Between the two
            // only white space, comments and processing instructions may stand.
            if (!empty) {
                skipMisc();
                if (!readEndTag(name)) return nullptr;
            }
            return name == "true" ? kCFBooleanTrue : kCFBooleanFalse;
        }
        std::string text;
        if (name == "string") {
            if (!readLeafText(name, empty, text)) return nullptr;
            return makeString(text);
        }
        if (name == "integer") {
            if (!readLeafText(name, empty, text)) return nullptr;
            return parseInteger(text);
        }
        if (name == "real") {
            if (!readLeafText(name, empty, text)) return nullptr;
            return parseReal(text);
        }
        if (name == "data") {
            if (!readLeafText(name, empty, text)) return nullptr;
            std::vector<UInt8> bytes;
            if (!base64Decode(text, bytes)) return fail("malformed base64 data");
            if (mutability_ == kCFPropertyListMutableContainersAndLeaves) {
                // A capacity of 0 means no fixed limit, so the caller can go on adding bytes to
                // the data.
                CFMutableDataRef d = CFDataCreateMutable(nullptr, 0);
                CFDataAppendBytes(d, bytes.data(), static_cast<CFIndex>(bytes.size()));
                return d;
            }
            return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
        }
        if (name == "date") {
            if (!readLeafText(name, empty, text)) return nullptr;
            double at;
            if (!parseDate(trim(text), at)) return fail("malformed date");
            return CFDateCreate(nullptr, at);
        }
        return fail("unknown element <" + name + ">");
    }

    CFTypeRef parseArray(bool empty, int depth) {
        bool isMutable = mutability_ != kCFPropertyListImmutable;
        Owned array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        CFMutableArrayRef a = static_cast<CFMutableArrayRef>(const_cast<void*>(array.get()));
        if (!empty) {
            for (;;) {
                if (!skipMisc()) return nullptr;
                if (peekEndTag()) {
                    if (!readEndTag("array")) return nullptr;
                    break;
                }
                std::string name;
                bool childEmpty = false;
                if (!readStartTag(name, childEmpty)) return nullptr;
                // The array retains the child when it is appended, and this Owned then drops the
                // parser's own reference, which leaves the array as the holder.
                Owned child(parseValue(name, childEmpty, depth + 1));
                if (!child) return nullptr;
                CFArrayAppendValue(a, child.get());
            }
        }
        if (isMutable) return array.release();
        // Children are finished before their parent, so each nested container has already been
        // made immutable by its own call. The mutable working array is released when this method
        // returns.
        return CFArrayCreateCopy(nullptr, a);
    }

    CFTypeRef parseDict(bool empty, int depth) {
        bool isMutable = mutability_ != kCFPropertyListImmutable;
        Owned dict(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        CFMutableDictionaryRef d = static_cast<CFMutableDictionaryRef>(const_cast<void*>(dict.get()));
        if (!empty) {
            for (;;) {
                if (!skipMisc()) return nullptr;
                if (peekEndTag()) {
                    if (!readEndTag("dict")) return nullptr;
                    break;
                }
                std::string name;
                bool keyEmpty = false;
                if (!readStartTag(name, keyEmpty)) return nullptr;
                if (name != "key") return fail("expected <key> in a dictionary, found <" + name + ">");
                std::string keyText;
                if (!readLeafText(name, keyEmpty, keyText)) return nullptr;
                std::u16string keyUTF16;
                if (!fromUTF8(keyText.data(), keyText.size(), keyUTF16)) return fail("a key is not valid UTF-8");
                // Keys are immutable even when mutable leaves are asked for, because a key that
                // changed inside the dictionary could no longer be found by its hash.
                Owned key(String::create(std::move(keyUTF16), false));
                if (!skipMisc()) return nullptr;
                std::string valueName;
                bool valueEmpty = false;
                if (peekEndTag()) return fail("a key without a value");
                if (!readStartTag(valueName, valueEmpty)) return nullptr;
                // Without this test two keys in a row would be reported by parseValue as an
                // unknown element, which hides the real mistake.
                if (valueName == "key") return fail("a key without a value");
                Owned value(parseValue(valueName, valueEmpty, depth + 1));
                if (!value) return nullptr;
                // Setting replaces an earlier entry, so when a key occurs twice the later value
                // wins.
                CFDictionarySetValue(d, key.get(), value.get());
            }
        }
        if (isMutable) return dict.release();
        return CFDictionaryCreateCopy(nullptr, d);
    }

    const char* const begin_;
    const char* p_;
    const char* const end_;
    const CFOptionFlags mutability_;
};

}  // namespace

bool writeXMLPlist(CFPropertyListRef plist, std::string& out, std::string& error) {
    // The document is built in a separate string, so out is assigned only after the whole tree has
    // been written and keeps its old content on failure. error is set only on failure.
    std::string body;
    Writer w(body);
    if (!w.write(plist, 0)) {
        error = w.error;
        return false;
    }
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
          "<plist version=\"1.0\">\n" +
          body + "</plist>\n";
    return true;
}

// Returns an object that the caller must release, or null with error set; on success error is left
// alone. The pointer and size checks come before the Reader, which relies on them.
CFPropertyListRef readXMLPlist(const unsigned char* bytes, size_t length, CFOptionFlags mutability, std::string& error) {
    if (!bytes || length == 0) {
        error = "empty property list";
        return nullptr;
    }
    if (length > kMaxPlistBytes) {
        error = "property list too large";
        return nullptr;
    }
    // The length test keeps the comparison inside the input. Shorter input goes on to the parser,
    // which refuses it because it does not begin with an element.
    if (length >= 8 && std::memcmp(bytes, "bplist", 6) == 0) {
        error = "binary property lists are not supported";
        return nullptr;
    }
    Reader r(reinterpret_cast<const char*>(bytes), length, mutability);
    CFPropertyListRef plist = r.parseDocument();
    // The general message covers a null result for which the Reader recorded no reason, so a
    // failure never returns with a blank explanation.
    if (!plist) error = r.error.empty() ? "malformed property list" : r.error;
    return plist;
}

}  // namespace cf
