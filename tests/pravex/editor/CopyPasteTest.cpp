// Section copy and paste of the editor against the built instrument: the editor object works on
// the loaded unit through the Audio Unit calls alone, without a window.
#include <gtest/gtest.h>

#include <AudioUnit/AudioUnit.h>

#include "host/au/AuPlugin.h"
#include "host/lib/PluginLoader.h"
#include "platform/Clock.h"
#include "pravex/editor/CSynthEditor.h"

using namespace host;

namespace {

const bool kFakeClock = (platform::useFakeClock(0.0), true);

struct Unit {
    std::unique_ptr<Plugin> plugin =
        loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle", Api::AudioUnit);
    AudioUnit unit = static_cast<au::AuPlugin&>(*plugin).unit();
    Unit() { AudioUnitInitialize(unit); }
    float get(int i) const
    {
        AudioUnitParameterValue v = -1;
        AudioUnitGetParameter(unit, static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0, &v);
        return v;
    }
    void set(int i, float v)
    {
        AudioUnitSetParameter(unit, static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0, v, 0);
    }
    // Distinct values in 0..1 for a range of parameters.
    void fill(int first, int count, float base)
    {
        for (int i = 0; i < count; ++i)
            set(first + i, base + 0.01f * static_cast<float>(i));
    }
};

}  // namespace

TEST(SectionCopyPaste, SectionsOfOneKindShareTheirSlots)
{
    const struct {
        int copy, paste;
        int from, to, count;
    } cases[] = {
        {1015, 1022, 81, 117, 12},  // oscillator A1 into B2
        {1012, 1013, 48, 42, 6},    // filter B into filter A
        {1026, 1027, 75, 0, 4},     // modulation envelope 2 into amplitude envelope A
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        Unit u;
        u.fill(c.from, c.count, 0.2f);
        u.fill(c.to, c.count, 0.7f);
        VSTGUI::CSynthEditor editor(u.unit);
        editor.CopySettings(c.copy, false);
        editor.CopySettings(c.paste, true);
        for (int i = 0; i < c.count; ++i)
            EXPECT_FLOAT_EQ(u.get(c.to + i), u.get(c.from + i)) << c.to + i;
    }
}

TEST(SectionCopyPaste, StepGroupsAndPagesRestoreWhatWasCopied)
{
    Unit u;
    VSTGUI::CSynthEditor editor(u.unit);
    for (int i = 149; i <= 196; ++i)
        u.set(i, (i % 7) / 7.f);
    editor.CopySettings(8, false);
    editor.CopySettings(9, true);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(u.get(157 + i), u.get(149 + i));
        EXPECT_FLOAT_EQ(u.get(173 + i), u.get(165 + i));
        EXPECT_FLOAT_EQ(u.get(189 + i), u.get(181 + i));
    }
    // Delay page: its ten parameters come back, its on/off switch (220) stays.
    u.fill(25, 10, 0.3f);
    editor.CopySettings(5, false);
    u.fill(25, 10, 0.6f);
    u.set(220, 1.f);
    editor.CopySettings(5, true);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(u.get(25 + i), 0.3f + 0.01f * i, 1e-6);
    EXPECT_EQ(u.get(220), 1.f);
    // A section number without a row changes nothing.
    u.set(0, 0.4f);
    editor.CopySettings(1040, true);
    EXPECT_FLOAT_EQ(u.get(0), 0.4f);
}
