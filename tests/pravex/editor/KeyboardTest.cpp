// The on-screen keyboard on its own: where a click lands, the note word it sends through the
// play-note property, and which key a held-note report lights. The keys are the bundle's
// pictures; the instrument is a recorder of the properties set on it.
#include <gtest/gtest.h>

#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cstring>
#include <string>
#include <vector>

#include "pravex/editor/CSynthEditor.h"
#include "tests/pravex/editor/BundlePictures.h"

using namespace VSTGUI;

namespace {

// One recorded property set: its id and its data as 32-bit words. RecorderEntry appends these to a
// list shared by the whole program, and notesSent later turns that list into note words for the
// tests to compare.
struct PropertySet {
    UInt32 id;
    std::vector<uint32_t> words;
};

std::vector<PropertySet>& propertySets()
{
    static std::vector<PropertySet> sets;
    return sets;
}

// An Audio Unit that only records its property sets.
ComponentResult RecorderEntry(ComponentParameters* p, void*)
{
    if (p->what == kAudioUnitSetPropertySelect) {
        PropertySet set{ComponentParameterAt<UInt32>(p, 0), {}};
        const auto* data = ComponentParameterAt<const uint8_t*>(p, 3);
        const UInt32 size = ComponentParameterAt<UInt32>(p, 4);
        // Null data leaves the word list empty, and trailing bytes that don't fill a word are
        // dropped: a size of 10 gives two words.
        for (UInt32 i = 0; data && i + 4 <= size; i += 4) {
            uint32_t w;
            std::memcpy(&w, data + i, 4);
            set.words.push_back(w);
        }
        propertySets().push_back(set);
        return noErr;
    }
    // Reads must fail, because noErr here would tell the caller that its untouched output buffer
    // had been filled.
    if (p->what == kAudioUnitGetPropertySelect)
        return kAudioUnitErr_InvalidProperty;
    return noErr;
}

AudioUnit recorderUnit()
{
    // The static initializer registers and opens the component once; every Keyboard then shares
    // this one unit.
    static AudioUnit unit = [] {
        ComponentDescription desc{kAudioUnitType_MusicDevice, FourCharCodeOf("KbRc"), FourCharCodeOf("Test"), 0, 0};
        Component c = RegisterComponentEntry(&desc, reinterpret_cast<ComponentRoutine>(&RecorderEntry),
                                             "Test: recorder", 1);
        AudioUnit u = nullptr;
        OpenAComponent(c, &u);
        return u;
    }();
    return unit;
}

// The five octaves at their places in an editor-sized frame, on the bundle's key pictures.
struct Keyboard {
    CSynthEditor editor{recorderUnit()};
    BundlePictures pictures;
    CFrame* frame;
    CKeyboardView* octaves[5];

    Keyboard()
    {
        frame = new CFrame(CRect(0, 0, 907, 600), nullptr, &editor);
        for (int i = 0; i < 5; ++i) {
            // Octaves are 131 pixels wide and adjoin: i = 0 covers x 131 to 261, i = 4 ends at
            // 785. Octave number 3 + i makes their lowest notes 36, 48, 60, 72 and 84.
            octaves[i] = new CKeyboardView(CRect(131 + 131 * i, 507, 262 + 131 * i, 586), frame, &editor);
            octaves[i]->SetOctave(3 + i);
            frame->addView(octaves[i]);
        }
        // The list outlives each Keyboard, so it is emptied last, dropping earlier tests' sets and
        // any made during this construction.
        propertySets().clear();
    }
    // The frame deletes the views added to it. This body runs before the members are destroyed, so
    // the editor they point to still exists.
    ~Keyboard() { delete frame; }

    void down(CCoord x, CCoord y)
    {
        CPoint p(x, y);
        frame->onMouseDown(p, kLButton);
    }
    void drag(CCoord x, CCoord y)
    {
        CPoint p(x, y);
        frame->onMouseMoved(p, kLButton);
    }
    void up(CCoord x, CCoord y)
    {
        CPoint p(x, y);
        frame->onMouseUp(p, 0);
    }
};

// The note words sent, in order.
std::vector<uint32_t> notesSent()
{
    std::vector<uint32_t> words;
    for (const PropertySet& s : propertySets()) {
        EXPECT_EQ(s.id, static_cast<UInt32>(OSTDIG::kPropPlayNote));
        EXPECT_EQ(s.words.size(), 2u);
        // EXPECT_EQ does not stop the function, so this check keeps the indexing in range; a set
        // of another size fails the test and adds no note.
        if (s.words.size() == 2) {
            EXPECT_EQ(s.words[0], 0u);  // frame offset
            words.push_back(s.words[1]);
        }
    }
    return words;
}

// Status in the low byte, then note, then velocity: on(36, 1) is 0x12490.
constexpr uint32_t on(int note, int velocity) { return 0x90u | uint32_t(note) << 8 | uint32_t(velocity) << 16; }
constexpr uint32_t off(int note) { return 0x80u | uint32_t(note) << 8; }

}  // namespace

TEST(CKeyboardView, ClicksPlayTheNoteUnderThePointerWithTheVelocityOfItsHeight)
{
    struct Case {
        const char* where;
        CCoord x, y;
        uint32_t press;
    };
    const Case cases[] = {
        {"top edge of the lowest key", 131, 507, on(36, 1)},
        {"bottom edge of the highest key", 785, 585, on(95, 127)},
        {"black key over the white keys 0 and 2", 146, 520, on(37, 35)},
        {"white key 0 below the black key", 146, 570, on(36, 103)},
        {"C of the middle octave, half way down", 393 + 5, 507 + 39, on(60, 64)},
        {"last black key of the first octave", 131 + 107, 507, on(46, 1)},
        {"white key 11 right of that black key", 131 + 125, 507, on(47, 1)},
    };
    for (const Case& c : cases) {
        // A fresh keyboard per case empties the record, so exactly one press and one release are
        // expected below.
        Keyboard k;
        k.down(c.x, c.y);
        k.up(c.x, c.y);
        const std::vector<uint32_t> sent = notesSent();
        ASSERT_EQ(sent.size(), 2u) << c.where;
        EXPECT_EQ(sent[0], c.press) << c.where << std::hex << ": sent 0x" << sent[0];
        // The mask strips the velocity bits left above the note: 0x12490 >> 8 is 0x124, and & 0x7F
        // gives 0x24, note 36.
        EXPECT_EQ(sent[1], off((c.press >> 8) & 0x7F)) << c.where;
    }
}

TEST(CKeyboardView, DraggingToAnotherKeyPlaysNoSecondNote)
{
    Keyboard k;
    k.down(131, 560);
    k.drag(131 + 40, 560);
    // x = 271 lies in the second octave's view, yet the release there must still end note 36.
    k.drag(131 + 140, 560);
    k.up(131 + 140, 560);
    EXPECT_EQ(notesSent(), (std::vector<uint32_t>{on(36, 86), off(36)}));
}

TEST(CKeyboardView, HeldNotesLightOnlyTheirOwnKey)
{
    Keyboard k;
    // Every octave gets all three reports and must pick out its own: 35 and 96 lie just outside
    // the keyboard's 36 to 95, and 60 is key 0 of octaves[2].
    for (CKeyboardView* o : k.octaves) {
        o->LightKey(35, true);
        o->LightKey(96, true);
        o->LightKey(60, true);
    }
    for (int i = 0; i < 5; ++i)
        for (int key = 0; key < 12; ++key)
            EXPECT_EQ(k.octaves[i]->Key(key)->getValue(), i == 2 && key == 0 ? 1.f : 0.f) << i << " " << key;
    for (CKeyboardView* o : k.octaves)
        o->LightKey(60, false);
    EXPECT_EQ(k.octaves[2]->Key(0)->getValue(), 0.f);
    // Lighting a key only displays it; a property set here would send the reported note back to
    // the instrument.
    EXPECT_TRUE(propertySets().empty());
}
