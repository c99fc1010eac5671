/*
 * Pins down the parameter table as a host sees it: count, order, identifiers, defaults and display
 * texts. Parameters are reached by index, by automatable index or by identifier, and their texts
 * are rendered through the same property objects. The global limiter and preset name are
 * properties of the instance that live outside the numbered set. Index and tag agree with the
 * position in ps_plain, so reordering or renaming records breaks these tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sulvex/effect/CSulvex.h"
#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/framework/PropertyValueTexts.h"

namespace {

using Arbel::ParameterProperty;
using Sulvex::CSulvex;

// The buffer starts zeroed, so a renderer that writes nothing yields an empty string instead of
// stray memory.
std::string text(ParameterProperty* p, bool withUnit) {
    char buffer[Arbel::kPropertyTextSize] = {};
    Arbel::renderPropertyText(p, buffer, true, withUnit, true);
    return buffer;
}

TEST(ParameterTable, NewInstanceHas41ParametersAndTwelveAutomatable) {
    CSulvex fx(nullptr);
    EXPECT_EQ(fx.getParameterCount(), 41);
    // The automatable parameters are the first twelve, so index 11 is the last valid one and 12
    // returns null. The loop checks the same boundary from the other side, through isAutomatable
    // on all 41 records.
    EXPECT_EQ(fx.getParameterCount_automateable(), 12);
    EXPECT_STREQ(fx.getParameterProperty_automateable(11)->getID(), "FILTERMODE");
    EXPECT_EQ(fx.getParameterProperty_automateable(12), nullptr);
    for (int i = 0; i < 41; ++i) {
        ParameterProperty* p = fx.getParameterProperty(i);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->getTag(), i);
        EXPECT_STREQ(p->getID(), Sulvex::ps_plain[i].identifier) << i;
        EXPECT_EQ(p->isAutomatable(), i < 12) << i;  // record 33 included
    }
}

TEST(ParameterTable, NewInstanceHoldsClampedDefaults) {
    CSulvex fx(nullptr);
    struct Case {
        const char* id;
        float value;
    } cases[] = {
        {"HIGHPASSFREQ", 0.001f}, {"LFO BPM", 29.f}, {"RingModFreq", 200.f}, {"LOWPASSFREQ", 22050.f},
        {"LP Release", 50.f},     {"LOWPASSSLOPE", 2.f}, {"INPUTGAIN", 1.f},     {"LimitRelease", 50.f},
    };
    for (const Case& c : cases) {
        ParameterProperty* p = fx.getParameterProperty(c.id);
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_FLOAT_EQ(p->getValue(), c.value) << c.id;
    }
    // The default of 29 is displayed as a word instead of a number, unlike 120 in the text table
    // further down.
    EXPECT_EQ(text(fx.getParameterProperty("LFO BPM"), true), "Host");
}

TEST(ParameterTable, LookupByIdentifierIsExact) {
    CSulvex fx(nullptr);
    EXPECT_EQ(fx.getParameterProperty("RinkModLinkFreqPerc."), fx.getParameterProperty(40));
    // Without its final dot the name matches nothing, although the identifier of parameter 39 is a
    // prefix of it. The spelling, including "Rink", is part of the lookup key: a corrected one
    // finds no parameter.
    EXPECT_EQ(fx.getParameterProperty("RinkModLinkFreqPerc"), nullptr);
    EXPECT_EQ(fx.getParameterProperty("RingModLinkFreqPerc."), nullptr);
    EXPECT_EQ(fx.getParameterProperty("RinkModLinkFreq"), fx.getParameterProperty(39));
}

TEST(ParameterTable, ValueTexts) {
    CSulvex fx(nullptr);
    struct Case {
        const char* id;
        float value;
        bool withUnit;
        const char* expected;
    } cases[] = {
        {"FILTERMODE", 0.f, true, "Bandpass"},
        {"FILTERMODE", 1.f, true, "Notch"},
        {"DISTPREPOST", 0.f, true, "pre Filter"},
        {"DISTPREPOST", 1.f, true, "post Filter"},
        {"RATE_PREPOST", 1.f, false, "post Filter"},
        {"MEASUREPOINT", 100.f, true, "All"},
        {"MEASUREPOINT", 4000.f, true, "4.00kHz"},
        {"MEASUREPOINT", 4000.f, false, "4.00k"},
        {"MEASUREPOINT", 999.f, true, "999.00Hz"},
        {"LimitRelease", 1.f, true, "Auto"},
        {"LimitRelease", 110.f, true, "110 ms"},
        {"LimitRelease", 110.f, false, " 110"},
        {"LFO Shape", 3.f, true, "Dbl Sine"},
        {"LFO Shape", 3.99f, true, "Dbl Sine"},
        {"LFO Shape", 4.f, true, "Mod. Sine"},
        {"LFO BPM", 120.f, true, "120"},
        {"LINKFILTERS", 1.f, true, "On"},
    };
    // Several rows sit at the edges of a rule: 999 stays in Hz while 4000 turns to kHz, 100 on the
    // measure point reads "All", and a release of 1 reads "Auto". For list parameters the value is
    // truncated, so 3.99 still shows entry 3. Without its unit the release keeps a leading space,
    // " 110".
    for (const Case& c : cases) {
        ParameterProperty* p = fx.getParameterProperty(c.id);
        ASSERT_NE(p, nullptr) << c.id;
        p->setValue(c.value);
        EXPECT_EQ(text(p, c.withUnit), c.expected) << c.id << " at " << c.value;
    }
}

TEST(ParameterTable, LfoRateFollowsSync) {
    CSulvex fx(nullptr);
    ParameterProperty* rate = fx.getParameterProperty("LFO Rate");
    ParameterProperty* sync = fx.getParameterProperty("LFO Sync");
    struct Case {
        float sync;
        float normalized;  // < 0: use the plain value below
        float plain;
        const char* expected;
    } cases[] = {
        {1.f, 0.f, 0.f, "4/1"},       {1.f, 1.f, 0.f, "1/16D"},     {1.f, 8.f / 23.f, 0.f, "4/1T"},
        {0.f, -1.f, 0.15f, "0.150Hz"}, {0.f, -1.f, 2.5f, "2.50Hz"},
    };
    for (const Case& c : cases) {
        // Sync is set before the rate because it decides how the rate is shown: as a note length
        // when on, in hertz when off. In sync the normalized position picks one of 24 entries, 0
        // being the first, 8/23 the one at index 8 and 1 the last.
        sync->setValue(c.sync);
        if (c.normalized >= 0.f)
            rate->setValue_Normalized(c.normalized);
        else
            rate->setValue(c.plain);
        EXPECT_EQ(text(rate, true), c.expected);
    }
    char buffer[Arbel::kPropertyTextSize];
    // Called directly with a null last argument, the renderer must still fill the buffer, here
    // with an error text. The buffer is not initialised, so the text can only come from this call.
    Sulvex::renderLFOSpeed(rate, 1.f, buffer, true, nullptr);
    EXPECT_STREQ(buffer, "Error");
}

TEST(ParameterTable, GlobalLimiterProperty) {
    CSulvex fx(nullptr);
    ParameterProperty* g = fx.getGlobalLimiterProperty();
    EXPECT_STREQ(g->getID(), "GLOBAL.LIMITER");
    // Tag 1000 lies well outside the 0 to 40 used by the numbered parameters, so the two cannot
    // collide.
    EXPECT_EQ(g->getTag(), 1000);
    EXPECT_FLOAT_EQ(g->getValue(), 1.f);
    EXPECT_EQ(text(g, true), "Preset");
    g->setValue(0.f);
    EXPECT_EQ(text(g, true), "Gbl.OFF");
    EXPECT_EQ(fx.getParameterProperty("GLOBAL.LIMITER"), nullptr);  // not in the manager
    ParameterProperty* name = fx.getNameProperty();
    EXPECT_STREQ(name->getID(), "PRESETNAME");
    EXPECT_EQ(name->getTag(), 0x504E414D);  // "MANP" little-endian
    EXPECT_STREQ(fx.getPresetName(), "Init");
}

}  // namespace
