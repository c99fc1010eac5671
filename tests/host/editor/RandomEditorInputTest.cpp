// The validator's random user: what a level-5 run of scripts plays into an editor.
#include <gtest/gtest.h>

#include <Carbon/Carbon.h>

#include <algorithm>
#include <set>

#include "host/lib/EditorScript.h"
#include "host/lib/RandomEditorInput.h"

using namespace host;

namespace {

// Eight scripts of 40 actions make up one seed's run; coverage is judged over the whole run, not
// per script.
constexpr int kScripts = 8;
constexpr int kActions = 40;

std::vector<EditorAction> scripts(uint32_t seed, const RandomInputSpace& space) {
    std::vector<EditorAction> all;
    for (int i = 0; i < kScripts; ++i) {
        // Each script gets a fresh generator seeded with seed + i, so it can be replayed alone.
        // Seed 7 uses 7 to 14 and seed 8 uses 8 to 15.
        std::mt19937 random(seed + uint32_t(i));
        const std::vector<EditorAction> one = randomEditorScript(random, space, kActions);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// The bounds the generated input must respect. The paths are the only answers an accepted dialog
// may give.
RandomInputSpace space() {
    RandomInputSpace s;
    s.width = 300;
    s.height = 200;
    s.dialogPaths = {"/root/Library/a.fxp", "/root/Library", "/root/Library/Random 0.fxp"};
    return s;
}

TEST(RandomEditorInputTest, ReplaysFromItsSeed) {
    const auto a = scripts(7, space()), b = scripts(7, space()), c = scripts(8, space());
    auto same = [](const std::vector<EditorAction>& x, const std::vector<EditorAction>& y) {
        // The form of std::equal with both end iterators also returns false when the lengths
        // differ, so no separate size check is needed.
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const EditorAction& p, const EditorAction& q) {
            return p.verb == q.verb && p.x == q.x && p.y == q.y && p.button == q.button && p.mods == q.mods &&
                   p.clicks == q.clicks && p.delta == q.delta && p.keyCode == q.keyCode && p.text == q.text &&
                   p.path == q.path && p.ms == q.ms;
        });
    };
    EXPECT_TRUE(same(a, b));
    // Neighbouring seeds share most of their scripts, shifted by one place, but the comparison
    // goes position by position and so still finds them different.
    EXPECT_FALSE(same(a, c));
}

// Each seed's run presses every button and every modifier, double clicks, drags, turns the wheel
// both ways, presses Tab, the arrows, Return, Escape and letters, types text, and queues answers
// of every kind; everything stays inside the window and the given dialog paths.
TEST(RandomEditorInputTest, CoversTheUsersInputWithinBounds) {
    const RandomInputSpace s = space();
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::set<int> buttons, keys;
        // Holds single modifier bits, not combinations, so full coverage is exactly four entries.
        std::set<unsigned> modifiers;
        int doubles = 0, drags = 0, wheelUp = 0, wheelDown = 0, texts = 0, menus = 0, alerts = 0, dialogs = 0;
        size_t longest = 0;
        const std::vector<EditorAction> all = scripts(seed, s);
        for (const EditorAction& a : all) {
            // Applies to every action, also those whose verb has no use for a position. The upper
            // bounds are exclusive: with a width of 300 the last valid x is 299.
            EXPECT_TRUE(a.x >= 0 && a.x < s.width && a.y >= 0 && a.y < s.height);
            // Tests one bit at a time, so a press with Shift and Command together counts for both.
            for (unsigned m : {unsigned(shiftKey), unsigned(optionKey), unsigned(controlKey), unsigned(cmdKey)})
                if (a.mods & m) modifiers.insert(m);
            switch (a.verb) {
            case EditorAction::Down:
                buttons.insert(a.button);
                // The comparison adds 1 for a double click and 0 otherwise.
                doubles += a.clicks == 2;
                break;
            case EditorAction::Drag: ++drags; break;
            // The conditional picks which counter to increment; anything not above zero goes to
            // wheelDown.
            case EditorAction::Wheel: (a.delta > 0 ? wheelUp : wheelDown)++; break;
            case EditorAction::Key: keys.insert(a.keyCode); break;
            case EditorAction::Text:
                ++texts;
                longest = std::max(longest, a.text.size());
                break;
            case EditorAction::Menu: ++menus; break;
            case EditorAction::Alert: ++alerts; break;
            case EditorAction::Dialog:
                ++dialogs;
                // A cancelled dialog gives no path, so only accepted ones are looked up in the
                // list.
                if (!a.cancelled) {
                    EXPECT_NE(std::find(s.dialogPaths.begin(), s.dialogPaths.end(), a.text), s.dialogPaths.end());
                }
                break;
            default: break;
            }
        }
        // Comparing the whole set demands that each of the three buttons occurs and that no other
        // number does.
        EXPECT_EQ(buttons, (std::set<int>{1, 2, 3}));
        EXPECT_EQ(modifiers.size(), 4u);
        // The names go through the same lookup that turns key names into codes, so the test holds
        // no key codes of its own.
        for (const char* name : {"tab", "left", "right", "up", "down", "return", "escape"})
            EXPECT_TRUE(keys.count(editorKeyCode(name))) << name;
        // The seven keys named above can account for at most seven entries, so at least thirteen
        // others must have been pressed.
        EXPECT_GE(keys.size(), 20u);  // letters and digits besides the named keys
        EXPECT_GT(doubles, 0);
        EXPECT_GT(drags, 0);
        EXPECT_GT(wheelUp, 0);
        EXPECT_GT(wheelDown, 0);
        EXPECT_GT(texts, 0);
        // longest is the maximum over the seed's whole run, so this one check bounds every
        // generated text, counted in bytes.
        EXPECT_LE(longest, kMaxRandomText);
        EXPECT_GT(menus, 0);
        EXPECT_GT(alerts, 0);
        EXPECT_GT(dialogs, 0);
    }
}

}  // namespace
