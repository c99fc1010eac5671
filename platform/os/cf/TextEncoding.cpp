/*
 * Converts text between byte encodings and UTF-16, which is the common form on both sides. decode
 * picks a decoder by encoding and appends UTF-16 units to the caller's string; encode walks such a
 * string and appends bytes in the target encoding. Single-byte encodings go through lookup tables,
 * while the UTF forms are computed, with surrogate pairs split and joined by two shared helpers.
 * Output is appended, never cleared first, and a decode that fails midway leaves the text produced
 * up to that point in place.
 */
#include "platform/os/cf/TextEncoding.h"

#include <cstdint>

namespace cf {

namespace {

// Indexed by byte minus 0x80, so position is meaning: byte 0x80 gives U+00C4 and byte 0xDB, index
// 91, gives U+20AC. Reordering an entry changes both directions, because encoding searches this
// same table.
const uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Windows code page 1252; the five unassigned bytes map to the C1 controls of the same value so
// that every byte round-trips.
const uint16_t kWindowsLatin1High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint16_t singleByteToUnicode(CFStringEncoding enc, unsigned char b) {
    if (b < 0x80) return b;
    switch (enc) {
        case kCFStringEncodingMacRoman: return kMacRoman[b - 0x80];
        // Windows 1252 differs from Latin-1 only in 0x80 to 0x9F, so the 32-entry table covers
        // that span and higher bytes stand for themselves.
        case kCFStringEncodingWindowsLatin1: return b < 0xA0 ? kWindowsLatin1High[b - 0x80] : b;
        default: return b;  // ISO Latin-1
    }
}

// -1 when the character has no single-byte form.
int unicodeToSingleByte(CFStringEncoding enc, uint32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    switch (enc) {
        case kCFStringEncodingASCII: return -1;
        case kCFStringEncodingMacRoman:
            // The reverse lookup is a linear search; the index found is the byte's offset from
            // 0x80, so U+00C5 at index 1 returns 0x81.
            for (int i = 0; i < 128; ++i)
                if (kMacRoman[i] == c) return 0x80 + i;
            return -1;
        case kCFStringEncodingWindowsLatin1:
            // This range is the identity part of the code page. U+0080 to U+009F fall through to
            // the table, where U+0081 is found but U+0080 is not and yields -1.
            if (c >= 0xA0 && c <= 0xFF) return static_cast<int>(c);
            for (int i = 0; i < 32; ++i)
                if (kWindowsLatin1High[i] == c) return 0x80 + i;
            return -1;
        default: return c <= 0xFF ? static_cast<int>(c) : -1;
    }
}

// Gate for the two table functions above: their default case treats an unlisted encoding as
// Latin-1, so decode and encode must check here first. A new single-byte encoding needs an entry
// here and a case in both switches.
bool isSingleByte(CFStringEncoding enc) {
    return enc == kCFStringEncodingMacRoman || enc == kCFStringEncodingWindowsLatin1 ||
           enc == kCFStringEncodingISOLatin1 || enc == kCFStringEncodingASCII;
}

void appendCodePoint(std::u16string& out, uint32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // Splits the 20 bits left after the subtraction into two halves. U+1F600 leaves 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00. Callers must pass at most
        // 0x10FFFF, or the high half leaves the surrogate range.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Next code point of UTF-16 text; a lone surrogate is returned as itself.
uint32_t nextCodePoint(const std::u16string& s, size_t& i) {
    uint32_t c = s[i++];
    // Requires i to be below the size on entry. The low half is consumed only when it really
    // follows, so i advances by two for a pair and by one otherwise.
    if (c >= 0xD800 && c < 0xDC00 && i < s.size() && s[i] >= 0xDC00 && s[i] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    }
    return c;
}

bool decodeUTF16(const unsigned char* p, size_t n, bool bigEndian, bool external, std::u16string& out) {
    // An even length also keeps p[i + 1] inside the buffer in the loop below.
    if (n % 2) return false;
    size_t i = 0;
    if (external && n >= 2) {
        // A mark overrides the byte order passed in and is skipped, so it does not reach the
        // output.
        if (p[0] == 0xFE && p[1] == 0xFF) {
            bigEndian = true;
            i = 2;
        } else if (p[0] == 0xFF && p[1] == 0xFE) {
            bigEndian = false;
            i = 2;
        }
    }
    for (; i < n; i += 2) {
        // Units are copied without checking surrogate pairing, so a lone surrogate survives
        // decoding here, unlike in UTF-32 and UTF-8.
        out.push_back(static_cast<char16_t>(bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i])));
    }
    return true;
}

bool decodeUTF32(const unsigned char* p, size_t n, bool bigEndian, bool external, std::u16string& out) {
    if (n % 4) return false;
    size_t i = 0;
    if (external && n >= 4) {
        if (p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF) {
            bigEndian = true;
            i = 4;
        } else if (p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) {
            bigEndian = false;
            i = 4;
        }
    }
    for (; i < n; i += 4) {
        // The casts matter: a byte of 0x80 or more shifted left by 24 would not fit in a signed
        // int.
        uint32_t c = bigEndian ? (uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3])
                               : (uint32_t(p[i + 3]) << 24 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 1]) << 8 | p[i]);
        // Surrogate values are not characters in UTF-32, and the upper limit is what
        // appendCodePoint relies on.
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        appendCodePoint(out, c);
    }
    return true;
}

bool hostIsBigEndian() {
    const uint16_t probe = 1;
    // On a big-endian machine the high byte of 1, which is zero, is stored first.
    return *reinterpret_cast<const unsigned char*>(&probe) == 0;
}

}  // namespace

// Lists the same encodings that decode and encode handle, so the three have to change together.
bool isKnownEncoding(CFStringEncoding e) {
    return isSingleByte(e) || e == kCFStringEncodingUTF8 || e == kCFStringEncodingUTF16 ||
           e == kCFStringEncodingUTF16BE || e == kCFStringEncodingUTF16LE || e == kCFStringEncodingUTF32 ||
           e == kCFStringEncodingUTF32BE || e == kCFStringEncodingUTF32LE;
}

bool fromUTF8(const char* bytes, size_t n, std::u16string& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < n) {
        uint32_t c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        int extra;
        uint32_t min;
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms and those above 0xF4 only
        // values past U+10FFFF, so they end in the final else with stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            c &= 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            c &= 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            c &= 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        // The sequence needs extra + 1 bytes. Since i is below n the subtraction cannot wrap, and
        // a truncated tail is refused before it is read.
        if (n - i <= static_cast<size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char b = p[i + k];
            if ((b & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            c = (c << 6) | (b & 0x3F);
        }
        // The minimum rejects overlong forms such as E0 80 80, which would decode to 0; the other
        // tests reject ED A0 80 (U+D800) and F4 90 80 80 (0x110000).
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        appendCodePoint(out, c);
        i += extra + 1;
    }
    return true;
}

std::string toUTF8(const std::u16string& s) {
    std::string out;
    // A lower bound, since each UTF-16 unit yields at least one byte; longer text grows the string
    // as needed.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        uint32_t c = nextCodePoint(s, i);
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool decode(const unsigned char* p, size_t n, CFStringEncoding enc, bool external, std::u16string& out) {
    // A null pointer is accepted only with length zero, which decodes to nothing.
    if (n && !p) return false;
    switch (enc) {
        case kCFStringEncodingUTF8:
            if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
                p += 3;
                n -= 3;
            }
            return fromUTF8(reinterpret_cast<const char*>(p), n, out);
        // Only the encodings without a fixed byte order look for a mark; the BE and LE variants
        // pass false and keep a leading U+FEFF as text.
        case kCFStringEncodingUTF16: return decodeUTF16(p, n, hostIsBigEndian(), external, out);
        case kCFStringEncodingUTF16BE: return decodeUTF16(p, n, true, false, out);
        case kCFStringEncodingUTF16LE: return decodeUTF16(p, n, false, false, out);
        case kCFStringEncodingUTF32: return decodeUTF32(p, n, hostIsBigEndian(), external, out);
        case kCFStringEncodingUTF32BE: return decodeUTF32(p, n, true, false, out);
        case kCFStringEncodingUTF32LE: return decodeUTF32(p, n, false, false, out);
        default: break;
    }
    if (!isSingleByte(enc)) return false;
    out.reserve(out.size() + n);
    for (size_t i = 0; i < n; ++i) {
        // Has to come before the lookup, which would map the byte as Latin-1.
        if (enc == kCFStringEncodingASCII && p[i] >= 0x80) return false;
        out.push_back(static_cast<char16_t>(singleByteToUnicode(enc, p[i])));
    }
    return true;
}

bool encode(const std::u16string& s, CFStringEncoding enc, unsigned char lossByte, bool external, std::string& out) {
    if (enc == kCFStringEncodingUTF8) {
        // A full pass before writing, so a refused string leaves out untouched. When lossByte is
        // set, toUTF8 writes U+FFFD for a lone surrogate.
        for (size_t i = 0; i < s.size();) {
            uint32_t c = nextCodePoint(s, i);
            if (c >= 0xD800 && c < 0xE000 && !lossByte) return false;
        }
        out += toUTF8(s);
        return true;
    }
    auto put16 = [&out](uint16_t v, bool be) {
        out.push_back(static_cast<char>(be ? v >> 8 : v & 0xFF));
        out.push_back(static_cast<char>(be ? v & 0xFF : v >> 8));
    };
    auto put32 = [&out](uint32_t v, bool be) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(v >> (be ? 24 - 8 * k : 8 * k)));
    };
    switch (enc) {
        case kCFStringEncodingUTF16:
        case kCFStringEncodingUTF16BE:
        case kCFStringEncodingUTF16LE: {
            bool be = enc == kCFStringEncodingUTF16 ? hostIsBigEndian() : enc == kCFStringEncodingUTF16BE;
            if (external && enc == kCFStringEncodingUTF16) put16(0xFEFF, be);
            // Units are written as they are, so lone surrogates pass through and lossByte plays no
            // part.
            for (char16_t c : s) put16(c, be);
            return true;
        }
        case kCFStringEncodingUTF32:
        case kCFStringEncodingUTF32BE:
        case kCFStringEncodingUTF32LE: {
            bool be = enc == kCFStringEncodingUTF32 ? hostIsBigEndian() : enc == kCFStringEncodingUTF32BE;
            if (external && enc == kCFStringEncodingUTF32) put32(0xFEFF, be);
            // Pairs must be joined first because UTF-32 holds one whole code point per four bytes.
            for (size_t i = 0; i < s.size();) {
                uint32_t c = nextCodePoint(s, i);
                if (c >= 0xD800 && c < 0xE000) {
                    if (!lossByte) return false;
                    c = lossByte;
                }
                put32(c, be);
            }
            return true;
        }
        default: break;
    }
    if (!isSingleByte(enc)) return false;
    for (size_t i = 0; i < s.size();) {
        // Reading by code point makes a surrogate pate cost one loss byte, not two.
        uint32_t c = nextCodePoint(s, i);
        int b = unicodeToSingleByte(enc, c);
        if (b < 0) {
            if (!lossByte) return false;
            b = lossByte;
        }
        out.push_back(static_cast<char>(b));
    }
    return true;
}

}  // namespace cf
