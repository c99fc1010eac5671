/*
 * Checks the conversion between parameter values and display text in both directions. A property
 * is given a display kind, a range and a value; the kind selects how renderPropertyText writes the
 * number and which unit follows when the property has no unit text of its own. Custom formatters
 * replace this built-in text until they are cleared with null. Typed text goes the other way
 * through setValue, which reads it by the same kind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "TestListeners.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/PropertyValueTexts.h"

using namespace Arbel;

namespace {
struct TextCase {
    int kind;
    float minimum, maximum, value;
    bool withUnit, fine;
    const char* want;
};

// The default capacity equals the local buffer; a larger one would allow writing past its end.
std::string render(ParameterProperty& p, bool valueOnly, bool withUnit, bool fine, size_t capacity = 256) {
    char text[256];
    renderPropertyText(&p, text, valueOnly, withUnit, fine, capacity);
    return text;
}
}  // namespace

// Note names count octaves from -2: 60 / 12 = 5 makes "C 3", and 127 = 10 * 12 + 7 makes "G 8".
// Notes below zero round downwards, so -1 is "B -3", whereas the integer kind cuts towards zero
// and shows -2.7 as -2.
TEST(ValueTexts, EachDisplayKind) {
    // Gain is shown as 20 * log10(value), so 0.5 gives -6.02 in fine form and -6 otherwise. Very
    // small gains turn into "-oo": 0.0000113 is about -98.9 dB and still prints -99, while
    // 0.000011 is about -99.2 dB and does not.
    const TextCase cases[] = {
        // gain shown in dB: the formats keep their field width of two
        {3, 0.f, 2.f, 1.f, false, false, "+ 0"},
        {3, 0.f, 2.f, 1.f, false, true, "+0.00"},
        {3, 0.f, 2.f, 1.f, true, false, "+ 0dB"},
        {3, 0.f, 2.f, 0.5f, false, false, "-6"},
        {3, 0.f, 2.f, 0.5f, false, true, "-6.02"},
        {3, 0.f, 2.f, 2.f, true, false, "+ 6dB"},
        {3, 0.f, 2.f, 0.f, true, false, "-oodB"},
        {3, 0.f, 2.f, 0.0000113f, false, false, "-99"},
        {3, 0.f, 2.f, 0.000011f, false, false, "-oo"},
        // percentage of the range end
        {1, -1.f, 1.f, -0.5f, false, false, "-50"},
        {1, -1.f, 1.f, 0.5f, false, false, "+50"},
        {1, -1.f, 1.f, 0.f, false, false, "+0"},
        {1, 0.f, 1.f, 0.25f, false, false, "25"},
        {1, 0.f, 1.f, 0.25f, true, false, "25%"},
        {1, 0.f, 1.f, 0.25f, false, true, "25.00"},
        // plain numbers with their kind's unit
        {5, 0.f, 22050.f, 22050.f, true, false, "22050Hz"},
        {5, 0.f, 22050.f, 22050.f, true, true, "22050.0Hz"},
        {0, 0.f, 1000.f, 12.5f, true, true, "12.5ms"},
        {2, 0.f, 100.f, 40.f, true, false, "40%"},
        {4, -24.f, 24.f, -3.f, true, false, "-3dB"},
        {10, 0.f, 10.f, 2.f, true, false, "2"},
        {42, 0.f, 10.f, 2.f, true, true, "2.0"},
        // signed percentage
        {6, -1.f, 1.f, 0.5f, false, false, "+50%"},
        {6, -1.f, 1.f, 0.05f, false, false, "+ 5%"},
        {6, -1.f, 1.f, -0.25f, false, false, "-25%"},
        {6, -1.f, 1.f, -0.25f, false, true, "-25.00%"},
        // semitones and cents
        {7, -12.f, 12.f, 1.25f, false, false, "+1 +25 cent"},
        {7, -12.f, 12.f, -1.5f, false, false, "-1 -50 cent"},
        {7, -12.f, 12.f, 0.f, false, false, "0 0 cent"},
        // switch
        {8, 0.f, 1.f, 0.49f, true, false, "Off"},
        {8, 0.f, 1.f, 0.5f, true, false, "On"},
        // pan
        {9, -1.f, 1.f, 0.25f, false, false, "Right 25"},
        {9, -1.f, 1.f, 0.f, false, false, "Center"},
        {9, -1.f, 1.f, -0.5f, false, false, "Left 50"},
        // note names
        {12, 0.f, 127.f, 60.f, false, false, "C 3"},
        {12, 0.f, 127.f, 61.f, false, false, "C#3"},
        {12, 0.f, 127.f, 64.f, false, false, "E 3"},
        {12, 0.f, 127.f, 0.f, false, false, "C -2"},
        {12, 0.f, 127.f, 127.f, false, false, "G 8"},
        {12, -24.f, 127.f, -1.f, false, false, "B -3"},
        // integer
        {13, -5.f, 5.f, 2.7f, false, false, "2"},
        {13, -5.f, 5.f, -2.7f, false, false, "-2"},
        // ratio
        {14, 1.f, 20.f, 4.f, false, false, " 1 : 4.00"},
        {14, 1.f, 20.f, 12.f, false, false, " 1 : inf"},
    };
    for (const TextCase& c : cases) {
        ParameterProperty p;
        p.setDisplayKind(c.kind);
        p.setMin(c.minimum);
        p.setMax(c.maximum);
        // The value is set last, once the kind and range of the case are in place.
        p.setValue(c.value);
        EXPECT_EQ(render(p, true, c.withUnit, c.fine), c.want)
            << "kind " << c.kind << " value " << c.value << (c.withUnit ? " unit" : "") << (c.fine ? " fine" : "");
    }
}

TEST(ValueTexts, EveryNoteNumberHasItsOwnName) {
    ParameterProperty p;
    p.setDisplayKind(12);
    p.setMax(127.f);
    std::set<std::string> names;
    for (int n = 0; n < 128; ++n) {
        p.setValue(float(n));
        // The set drops repeated texts, so two notes sharing a name would leave fewer than 128.
        names.insert(render(p, true, false, false));
    }
    EXPECT_EQ(names.size(), 128u);
}

TEST(ValueTexts, NameUnitTextAndFormatters) {
    // The empty unit field lets the display kind supply "dB"; the second property brings its own
    // "oct", which is used instead.
    ParameterPropertySetup rec{"GAIN.IN", "Input Gain", "In", "", 0.f, 2.f, 1.f, 1.f, 1, 0.f, 3, 0, 1};
    ParameterProperty p;
    p.setup(&rec);
    EXPECT_EQ(render(p, false, true, false), "Input Gain: + 0dB");

    ParameterPropertySetup own{"Q", "Width", "W", "oct", 0.f, 4.f, 2.f, 2.f, 1, 0.f, 15, 0, 1};
    ParameterProperty q;
    q.setup(&own);
    EXPECT_EQ(render(q, true, true, true), "2.0oct");
    char unit[8];
    EXPECT_STREQ(q.getUnitName(unit, sizeof unit), "oct");

    // The formatter is told whether a unit is wanted and has to write it itself.
    p.setRenderFunction([](float v, char* text, bool withUnit) { std::strcpy(text, withUnit ? "U" : "N"); });
    EXPECT_EQ(render(p, true, true, false), "U");  // no framework unit after a formatter
    p.setRenderFunction(nullptr);
    static int userTag = 7;
    p.setUserData(&userTag);
    // The extended formatter receives the pointer given to setUserData, here that of userTag, and
    // its text still gets the name prefix.
    p.setRenderFunctionEx([](ParameterProperty*, float v, char* text, bool, void* data) {
        std::snprintf(text, 256, "x%d:%.1f", *static_cast<int*>(data), v);
    });
    EXPECT_EQ(render(p, false, true, false), "Input Gain: x7:1.0");

    char dual[256];
    p.setRenderFunctionEx(nullptr);
    // Both parts come out in the fine form with units. A null second property drops the separator
    // as well.
    renderDualPropertyText(&p, &q, dual);
    EXPECT_STREQ(dual, "Input Gain: +0.00dB / Width: 2.0oct");
    renderDualPropertyText(&p, nullptr, dual);
    EXPECT_STREQ(dual, "Input Gain: +0.00dB");
}

TEST(ValueTexts, TextsAreCutToTheCallersCapacity) {
    ParameterPropertySetup rec{"F", "A rather long parameter name", "F", "", 0.f, 22050.f, 22050.f, 1.f, 1, 0.f, 5, 0, 1};
    ParameterProperty p;
    p.setup(&rec);
    char text[12];
    std::memset(text, 'x', sizeof text);
    // The capacity includes the terminator, so 12 bytes leave room for 11 characters.
    renderPropertyText(&p, text, false, true, true, sizeof text);
    EXPECT_STREQ(text, "A rather lo");
    renderPropertyText(nullptr, text, false, true, true, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST(ValueTexts, RenderValuesAsStringUsesKindAndRangeOnly) {
    ParameterPropertySetup rec{"G", "Gain", "G", "", 0.f, 2.f, 1.f, 1.f, 1, 0.f, 3, 0, 1};
    ParameterProperty p;
    p.setup(&rec);
    char text[64];
    // 3 lies above the maximum of 2 and is limited first, so the text shows 20 * log10(2) = 6.02.
    Helpers::renderValuesAsString(text, 3.f, &p);
    EXPECT_STREQ(text, "+6.02dB");
    EXPECT_FLOAT_EQ(p.getValue(), 1.f);  // the property is not touched

    ParameterPropertySetup hz{"F", "Freq", "F", "Hz!", 40.f, 22050.f, 1000.f, 1000.f, 1, 30.f, 15, 0, 1};
    ParameterProperty f;
    f.setup(&hz);
    Helpers::renderValuesAsString(text, 10.f, &f);
    EXPECT_STREQ(text, "40.0");  // clamped to the range, without the own unit text
}

TEST(ValueTexts, ParsingTypedTextsByKind) {
    // Text is read in the unit shown: -6 dB becomes 10^(-6/20) = 0.501187, and 50 percent of a
    // range ending at 1 becomes 0.5. The letters after the number in "440Hz" are ignored, and a
    // number beyond the range such as 1e300 ends at the limit, here 20000.
    struct Case {
        int kind;
        float minimum, maximum;
        const char* text;
        float want;
    } cases[] = {
        {3, 0.f, 2.f, "-6", 0.501187f},
        {3, 0.f, 2.f, "-oo", 1.f},
        {1, 0.f, 1.f, "50", 0.5f},
        {14, 1.f, 20.f, " 1 : inf", 20.f},
        {14, 1.f, 20.f, " 1 : -inf", 1.f},
        {14, 1.f, 20.f, " 1 : 4.5", 4.5f},
        {14, 1.f, 20.f, "3:1", 1.f},
        {14, 1.f, 20.f, "7", 7.f},
        {5, 20.f, 20000.f, "440Hz", 440.f},
        {5, 20.f, 20000.f, "abc", 20.f},
        {5, 20.f, 20000.f, "1e300", 20000.f},
        {5, 20.f, 20000.f, "nan", 20.f},
    };
    for (const Case& c : cases) {
        ParameterProperty p;
        p.setDisplayKind(c.kind);
        p.setMin(c.minimum);
        p.setMax(c.maximum);
        fwtest::RecordingListener l("L", nullptr);
        p.AddListener(&l, false);
        p.setValue(c.text);
        EXPECT_NEAR(p.getValue(), c.want, 1e-5f) << "kind " << c.kind << " text '" << c.text << "'";
        // Each typed text sends exactly one change, even "abc", which holds no number; a null text
        // sends none.
        EXPECT_EQ(l.changed, 1);
        p.setValue(static_cast<const char*>(nullptr));
        EXPECT_EQ(l.changed, 1);
        // The listener is declared after the property and so is destroyed first; it has to be
        // removed before that.
        p.ForgetListener(&l);
    }
}

TEST(ValueTexts, TextParametersKeepAtMostTheirBuffer) {
    ParameterProperty p;
    p.setDisplayKind(11);
    char small[8];
    // For this kind the typed text goes into the caller's buffer with the given size as limit, so
    // 8 bytes hold 7 characters and the terminator.
    p.setUserData(small, sizeof small);
    p.setValue("A preset name that is long");
    EXPECT_STREQ(small, "A prese");
    char big[400];
    p.setUserData(big, sizeof big);
    std::string longText(300, 'n');
    p.setValue(longText.c_str());
    // A limit of 255 characters applies as well, although this buffer has room for 399.
    EXPECT_EQ(std::strlen(big), 255u);
    EXPECT_FLOAT_EQ(p.getValue(), 0.f);
}
