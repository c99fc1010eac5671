/*
 * Exercises the CoreFoundation property-list calls on XML: round trips, accepted and refused
 * forms, nesting depth, and damaged documents. Texts go in through dataOf and come out through
 * textOf with explicit lengths, so zero bytes inside them survive. The round-trip and fuzz tests
 * each build their document from makeState. What a Create or Copy call returns is released by its
 * caller, while the containers keep references of their own.
 */
#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>

#include <cmath>
#include <random>
#include <string>

namespace {

// Copies the bytes, so a temporary string may be passed. The caller releases the result.
CFDataRef dataOf(const std::string& s) {
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(s.data()), static_cast<CFIndex>(s.size()));
}

// The string is a copy and outlives the data. The data must not be null.
std::string textOf(CFDataRef d) {
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(d)), static_cast<size_t>(CFDataGetLength(d)));
}

// A state dictionary like an Audio Unit's class info, with every property-list type.
CFMutableDictionaryRef makeState() {
    // The type callbacks make the dictionary retain what is put in. Each CFRelease after a set
    // therefore leaves the dictionary as the owner, and releasing the returned dictionary frees
    // the values it alone holds.
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    SInt32 version = 65536;
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &version);
    CFDictionarySetValue(d, CFSTR("version"), n);
    CFRelease(n);
    // A binary fraction, so its decimal text is exact and the value read back compares equal.
    Float64 gain = -0.25;
    CFNumberRef g = CFNumberCreate(nullptr, kCFNumberFloat64Type, &gain);
    CFDictionarySetValue(d, CFSTR("gain"), g);
    CFRelease(g);
    std::string raw;
    // Steps of 7 cut to a byte run 0, 7, ... 252, 3 and so on. As 7 and 256 share no factor, the
    // first 256 steps produce every byte value once, zero included.
    for (int i = 0; i < 300; ++i) raw.push_back(static_cast<char>(i * 7));
    CFDataRef data = dataOf(raw);
    CFDictionarySetValue(d, CFSTR("data"), data);
    CFRelease(data);
    // Holds the markup characters that need escaping, and a two-byte UTF-8 letter that should pass
    // through as it is.
    CFStringRef name = CFStringCreateWithCString(nullptr, "Bass & <Lead> \xC3\xA9", kCFStringEncodingUTF8);
    CFDictionarySetValue(d, CFSTR("name"), name);
    CFRelease(name);
    CFDictionarySetValue(d, CFSTR("on"), kCFBooleanTrue);
    CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(list, kCFBooleanFalse);
    CFArrayAppendValue(list, CFSTR(""));
    // A whole number of seconds, because the XML date form has no fraction and a fractional time
    // would not come back equal.
    CFDateRef date = CFDateCreate(nullptr, 600000000.0);
    CFArrayAppendValue(list, date);
    CFRelease(date);
    CFDictionarySetValue(d, CFSTR("list"), list);
    CFRelease(list);
    return d;
}

TEST(PropertyList, XMLRoundTripIsEqualAndStable) {
    CFMutableDictionaryRef state = makeState();
    CFErrorRef error = nullptr;
    CFDataRef xml = CFPropertyListCreateData(nullptr, state, kCFPropertyListXMLFormat_v1_0, 0, &error);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(error, nullptr);
    std::string text = textOf(xml);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    EXPECT_NE(text.find("<string>Bass &amp; &lt;Lead&gt; \xC3\xA9</string>"), std::string::npos);
    EXPECT_NE(text.find("<integer>65536</integer>"), std::string::npos);
    EXPECT_NE(text.find("<real>-0.25</real>"), std::string::npos);

    CFPropertyListFormat format = 0;
    // The format starts as 0 and the reader must overwrite it with the form it recognised.
    CFPropertyListRef back = CFPropertyListCreateWithData(nullptr, xml, kCFPropertyListImmutable, &format, &error);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(format, kCFPropertyListXMLFormat_v1_0);
    // A deep comparison: every key, value and nested list element has to match, not just the
    // counts.
    EXPECT_TRUE(CFEqual(back, state));

    // Writing what was read gives the same bytes.
    CFDataRef again = CFPropertyListCreateXMLData(nullptr, back);
    // One dictionary was built by hand and the other by the reader, so equal bytes also mean that
    // the order of the written keys does not depend on how the dictionary was made.
    EXPECT_EQ(textOf(again), text);

    // Immutable containers refuse edits; mutable ones take them.
    CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(back)), CFSTR("x"), kCFBooleanTrue);
    // The attempted edit must leave the count as it was, without a crash.
    EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(back)), CFDictionaryGetCount(state));
    CFPropertyListRef editable = CFPropertyListCreateWithData(nullptr, xml, kCFPropertyListMutableContainers, nullptr, nullptr);
    CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(editable)), CFSTR("x"), kCFBooleanTrue);
    EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(editable)), CFDictionaryGetCount(state) + 1);

    CFRelease(editable);
    CFRelease(again);
    CFRelease(back);
    CFRelease(xml);
    CFRelease(state);
}

TEST(PropertyList, StringsHoldingNulKeepTheirWholeText) {
    // "a\0b" and "a" are two keys; a writer that stopped at U+0000 would write "a" twice.
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const UInt8 bytes[] = {'a', 0, 'b'};
    // The length argument decides where the text ends: 3 takes the zero byte and the b, 1 below
    // takes just the a. A C-string constructor would make both strings "a".
    CFStringRef withNul = CFStringCreateWithBytes(nullptr, bytes, 3, kCFStringEncodingUTF8, false);
    CFStringRef plain = CFStringCreateWithBytes(nullptr, bytes, 1, kCFStringEncodingUTF8, false);
    CFDictionarySetValue(d, withNul, withNul);
    CFDictionarySetValue(d, plain, kCFBooleanTrue);
    CFDataRef xml = CFPropertyListCreateData(nullptr, d, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    ASSERT_NE(xml, nullptr);
    // The length 20 is 8 for the opening tag, 3 for the text and 9 for the closing tag. Without it
    // std::string would stop at the zero byte.
    EXPECT_NE(textOf(xml).find(std::string("<string>a\0b</string>", 20)), std::string::npos);
    CFPropertyListRef back = CFPropertyListCreateWithData(nullptr, xml, kCFPropertyListImmutable, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(CFEqual(back, d));
    CFDataRef again = CFPropertyListCreateData(nullptr, back, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    EXPECT_EQ(textOf(again), textOf(xml));
    CFRelease(again);
    CFRelease(back);
    CFRelease(xml);
    CFRelease(plain);
    CFRelease(withNul);
    CFRelease(d);
}

TEST(PropertyList, ReadsTheForms) {
    // Just the first row has the plist wrapper; a bare root element is read as well. In the data
    // row AAEC decodes to 00 01 02 and /w== to ff, with the line break skipped. The expected text
    // for the character references is split in two because the A would otherwise be taken as a
    // further digit of the hex escape before it.
    struct Case {
        const char* xml;
        const char* expect;  // the description of the result
    } cases[] = {
        {"<plist version=\"1.0\"><integer> -42 </integer></plist>", "-42"},
        {"<integer>0x1F</integer>", "31"},
        {"<real>1e3</real>", "1000"},
        {"<real>+infinity</real>", "inf"},
        {"<string>a&#x263A;&#65;&quot;</string>", "a\xE2\x98\xBA" "A\""},
        {"<string><![CDATA[<raw>&]]></string>", "<raw>&"},
        {"<string/>", ""},
        {"<data>AAEC\n/w==</data>", "<000102ff>"},
        {"<array><true/><false></false></array>", "(true, false)"},
        {"<!-- c --><dict><key>k</key><!-- c --><string>v</string></dict>", "{k = v; }"},
    };
    for (const Case& c : cases) {
        CFDataRef d = dataOf(c.xml);
        CFErrorRef error = nullptr;
        CFPropertyListRef p = CFPropertyListCreateWithData(nullptr, d, 0, nullptr, &error);
        ASSERT_NE(p, nullptr) << c.xml;
        // Comparing descriptions lets one table cover every type. The description is a new object,
        // released separately from the list.
        CFStringRef desc = CFCopyDescription(p);
        char buf[256];
        CFStringGetCString(desc, buf, sizeof buf, kCFStringEncodingUTF8);
        EXPECT_STREQ(buf, c.expect) << c.xml;
        CFRelease(desc);
        CFRelease(p);
        CFRelease(d);
    }
}

TEST(PropertyList, RefusesMalformedInput) {
    // Each row must fail on its own account, whatever the parser has already built by then. The
    // 20-digit integer exceeds 64 bits, signed or unsigned. The DOCTYPE row shows that entities
    // declared in the document are not expanded, and the last row that binary data is refused with
    // the same error as bad XML.
    const char* cases[] = {
        "",
        "not xml",
        "<plist version=\"1.0\"></plist>",
        "<dict><key>a</key></dict>",                        // key without value
        "<dict><string>a</string><string>b</string></dict>",  // value without key
        "<dict><key>a</key><string>b</string>",             // unterminated
        "<array><string>a</array>",                         // mismatched end tag
        "<integer>12x</integer>",
        "<integer>99999999999999999999</integer>",
        "<integer></integer>",
        "<real>1.5.5</real>",
        "<data>AAE</data>",      // not a multiple of four
        "<data>A=AA</data>",     // padding inside
        "<data>AA==AAAA</data>", // data after padding
        "<data>AA!A</data>",
        "<date>2020-13-01T00:00:00Z</date>",
        "<string>&bogus;</string>",
        "<string>&#0;</string>",
        "<string>\xC3</string>",  // bad UTF-8
        "<unknown/>",
        "<string>a</string><string>b</string>",  // two roots
        "<!DOCTYPE plist [<!ENTITY x \"y\">]><string>&x;</string>",
        "<!-- unterminated",
        "bplist00\x01\x02",
    };
    for (const char* c : cases) {
        CFDataRef d = dataOf(c);
        CFErrorRef error = nullptr;
        CFPropertyListRef p = CFPropertyListCreateWithData(nullptr, d, 0, nullptr, &error);
        EXPECT_EQ(p, nullptr) << c;
        // Stops here on a null error, since the next lines read its code and domain.
        ASSERT_NE(error, nullptr) << c;
        EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListReadCorruptError);
        EXPECT_TRUE(CFEqual(CFErrorGetDomain(error), kCFErrorDomainCocoa));
        CFRelease(error);
        CFStringRef why = nullptr;
        // The older call must refuse the same input. It reports through a string instead of an
        // error object, and the caller owns that string.
        EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, d, 0, &why), nullptr);
        EXPECT_NE(why, nullptr);
        if (why) CFRelease(why);
        CFRelease(d);
    }
}

TEST(PropertyList, DepthIsCapped) {
    // Builds well-formed nesting, so that depth is the sole reason to refuse it: nested(2) gives
    // two opening tags followed by two closing ones.
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<array>";
        for (int i = 0; i < depth; ++i) s += "</array>";
        return s;
    };
    // 64 levels have to be read and 100000 refused. The test leaves open where between them the
    // limit lies. A parser that recursed without a limit could run out of stack on the second.
    CFDataRef ok = dataOf(nested(64));
    CFPropertyListRef p = CFPropertyListCreateWithData(nullptr, ok, 0, nullptr, nullptr);
    EXPECT_NE(p, nullptr);
    if (p) CFRelease(p);
    CFRelease(ok);
    CFDataRef deep = dataOf(nested(100000));
    EXPECT_EQ(CFPropertyListCreateWithData(nullptr, deep, 0, nullptr, nullptr), nullptr);
    CFRelease(deep);

    // Writing refuses a list that contains itself instead of recursing forever.
    CFMutableArrayRef loop = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // The array now retains itself, so its count cannot reach zero through the release below
    // alone.
    CFArrayAppendValue(loop, loop);
    CFErrorRef error = nullptr;
    EXPECT_EQ(CFPropertyListCreateData(nullptr, loop, kCFPropertyListXMLFormat_v1_0, 0, &error), nullptr);
    EXPECT_NE(error, nullptr);
    if (error) CFRelease(error);
    // Empties the array to break the cycle; after that the release frees it.
    CFArrayRemoveAllValues(loop);
    CFRelease(loop);
}

TEST(PropertyList, WriterRefusesWhatIsNotAPropertyList) {
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    SInt32 one = 1;
    CFNumberRef key = CFNumberCreate(nullptr, kCFNumberSInt32Type, &one);
    // The dictionary takes any CF object as a key, so it is the writer that has to notice that XML
    // keys must be strings.
    CFDictionarySetValue(d, key, CFSTR("v"));  // a non-string key
    CFErrorRef error = nullptr;
    EXPECT_EQ(CFPropertyListCreateData(nullptr, d, kCFPropertyListXMLFormat_v1_0, 0, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListWriteInvalidError);
    CFRelease(error);
    EXPECT_FALSE(CFPropertyListIsValid(d, kCFPropertyListXMLFormat_v1_0));
    // The string itself is a valid property list; here the binary format is what gets refused. A
    // null error pointer is allowed.
    EXPECT_EQ(CFPropertyListCreateData(nullptr, CFSTR("x"), kCFPropertyListBinaryFormat_v1_0, 0, nullptr), nullptr);
    CFRelease(key);
    CFRelease(d);
}

// Every truncation and many random byte changes of a valid document are either refused or read
// as some property list; none may crash or read out of bounds (run under ASan).
TEST(PropertyList, FuzzTableOfTruncationsAndMutations) {
    CFMutableDictionaryRef state = makeState();
    CFDataRef xml = CFPropertyListCreateXMLData(nullptr, state);
    std::string text = textOf(xml);
    CFRelease(xml);
    CFRelease(state);

    int refused = 0;
    // Runs from the empty document to the one lacking its last byte; the full text is left out
    // because it would parse.
    for (size_t n = 0; n < text.size(); ++n) {
        std::string cut = text.substr(0, n);
        CFDataRef d = dataOf(cut);
        CFPropertyListRef p = CFPropertyListCreateWithData(nullptr, d, 0, nullptr, nullptr);
        if (p)
            CFRelease(p);
        else
            ++refused;
        CFRelease(d);
    }
    // Only cuts inside the trailing "</plist>\n" can still parse.
    EXPECT_GE(refused, static_cast<int>(text.size()) - 2);

    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    // Mostly characters that matter to the markup, to reach deeper into the parser than random
    // bytes would. C3 opens a two-byte UTF-8 sequence and FF is never valid. The -1 in the uses
    // below leaves out the terminating zero.
    const char alphabet[] = "<>/&;=\"'![]-?#x0aA \n\t\xC3\xFF";
    for (int i = 0; i < 3000; ++i) {
        std::string m = text;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t at = rng() % m.size();
            switch (rng() % 3) {
                case 0: m[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
                // Removes one to eight bytes; erase stops at the end of the string by itself.
                case 1: m.erase(at, 1 + rng() % 8); break;
                default: m.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
            }
            // Keeps the size above zero, as the next edit takes a remainder by it.
            if (m.empty()) m = "<";
        }
        CFDataRef d = dataOf(m);
        CFErrorRef error = nullptr;
        // Asking for mutable leaves as well takes the reader through its mutable strings and data,
        // which the truncation loop does not ask for.
        CFPropertyListRef p = CFPropertyListCreateWithData(nullptr, d, kCFPropertyListMutableContainersAndLeaves, nullptr, &error);
        // Exactly one of the two must be set: a result without an error, or an error without a
        // result.
        EXPECT_TRUE((p == nullptr) != (error == nullptr));
        if (p) CFRelease(p);
        if (error) CFRelease(error);
        CFRelease(d);
    }
}

}  // namespace
