/*
 * Checks the basic CoreFoundation types: strings, numbers, data, arrays, dictionaries and URLs.
 * Each test creates objects through the C interface, compares contents or reference counts, and
 * releases what it created, since a Create or Copy call hands over one reference while a Get call
 * does not. Many cases probe the edges: undecodable bytes, short buffers, indexes out of range,
 * lossy conversions and attempts to change immutable objects. The tests share no objects of their
 * own beyond constant strings, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The marker keeps a failed conversion apart from a string that is really empty.
std::string utf8Of(CFStringRef s) {
    char buf[512];
    return CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8) ? buf : "<fail>";
}

TEST(CFRefCount, RetainReleaseAndAtomicity) {
    CFStringRef s = CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    EXPECT_EQ(CFRetain(s), s);
    EXPECT_EQ(CFGetRetainCount(s), 2);

    // Four threads each do 10000 balanced pairs while two references are held here, so the count
    // cannot reach zero meanwhile. A count that was not atomic could lose updates and end at
    // something other than 2.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([s] {
            for (int i = 0; i < 10000; ++i) {
                CFRetain(s);
                CFRelease(s);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(CFGetRetainCount(s), 2);
    CFRelease(s);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s);  // freed here; ASan reports a leak or a double free otherwise
}

TEST(CFRefCount, ConstantStringsAreUniquedAndImmortal) {
    CFStringRef a = CFSTR("constant key");
    CFStringRef b = CFSTR("constant key");
    EXPECT_EQ(a, b);
    // Two releases without any retain would free an ordinary string; a constant one must ignore
    // them and stay readable.
    CFRelease(a);
    CFRelease(a);
    EXPECT_EQ(utf8Of(b), "constant key");
    EXPECT_EQ(CFGetTypeID(a), CFStringGetTypeID());
}

TEST(CFString, EncodingsRoundTripAndRefuseInvalidBytes) {
    // Each accepted row is decoded, compared as UTF-8 and encoded back. The same accented e is C3
    // A9 in UTF-8, E9 in Latin-1 and 8E in Mac Roman, while 80 in Windows Latin-1 is the euro
    // sign.
    struct Case {
        const char* bytes;
        CFStringEncoding enc;
        const char* utf8;  // nullptr: refused
    } cases[] = {
        {"plain", kCFStringEncodingASCII, "plain"},
        {"\xC3\xA9t\xC3\xA9", kCFStringEncodingUTF8, "\xC3\xA9t\xC3\xA9"},
        {"\xE9t\xE9", kCFStringEncodingISOLatin1, "\xC3\xA9t\xC3\xA9"},
        {"\x8Et\x8E", kCFStringEncodingMacRoman, "\xC3\xA9t\xC3\xA9"},
        {"\x80", kCFStringEncodingWindowsLatin1, "\xE2\x82\xAC"},
        {"\xC3", kCFStringEncodingUTF8, nullptr},          // truncated sequence
        {"\xC0\xAF", kCFStringEncodingUTF8, nullptr},      // overlong
        {"\xED\xA0\x80", kCFStringEncodingUTF8, nullptr},  // surrogate
        {"caf\xE9", kCFStringEncodingASCII, nullptr},
    };
    for (const Case& c : cases) {
        CFStringRef s = CFStringCreateWithCString(nullptr, c.bytes, c.enc);
        if (!c.utf8) {
            EXPECT_EQ(s, nullptr) << c.bytes;
            // A refused string is null, so there is nothing to convert or release.
            continue;
        }
        ASSERT_NE(s, nullptr) << c.bytes;
        EXPECT_EQ(utf8Of(s), c.utf8);
        char back[64];
        // Uses the source encoding again, so the original bytes must come back exactly.
        ASSERT_TRUE(CFStringGetCString(s, back, sizeof back, c.enc));
        EXPECT_STREQ(back, c.bytes);
        CFRelease(s);
    }
}

TEST(CFString, GetCStringIsBoundedAndLengthCountsUTF16) {
    CFStringRef s = CFStringCreateWithCString(nullptr, "h\xC3\xA9llo \xF0\x9F\x8E\xB5", kCFStringEncodingUTF8);
    EXPECT_EQ(CFStringGetLength(s), 8);  // six letters and a space, then the note as a surrogate pair
    char small[4] = {'x', 'x', 'x', 'x'};
    // The text needs 11 bytes in UTF-8 and a terminator, which 4 bytes cannot hold. The call fails
    // and leaves an empty string, not a cut one.
    EXPECT_FALSE(CFStringGetCString(s, small, sizeof small, kCFStringEncodingUTF8));
    EXPECT_EQ(small[0], '\0');
    char latin[32];
    EXPECT_FALSE(CFStringGetCString(s, latin, sizeof latin, kCFStringEncodingISOLatin1));  // the note has no Latin-1 form
    EXPECT_NE(CFStringGetCStringPtr(s, kCFStringEncodingUTF8), nullptr);
    // The direct pointer is refused for ASCII, because this text has characters ASCII cannot
    // express.
    EXPECT_EQ(CFStringGetCStringPtr(s, kCFStringEncodingASCII), nullptr);
    CFRelease(s);
}

TEST(CFString, CompareFindAndMutate) {
    EXPECT_EQ(CFStringCompare(CFSTR("WAV"), CFSTR("wav"), kCFCompareCaseInsensitive), kCFCompareEqualTo);
    // Compared by code, W (57 in hexadecimal) comes before w (77).
    EXPECT_EQ(CFStringCompare(CFSTR("WAV"), CFSTR("wav"), 0), kCFCompareLessThan);
    // The digits are read as whole numbers, 10 against 9. Character by character, 1 would sort
    // before 9 and reverse the result.
    EXPECT_EQ(CFStringCompare(CFSTR("a10"), CFSTR("a9"), kCFCompareNumerically), kCFCompareGreaterThan);
    // "Preset" takes indexes 0 to 5, so the match starts at 6.
    EXPECT_EQ(CFStringFind(CFSTR("Preset.FXP"), CFSTR(".fxp"), kCFCompareCaseInsensitive).location, 6);

    CFMutableStringRef m = CFStringCreateMutable(nullptr, 0);
    CFStringAppend(m, CFSTR("ab"));
    // Source and target are the same object, so the append must cope with its source growing or
    // moving: "ab" becomes "abab" and no more.
    CFStringAppend(m, m);
    CFStringAppendCString(m, "\xC3\xA9", kCFStringEncodingUTF8);
    EXPECT_EQ(utf8Of(m), "abab\xC3\xA9");
    // The casts force a constant string into a mutating call, to show that the object itself knows
    // it is immutable.
    CFStringAppend(reinterpret_cast<CFMutableStringRef>(const_cast<void*>(static_cast<const void*>(CFSTR("x")))),
                   CFSTR("y"));  // immutable: ignored
    EXPECT_EQ(utf8Of(CFSTR("x")), "x");
    CFRelease(m);
}

TEST(CFString, FormatIsBoundedAndNeverWritesThroughPercentN) {
    int untouched = 7;
    // The %n prints and writes nothing but still uses up its argument. Were &untouched not
    // skipped, the following %5s would take it instead of "ab".
    CFStringRef s = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%d-%s-%@-%.2f%n|%5s|%%"), 42, "name", CFSTR("obj"),
                                             1.5, &untouched, "ab");
    EXPECT_EQ(utf8Of(s), "42-name-obj-1.50|   ab|%");
    EXPECT_EQ(untouched, 7);
    CFRelease(s);
    std::string big(100000, 'x');
    CFStringRef b = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%s"), big.c_str());
    // The 100000 characters are cut at the limit of 65536.
    EXPECT_EQ(CFStringGetLength(b), 64 * 1024);
    CFRelease(b);
}

TEST(CFNumber, ConversionsReportLoss) {
    SInt32 i = 70000;
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &i);
    SInt16 small = 0;
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt16Type, &small));
    // 70000 does not fit in 16 bits, so the nearest limit, 32767, is stored and false reports the
    // loss.
    EXPECT_EQ(small, INT16_MAX);
    SInt64 wide = 0;
    EXPECT_TRUE(CFNumberGetValue(n, kCFNumberSInt64Type, &wide));
    EXPECT_EQ(wide, 70000);
    Float64 d = 0;
    EXPECT_TRUE(CFNumberGetValue(n, kCFNumberFloat64Type, &d));
    EXPECT_EQ(d, 70000.0);
    EXPECT_FALSE(CFNumberIsFloatType(n));

    Float32 f = 2.5f;
    CFNumberRef fn = CFNumberCreate(nullptr, kCFNumberFloat32Type, &f);
    SInt32 truncated = 0;
    // The fraction is dropped and 2 is stored all the same; the false result is the only sign that
    // 2.5 was not kept.
    EXPECT_FALSE(CFNumberGetValue(fn, kCFNumberSInt32Type, &truncated));
    EXPECT_EQ(truncated, 2);
    EXPECT_TRUE(CFNumberIsFloatType(fn));

    Float64 two = 70000.0;
    CFNumberRef dn = CFNumberCreate(nullptr, kCFNumberFloat64Type, &two);
    EXPECT_TRUE(CFEqual(n, dn));
    // An integer and a float of equal value compare equal, so their hashes must agree too, or one
    // could not find the other as a dictionary key.
    EXPECT_EQ(CFHash(n), CFHash(dn));
    // An unknown number type gives null, as its size cannot be known.
    EXPECT_EQ(CFNumberCreate(nullptr, 99, &i), nullptr);
    CFRelease(n);
    CFRelease(fn);
    CFRelease(dn);
}

TEST(CFData, CopiesAndMutates) {
    const UInt8 bytes[] = {1, 2, 3};
    CFDataRef d = CFDataCreate(nullptr, bytes, 3);
    EXPECT_EQ(CFDataGetLength(d), 3);
    // The object holds its own copy, so the caller's array may change or go away.
    EXPECT_NE(CFDataGetBytePtr(d), bytes);
    EXPECT_EQ(CFDataGetTypeID(), CFGetTypeID(d));
    CFMutableDataRef m = CFDataCreateMutable(nullptr, 0);
    CFDataAppendBytes(m, bytes, 3);
    // Equality looks at the bytes; it does not matter that one object is mutable.
    EXPECT_TRUE(CFEqual(d, m));
    // The source lies inside the buffer being extended, so its bytes must survive if growing moves
    // that buffer.
    CFDataAppendBytes(m, CFDataGetBytePtr(m), 3);
    EXPECT_EQ(CFDataGetLength(m), 6);
    // Immutable data gives out no writable pointer, even when cast to the mutable type.
    EXPECT_EQ(CFDataGetMutableBytePtr(reinterpret_cast<CFMutableDataRef>(const_cast<void*>(static_cast<const void*>(d)))),
              nullptr);
    UInt8 out[8] = {};
    // The data is 1 2 3 1 2 3, so a range of 10 from index 4 yields only 2 and 3 and leaves out[2]
    // at its initial 0.
    CFDataGetBytes(m, CFRangeMake(4, 10), out);  // clipped to the data
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 0);
    // A length of 4 with no bytes to copy is refused.
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, 4), nullptr);
    CFRelease(d);
    CFRelease(m);
}

TEST(CFCollections, ArraysAndDictionariesRetainTheirMembers) {
    // Created at run time instead of with CFSTR, because constant strings do not count references
    // and the checks below rely on exact counts.
    CFStringRef key = CFStringCreateWithCString(nullptr, "key", kCFStringEncodingUTF8);
    CFStringRef value = CFStringCreateWithCString(nullptr, "value", kCFStringEncodingUTF8);

    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(d, key, value);
    // One reference is held here and one by the dictionary.
    EXPECT_EQ(CFGetRetainCount(key), 2);
    EXPECT_EQ(CFGetRetainCount(value), 2);
    EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("key")), value);  // looked up by equality
    EXPECT_TRUE(CFDictionaryContainsKey(d, CFSTR("key")));

    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(a, value);
    EXPECT_EQ(CFGetRetainCount(value), 3);
    EXPECT_EQ(CFArrayGetValueAtIndex(a, 0), value);
    // An index outside the array gives null and reads no memory beyond it.
    EXPECT_EQ(CFArrayGetValueAtIndex(a, 1), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(a, -1), nullptr);

    // Removing through an equal but different key must release the stored key and value, not the
    // one passed in. The value keeps two references: ours and the array's.
    CFDictionaryRemoveValue(d, CFSTR("key"));
    EXPECT_EQ(CFGetRetainCount(key), 1);
    EXPECT_EQ(CFGetRetainCount(value), 2);
    CFDictionarySetValue(d, key, value);
    CFRelease(d);  // releases its members
    EXPECT_EQ(CFGetRetainCount(key), 1);
    CFRelease(a);
    EXPECT_EQ(CFGetRetainCount(value), 1);

    // Without callbacks the pointers are stored as they are.
    CFMutableArrayRef raw = CFArrayCreateMutable(nullptr, 120, nullptr);
    int marker = 0;
    // The address of an int is no CF object, so an attempt to retain it would touch unrelated
    // memory.
    CFArrayAppendValue(raw, &marker);
    EXPECT_EQ(CFArrayGetValueAtIndex(raw, 0), &marker);
    CFRelease(raw);
    CFRelease(key);
    CFRelease(value);
}

TEST(CFCollections, DictionaryKeepsEntriesInOrderAcrossRemovals) {
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // The test keeps its own reference to each key, so removed ones stay valid for the calls
    // further down.
    std::vector<CFStringRef> keys;
    for (int i = 0; i < 100; ++i) {
        CFStringRef k = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("k%d"), i);
        SInt32 v = i;
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
        CFDictionarySetValue(d, k, n);
        // The dictionary holds its own reference to the number by now.
        CFRelease(n);
        keys.push_back(k);
    }
    for (int i = 0; i < 100; i += 2) CFDictionaryRemoveValue(d, keys[i]);
    // An assertion, because the call below writes as many entries as the dictionary holds into
    // vectors of exactly 50.
    ASSERT_EQ(CFDictionaryGetCount(d), 50);
    std::vector<const void*> ks(50), vs(50);
    CFDictionaryGetKeysAndValues(d, ks.data(), vs.data());
    for (int i = 0; i < 50; ++i) {
        SInt32 v = -1;
        CFNumberGetValue(static_cast<CFNumberRef>(vs[i]), kCFNumberSInt32Type, &v);
        // With the even keys gone, position i must hold 2 * i + 1: 1 at position 0 and 99 at
        // position 49.
        EXPECT_EQ(v, 2 * i + 1);
        EXPECT_TRUE(CFEqual(ks[i], keys[2 * i + 1]));
        // Lookups must still reach the right entry once removals have shifted the positions.
        EXPECT_EQ(CFDictionaryGetValue(d, keys[2 * i + 1]), vs[i]);
    }
    for (CFStringRef k : keys) CFRelease(k);
    CFRelease(d);
}

TEST(CFURL, FilePathsAndTextURLs) {
    const char* path = "/tmp/x/Sulvex.bundle/Contents/MacOS/Sulvex.so";
    CFURLRef u = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                         static_cast<CFIndex>(std::strlen(path)), false);
    CFURLRef up = u;
    // The three steps remove Sulvex.so, then MacOS, then Contents.
    for (int i = 0; i < 3; ++i) {
        CFURLRef next = CFURLCreateCopyDeletingLastPathComponent(nullptr, up);
        // Intermediate URLs are released as soon as the next one exists; u itself is kept and
        // released at the end.
        if (up != u) CFRelease(up);
        up = next;
    }
    UInt8 buf[256];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(up, true, buf, sizeof buf));
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "/tmp/x/Sulvex.bundle");
    EXPECT_TRUE(CFURLHasDirectoryPath(up));
    // The path is 20 characters and a terminator, so 5 bytes must make the call fail and not yield
    // a cut path.
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(up, true, buf, 5));
    CFRelease(up);
    CFRelease(u);

    const char* spaced = "/tmp/a b/c";
    CFURLRef s = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(spaced), 10, false);
    // The URL text has the space percent-encoded, while the file system path below has it back as
    // a plain space.
    EXPECT_EQ(utf8Of(CFURLGetString(s)), "file:///tmp/a%20b/c");
    CFStringRef p = CFURLCopyFileSystemPath(s, kCFURLPOSIXPathStyle);
    EXPECT_EQ(utf8Of(p), "/tmp/a b/c");
    CFRelease(p);
    CFRelease(s);

    const char* web = "https://example.com/docs/index.html";
    CFURLRef w = CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(web), static_cast<CFIndex>(std::strlen(web)),
                                      kCFStringEncodingUTF8, nullptr);
    ASSERT_NE(w, nullptr);
    // Resolved against the folder /docs/: ".." leaves it, which gives /img/a.png on the same host.
    CFURLRef rel = CFURLCreateWithString(nullptr, CFSTR("../img/a.png"), w);
    CFURLRef abs = CFURLCopyAbsoluteURL(rel);
    EXPECT_EQ(utf8Of(CFURLGetString(abs)), "https://example.com/img/a.png");
    CFRelease(abs);
    CFRelease(rel);
    CFRelease(w);

    // In turn: no text, a space in the scheme, a space in the host, a percent sign without hex
    // digits, and no scheme while there is no base URL to supply one.
    for (const char* bad : {"", "has space://x", "http://a b", "http://x/%zz", "no-scheme"}) {
        CFURLRef b = CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bad),
                                          static_cast<CFIndex>(std::strlen(bad)), kCFStringEncodingUTF8, nullptr);
        EXPECT_EQ(b, nullptr) << bad;
    }
}

}  // namespace
