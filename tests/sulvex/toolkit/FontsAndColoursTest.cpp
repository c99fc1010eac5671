/*
 * The global colours and font descriptions are compared with fixed values, and the font bytes with
 * the font files in the source tree. Font bytes come from a resource store, so the last test
 * checks that fetching them leaves the global store as another user set it. The size checks read
 * shared globals and hold as long as code that changes a font restores it.
 */
#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/framework/ResourceStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Copies the font's bytes, or gives an empty vector when the description holds none. The start
// values count as "no font" in case getFont leaves them alone.
std::vector<char> fontBytes(const Tenro::CFontDesc& f)
{
    const char* data = nullptr;
    long length = -1;
    f.getFont(data, length);
    if (!data || length <= 0)
        return {};
    return std::vector<char>(data, data + length);
}

// A file that cannot be opened gives an empty vector, so callers check for that before comparing.
std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Transparent is white with alpha 0, not black, which matters to code that reads its colour
// channels. The table holds references, so the globals themselves are compared.
TEST(TenroColoursTest, StandardColours)
{
    struct Case { const Tenro::CColor& c; Tenro::CColor expected; };
    const Case cases[] = {
        {Tenro::kTransparentCColor, {255, 255, 255, 0}},
        {Tenro::kBlackCColor, {0, 0, 0, 255}},
        {Tenro::kWhiteCColor, {255, 255, 255, 255}},
        {Tenro::kGreyCColor, {127, 127, 127, 255}},
        {Tenro::kRedCColor, {255, 0, 0, 255}},
        {Tenro::kGreenCColor, {0, 255, 0, 255}},
        {Tenro::kBlueCColor, {0, 0, 255, 255}},
        {Tenro::kYellowCColor, {255, 255, 0, 255}},
        {Tenro::kMagentaCColor, {255, 0, 255, 255}},
        {Tenro::kCyanCColor, {0, 255, 255, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.c, c.expected);
}

// The names are lookup keys and need not match the file: "x5rounded.ttf" carries the bytes of the
// bold font. The whole content is compared, so a font changed in the source tree must also be
// embedded anew.
TEST(TenroFontsTest, GlobalsHoldTheEmbeddedFontFiles)
{
    const std::vector<char> sans = readFile(std::string(PLUGINS_SOURCE_DIR) + "/assets/fonts/DejaVuSans.ttf");
    const std::vector<char> bold =
        readFile(std::string(PLUGINS_SOURCE_DIR) + "/assets/fonts/DejaVuSans-Bold.ttf");
    ASSERT_FALSE(sans.empty());
    ASSERT_FALSE(bold.empty());

    struct Case { const Tenro::CFontDesc& f; const char* name; double size; int mode; };
    const Case cases[] = {
        {Tenro::gSystemFont, "libFont.ttf", 12, 2},
        {Tenro::gNormalFontVeryBig, "libFont.ttf", 18, 2},
        {Tenro::gNormalFontBig, "libFont.ttf", 14, 2},
        {Tenro::gNormalFont, "libFont.ttf", 12, 2},
        {Tenro::gNormalFontSmall, "libFont.ttf", 11, 2},
        {Tenro::gNormalFontSmaller, "libFont.ttf", 10, 2},
        {Tenro::gNormalFontVerySmall, "x5rounded.ttf", 7, 2},
        {Tenro::gSymbolFont, "libFont.ttf", 13, 2},
        {Tenro::gNormalFont_NoLCD, "libFont.ttf", 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.f.getName(), nullptr);
        EXPECT_STREQ(c.f.getName(), c.name);
        EXPECT_EQ(c.f.getSize(), c.size);
        EXPECT_EQ(c.f.getFontCacheType(), c.mode);
        EXPECT_EQ(fontBytes(c.f), std::string(c.name) == "libFont.ttf" ? sans : bold);
    }
    // Every description holds its own copy.
    const char* a = nullptr;
    const char* b = nullptr;
    long n = 0;
    Tenro::gNormalFont.getFont(a, n);
    Tenro::gSystemFont.getFont(b, n);
    // The contents are equal, so distinct addresses show that the two descriptions do not share a
    // buffer.
    EXPECT_NE(a, b);

    // These pointers refer to the same objects as the globals, so a size set through one is seen
    // through the other.
    EXPECT_EQ(Tenro::kNormalFont, &Tenro::gNormalFont);
    EXPECT_EQ(Tenro::kNormalFontSmall, &Tenro::gNormalFontSmall);
    EXPECT_EQ(Tenro::kNormalFontVeryBig, &Tenro::gNormalFontVeryBig);
    EXPECT_STREQ(Tenro::libFont, "libFont.ttf");
    EXPECT_STREQ(Tenro::x5Font, "x5rounded.ttf");
}

// A description without a usable font is still a valid object that keeps its name and size. The
// name may be null, and an unknown one is kept as given.
TEST(TenroFontsTest, NullOrUnknownNameHoldsNoBytes)
{
    Tenro::CFontDesc none(nullptr, 9.0, QuarnAGG::FontGray);
    EXPECT_EQ(none.getName(), nullptr);
    EXPECT_TRUE(fontBytes(none).empty());
    EXPECT_EQ(none.getSize(), 9.0);

    Tenro::CFontDesc unknown("missing.ttf", 10.0, QuarnAGG::FontLcd);
    EXPECT_STREQ(unknown.getName(), "missing.ttf");
    // Both start with values that mean nothing, so the test shows that getFont writes null and 0
    // when it has no bytes, instead of leaving them untouched.
    const char* data = reinterpret_cast<const char*>(1);
    long length = -1;
    unknown.getFont(data, length);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);

    unknown.setSize(15.5);
    EXPECT_EQ(unknown.getSize(), 15.5);
}

TEST(TenroFontsTest, FetchingBytesLeavesTheGlobalStoreOpen)
{
    // A font drawn while another user has the global store open (a preset walk, an editor
    // loading its pictures) must not close or replace that user's entries.
    const char blob[] = "not a resource blob";
    // The text holds no entries, and the count of 0 serves as a marker: had the font put its own
    // data into the global store, the count below would differ.
    Arbel::Resource::SetResourcePtr(blob, static_cast<long>(sizeof blob));
    ASSERT_EQ(Arbel::Resource::GetNumberOfResources(), 0);
    Tenro::CFontDesc font("libFont.ttf", 12.0, QuarnAGG::FontLcd);
    EXPECT_FALSE(fontBytes(font).empty());
    EXPECT_EQ(Arbel::Resource::GetNumberOfResources(), 0);
    // Releases the pointer to the local array before that array goes out of scope.
    Arbel::Resource::FreeResources();
}
