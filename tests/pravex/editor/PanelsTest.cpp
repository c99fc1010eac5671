// The Pravex1Demo editor's section panels in a host window: part B's panels cover exactly their
// regions, the stepped knobs give their numbers of values, the pitch-bend wheel springs back, the
// meters take no mouse, the modulation menus show "- " inside their slots when set to none; and the
// header's voice counter on its own.
#include <gtest/gtest.h>

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnit.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/au/AuPlugin.h"
#include "host/lib/EditorHost.h"
#include "host/lib/EditorScript.h"
#include "host/lib/PluginLoader.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "pravex/editor/MixerPanels.h"

using namespace host;

namespace {

const bool kFakeClock = (platform::useFakeClock(0.0), true);

// Screenshots for a person to look at, under the build tree.
std::string shotPath(const char* name)
{
    const std::string dir = PLUGINS_BINARY_DIR "/test-output/pravex-panels";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

struct Editor {
    std::unique_ptr<Plugin> plugin =
        loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle", Api::AudioUnit);
    AudioUnit unit = static_cast<au::AuPlugin&>(*plugin).unit();
    std::unique_ptr<EditorSession> session;

    Editor()
    {
        AudioUnitInitialize(unit);
        session = openEditor(*plugin);
        platform::desktop::advanceMs(1100);  // the first idle
    }
    void set(int i, float v)
    {
        AudioUnitSetParameter(unit, static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0, v, 0);
    }
    float get(int i) const
    {
        AudioUnitParameterValue v = -1;
        AudioUnitGetParameter(unit, static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0, &v);
        return v;
    }
    // Runs an editor script; returns the values its "param" lines printed.
    std::vector<float> play(const std::string& script)
    {
        std::ostringstream out;
        runEditorScript(parseEditorScript(script, "t", session->width(), session->height()), "t", *session,
                        *plugin, out);
        std::vector<float> values;
        std::istringstream lines(out.str());
        std::string line;
        while (std::getline(lines, line)) {
            const size_t eq = line.find(" = ");
            if (line.rfind("param ", 0) == 0 && eq != std::string::npos)
                values.push_back(std::stof(line.substr(eq + 3)));
        }
        return values;
    }
    std::vector<uint8_t> pixels() const
    {
        platform::Surface s = platform::windowSurface(session->window());
        std::vector<uint8_t> out;
        for (int y = 0; y < s.height; ++y)
            out.insert(out.end(), s.pixels + size_t(y) * s.rowBytes, s.pixels + size_t(y) * s.rowBytes + s.width * 4);
        return out;
    }
};

struct Region {
    int l, t, r, b;  // right and bottom exclusive
    bool inside(int x, int y) const { return x >= l && x < r && y >= t && y < b; }
};

}  // namespace

TEST(PravexPanels, PartBArtCoversThePartRegionsAndNothingElse)
{
    Editor e;
    e.set(241, 0.f);
    platform::desktop::advanceMs(100);
    const std::vector<uint8_t> partA = e.pixels();
    platform::desktop::screenshot(e.session->window(), shotPath("part-a.png"));
    e.set(241, 1.f);
    platform::desktop::advanceMs(100);
    const std::vector<uint8_t> partB = e.pixels();
    platform::desktop::screenshot(e.session->window(), shotPath("part-b.png"));

    const Region regions[] = {{30, 31, 877, 139}, {30, 136, 245, 254}};
    const Region partSwitch{399, 4, 443, 26};  // the header's switch shows parameter 241 itself
    const int w = e.session->width(), h = e.session->height();
    int changedInside[2] = {}, changedOutside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 4;
            const bool changed = partA[i] != partB[i] || partA[i + 1] != partB[i + 1] || partA[i + 2] != partB[i + 2];
            if (!changed)
                continue;
            if (regions[0].inside(x, y))
                ++changedInside[0];
            else if (regions[1].inside(x, y))
                ++changedInside[1];
            else if (!partSwitch.inside(x, y))
                ++changedOutside, ADD_FAILURE_AT(__FILE__, __LINE__) << "changed at " << x << "," << y;
            if (changedOutside > 5)
                return;
        }
    EXPECT_GT(changedInside[0], 1000);
    EXPECT_GT(changedInside[1], 100);
    EXPECT_EQ(changedOutside, 0);

    // Back to part A: the frame's own picture shows through again.
    e.set(241, 0.9f);  // still part B
    platform::desktop::advanceMs(100);
    EXPECT_EQ(e.pixels(), partB);
    e.set(241, 0.f);
    platform::desktop::advanceMs(100);
    EXPECT_EQ(e.pixels(), partA);
}

TEST(PravexPanels, SteppedKnobsGiveTheirNumbersOfValues)
{
    const struct {
        int parameter;
        int x, y;  // the knob's centre in the editor
        int values;
        int dragRange;
    } cases[] = {
        {139, 145, 15, 17, 210},   // Polyphony
        {138, 49, 554, 24, 210},   // PitchBend Range
        {85, 98, 66, 7, 120},      // Osc A1 Octave
        {84, 98, 85, 15, 120},     // Osc A1 Note
        {92, 209, 119, 8, 120},    // Osc A1 Wave
        {90, 275, 117, 9, 120},    // Osc A1 Voices
        {44, 128, 183, 3, 70},     // Filter A Input
        {46, 185, 183, 4, 70},     // Filter A Type
        {62, 380, 381, 11, 120},   // LFO 1 Wave
    };
    Editor e;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        e.set(c.parameter, 0.f);
        platform::desktop::advanceMs(50);
        // A linear drag to the right across the whole range, the value read after every step.
        std::string script = "down " + std::to_string(c.x) + " " + std::to_string(c.y) + "\n";
        for (int dx = 2; dx <= c.dragRange + 20; dx += 2)
            script += "drag " + std::to_string(c.x + dx) + " " + std::to_string(c.y) + "\nparam " +
                      std::to_string(c.parameter) + "\n";
        script += "up " + std::to_string(c.x + c.dragRange + 20) + " " + std::to_string(c.y) + "\nwait 50\n";
        std::set<int> steps;
        for (float v : e.play(script)) {
            const float step = v * static_cast<float>(c.values - 1);
            EXPECT_NEAR(step, std::round(step), 1e-3) << v;
            steps.insert(static_cast<int>(std::lround(step)));
        }
        EXPECT_EQ(steps.size(), static_cast<size_t>(c.values));
        EXPECT_EQ(*steps.begin(), 0);
        EXPECT_EQ(*steps.rbegin(), c.values - 1);
    }
}

TEST(PravexPanels, DoubleClickSetsTheMiddleOnlyWhereTheKnobResets)
{
    const struct {
        int parameter;
        int x, y;
        bool resets;
    } cases[] = {
        {87, 196, 76, true},    // Osc A1 Phase
        {91, 151, 76, false},   // Osc A1 Volume
        {82, 78, 117, true},    // Osc A1 Fine
        {197, 59, 469, true},   // xModEnv1 Dest1Am
        {61, 342, 422, false},  // LFO 1 Rate
        {60, 430, 422, true},   // LFO 1 Offset
    };
    Editor e;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        e.set(c.parameter, 0.2f);
        platform::desktop::advanceMs(50);
        const std::string at = std::to_string(c.x) + " " + std::to_string(c.y);
        e.play("down " + at + "\nup " + at + "\nwait 50\ndown " + at + " double\nup " + at + "\nwait 50\n");
        EXPECT_NEAR(e.get(c.parameter), c.resets ? 0.5f : 0.2f, 1e-6);
    }
}

namespace {

struct Heard {
    std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>> values;
    static void proc(void* self, void*, const AudioUnitEvent* e, UInt64, AudioUnitParameterValue v)
    {
        if (e->mEventType == kAudioUnitEvent_ParameterValueChange)
            static_cast<Heard*>(self)->values.emplace_back(e->mArgument.mParameter.mParameterID, v);
    }
};

}  // namespace

TEST(PravexPanels, PitchBendWheelSpringsBackAndTheListenerHearsTheMiddle)
{
    Editor e;
    Heard heard;
    AUEventListenerRef listener = nullptr;
    ASSERT_EQ(AUEventListenerCreate(&Heard::proc, &heard, nullptr, nullptr, 0.f, 0.f, &listener), noErr);
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = AudioUnitParameter{e.unit, 137, kAudioUnitScope_Global, 0};
    AUEventListenerAddEventType(listener, nullptr, &event);

    // The wheel lies at (72, 508)-(96, 578); a drag upwards bends up.
    const std::vector<float> values = e.play("down 84 560\ndrag 84 540\ndrag 84 520\nparam 137\nup 84 520\n"
                                             "wait 100\nparam 137\n");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_GT(values[0], 0.6f);
    EXPECT_FLOAT_EQ(values[1], 0.5f);
    platform::desktop::advanceMs(200);
    ASSERT_FALSE(heard.values.empty());
    bool bent = false;
    for (const auto& v : heard.values) {
        EXPECT_EQ(v.first, 137u);
        bent = bent || v.second > 0.6f;
    }
    EXPECT_TRUE(bent);
    EXPECT_FLOAT_EQ(heard.values.back().second, 0.5f);
    AUListenerDispose(listener);
}

TEST(PravexPanels, MetersTakeNoMouseAndTheInputPictureNoneEither)
{
    Editor e;
    e.set(44, 0.f);
    platform::desktop::advanceMs(50);
    const std::vector<uint8_t> before = e.pixels();
    // Left meter (804, 156)-(820, 256), right meter (843, ...), the input picture (44, 152)-(100, 200).
    e.play("down 812 200\ndrag 812 160\nup 812 160\ndown 851 200\ndrag 900 150\nup 900 150\n"
           "down 70 175\ndrag 140 150\nup 140 150\nwait 100\n");
    EXPECT_EQ(e.get(44), 0.f);
    EXPECT_EQ(e.pixels(), before);
}

TEST(PravexPanels, ModulationMenusSetToNoneShowTheirDashInsideTheLightSlot)
{
    // The matrix menus in the editor (the panel's offset (30, 353) added), with the parameters
    // they show: the sixteen destinations, then the four Misc sources.
    const struct {
        int x, y, parameter;
    } menus[] = {
        {76, 459, 225},  {76, 484, 226},  {217, 459, 227}, {217, 484, 228}, {358, 459, 229},
        {358, 484, 230}, {499, 459, 231}, {499, 484, 232}, {640, 392, 233}, {640, 417, 234},
        {640, 459, 235}, {640, 484, 236}, {782, 392, 237}, {782, 417, 238}, {782, 459, 239},
        {782, 484, 240}, {647, 372, 207}, {647, 439, 210}, {789, 372, 213}, {789, 439, 216},
    };
    Editor e;
    for (const auto& m : menus)
        e.set(m.parameter, 0.f);
    platform::desktop::advanceMs(100);
    platform::desktop::screenshot(e.session->window(), shotPath("menus-none.png"));
    const std::vector<uint8_t> px = e.pixels();
    const int w = e.session->width();
    auto at = [&](int x, int y) { return &px[(size_t(y) * w + x) * 4]; };
    auto ink = [&](int x, int y) {
        const uint8_t* p = at(x, y);
        return std::max({p[0], p[1], p[2]}) < 110;
    };
    auto light = [&](int x, int y) {
        const uint8_t* p = at(x, y);
        return std::min({p[0], p[1], p[2]}) > 180;
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.parameter);
        // The entry "- " in the rows of its text, left of the slot's pop-up mark; beside the
        // leftmost ink (past its anti-aliased edge) lies the slot's light face, not the panel.
        int inkPixels = 0, firstX = -1, firstY = -1;
        for (int y = m.y + 2; y < m.y + 12; ++y)
            for (int x = m.x; x < m.x + 70; ++x)
                if (ink(x, y)) {
                    ++inkPixels;
                    if (firstX < 0 || x < firstX)
                        firstX = x, firstY = y;
                }
        EXPECT_GE(inkPixels, 2);
        ASSERT_GE(firstX, 0);
        EXPECT_LT(firstX, m.x + 6);
        EXPECT_TRUE(light(firstX - 2, firstY) && light(firstX - 3, firstY)) << "dash at " << firstX;
    }
}

TEST(CHeaderView, VoiceCountsArePaddedToThreeDigits)
{
    struct NoKnobs : VSTGUI::VSTGUIEditorInterface {
    } editorInterface;
    VSTGUI::CFrame* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 900, 40), nullptr, &editorInterface);
    VSTGUI::CHeaderView* header = new VSTGUI::CHeaderView(VSTGUI::CRect(30, 0, 877, 32), frame, nullptr, nullptr);
    frame->addView(header);
    EXPECT_STREQ(header->usedVoices->getLabel(), "0  /");
    EXPECT_STREQ(header->maxVoices->getLabel(), "0");
    const struct {
        int used, max;
        const char *usedText, *maxText;
    } cases[] = {{0, 16, "  0  /", " 16"}, {16, 16, " 16  /", " 16"}, {1234, 99999, "1234  /", "99999"}};
    for (const auto& c : cases) {
        header->SetVoiceCounts(c.used, c.max);
        EXPECT_STREQ(header->usedVoices->getLabel(), c.usedText);
        EXPECT_STREQ(header->maxVoices->getLabel(), c.maxText);
    }
    delete frame;
}
