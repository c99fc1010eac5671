// The preset menu and its filters, the destination menus, the learn menu, the file menus and
// the picture buttons.
#include "EditorFixture.h"

#include "sarn/plugin/ImplementerConstants.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using namespace sarnedtest;
using namespace sarnparam;

namespace {

// The name is a fixed-size array that a long name may fill with no terminator, so strnlen stops at
// the array's size.
std::string name(const preset& p) { return std::string(p.name, strnlen(p.name, sizeof p.name)); }

// Reads raw bytes through stream buffer iterators, which skip no white space. A file that cannot
// be opened gives an empty vector, so callers check the size before they index.
std::vector<uint8_t> readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Adds the preset menu, the bank switch and the comment field under the tags the tests rely on.
// The base set-up has to run first, because the new controls are handed to its editor.
class MenuTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        presets = editor->add(331, new CPresetMenu(CRect(268, 250, 550, 288), editor.get(), 331, nullptr, kCheckStyle));
        presets->setEntryCount(128);
        // Three positions give the values 0, 0.5 and 1, so 0.5 is the middle bank, index 1.
        bankSwitch = editor->add(352, new CHorizontalSwitch(CRect(300, 300, 345, 315), editor.get(), 352, 3, 15, 3, nullptr));
        comment = editor->add(344, new CTextEdit(CRect(300, 330, 500, 372), editor.get(), 344, "Text"));
    }
    const preset* bank() { return synth->engine().GetSoundBank(); }
    CPresetMenu* presets = nullptr;
    CHorizontalSwitch* bankSwitch = nullptr;
    CTextEdit* comment = nullptr;
};

} // namespace

TEST_F(MenuTest, PresetMenuListsTheBankAndFollowsTheBankSwitch)
{
    // Program 5 lies in the first bank, so its place in the menu equals its program number.
    synth->setProgram(5);
    editor->UpdateAllPresetNames();
    ASSERT_EQ(presets->getNbEntries(), 128);
    // The label counts from 1 within the bank while the records count from 0: record 0 shows as
    // "001", record 127 as "128".
    EXPECT_EQ(std::string(presets->getEntry(0)), "001: " + name(bank()[0]));
    EXPECT_EQ(std::string(presets->getEntry(127)), "128: " + name(bank()[127]));
    EXPECT_EQ(presets->getValue(), 5.0f);
    EXPECT_TRUE(presets->isCheckEntry(5));
    EXPECT_FALSE(presets->isCheckEntry(0));
    EXPECT_EQ(std::string(comment->getText()),
              std::string(bank()[5].comment, strnlen(bank()[5].comment, sizeof bank()[5].comment)));

    // Bank 1: records 128..255; the current program is not among them, so the first is chosen.
    bankSwitch->setValue(0.5f);
    // The test passes the new value on to the editor itself; this call is what makes the bank
    // change and the menu refill.
    editor->valueChanged(bankSwitch);
    EXPECT_EQ(synth->bankIndex(), 1);
    // Numbering starts again at "001" in each of the two banks shown here, although the records go
    // on from 128.
    EXPECT_EQ(std::string(presets->getEntry(0)), "001: " + name(bank()[128]));
    EXPECT_EQ(std::string(presets->getEntry(127)), "128: " + name(bank()[255]));
    EXPECT_EQ(synth->getProgram(), 128);

    // Choosing entry 3 from the pop-up selects program 130; the wheel and the arrows step.
    platform::desktop::answerMenu({3});
    // The answer has to be queued before the click that opens the pop-up. Answers count from 1, so
    // 3 is place 2 in the list, and 128 + 2 = 130.
    click(300, 260);
    EXPECT_EQ(synth->getProgram(), 130);
    presets->onWheel(CPoint(300, 260), 1.0f, 0);
    EXPECT_EQ(synth->getProgram(), 131);
    // The menu's value is the place within the bank: 131 - 128 = 3.
    EXPECT_EQ(presets->getValue(), 3.0f);
    // Tag 332 is the step back: one click takes program 131 to 130.
    auto* prev = editor->add(332, new CKickButton(CRect(560, 250, 580, 267), editor.get(), 332, 17, nullptr));
    click(565, 255);
    EXPECT_EQ(synth->getProgram(), 130);
    (void)prev;
}

// With a category chosen, a menu place no longer maps to a program by adding the bank's start, so
// the test follows choice, wheel and current program through the sorted list.
TEST_F(MenuTest, CategoryFilterSpansAllBanksSortedByName)
{
    // Three records of the Wind category, one in each bank, named out of order.
    for (int n = 0; n < kNumPrograms; ++n)
        synth->engine().GetSoundBank()[n].param[kCategory] = n == 7 || n == 200 || n == 300 ? 13.0f : 1.0f;
    std::snprintf(synth->engine().GetSoundBank()[7].name, 32, "%s", "Zither");
    std::snprintf(synth->engine().GetSoundBank()[200].name, 32, "%s", "Aulos");
    std::snprintf(synth->engine().GetSoundBank()[300].name, 32, "%s", "Flute");
    // "Show All" takes place 0, which puts the first category at 1 and makes a category's place
    // equal the number stored in kCategory, 13 for Wind.
    auto* filter = editor->add(351, new CBaseMenu(CRect(300, 400, 400, 412), editor.get(), 351));
    filter->addEntry("Show All");
    for (const VocabRow& r : categories2)
        filter->addEntry(r.text);
    // Fourteen entries are places 0 to 13, so Wind is the last one the menu can reach.
    filter->setEntryCount(14);
    // Record 300 is in the category, so turning the filter on has no reason to move to another
    // program.
    synth->setProgram(300);
    filter->setValue(13.0f);
    editor->valueChanged(filter);
    ASSERT_EQ(presets->getNbEntries(), 3);
    EXPECT_STREQ(presets->getEntry(0), "Aulos");
    EXPECT_STREQ(presets->getEntry(1), "Flute");
    EXPECT_STREQ(presets->getEntry(2), "Zither");
    // Sorted by name the list is records 200, 300, 7, which puts the current record 300 at place
    // 1.
    EXPECT_EQ(presets->getValue(), 1.0f);
    EXPECT_EQ(synth->getProgram(), 300);
    platform::desktop::answerMenu({3});
    click(300, 260);
    // Answer 3 is the last place, "Zither", and selects record 7 although the entry before it
    // belongs to record 300.
    EXPECT_EQ(synth->getProgram(), 7);
    // The wheel goes no further than the last entry.
    presets->onWheel(CPoint(300, 260), 1.0f, 0);
    EXPECT_EQ(synth->getProgram(), 7);
    // The wheel steps the category menu through all 14 entries, Wind included.
    filter->setValue(0.0f);
    // Thirteen steps lead from 0 to the last entry; the seven left over show that the wheel stops
    // there and does not wrap.
    for (int k = 0; k < 20; ++k)
        filter->onWheel(CPoint(310, 405), 1.0f, 0);
    EXPECT_EQ(filter->getValue(), 13.0f);
    EXPECT_EQ(synth->categoryFilter(), 13);
}

TEST_F(EditorTest, DestinationMenuShowsTheStoredDestinationAndTakesSubMenuChoices)
{
    // Inclusive row ranges of alldest, one pair for each sub-menu. Together they cover rows 1 to
    // 94 without a gap; row 0 is the "---" entry placed directly in the main menu.
    static const int first[8] = {1, 17, 24, 30, 45, 48, 63, 87};
    static const int last[8] = {16, 23, 29, 44, 47, 62, 86, 94};
    static const char* titles[8] = {"Oscillators", "Osc Common", "Filter", "Envelopes", "Response", "LFOs", "MM Amount", "Other"};
    auto* dest = editor->add(kModDst + 1, new CDestinationMenu(CRect(427, 264, 506, 275), editor.get(), kModDst + 1));
    dest->addEntry("---");
    for (int s = 0; s < 8; ++s) {
        // The sub-menu is reference counted. It must be attached to dest before forget() gives up
        // the reference it was created with.
        auto* sub = new COptionMenu(CRect(0, 0, 839, 609), editor.get(), 1000 + s, nullptr, nullptr, kMultipleCheckStyle);
        for (int r = first[s]; r <= last[s]; ++r)
            sub->addEntry(alldest[r].text);
        dest->addEntry(sub, titles[s]);
        sub->forget();
    }
    // "Filter", its second entry: "Filter Reso" (row 25, id 26), into slot 2.
    platform::desktop::answerMenu({4, 2});
    // The path counts from 1 at both levels. "---" is item 1, so "Filter" is item 4, and its
    // second entry is row 24 + 1 = 25.
    click(430, 268);
    EXPECT_EQ(editor->lastDestinationTag(), kModDst + 1);
    // The parameter stores the row's id, not the row: row 25 is stored as 26. storedRow() looks
    // the row up again from that id.
    EXPECT_EQ(synth->getParameter(kModDst + 1), 26.0f);
    EXPECT_EQ(dest->storedRow(), 25);

    // The wheel steps through the table and stops at both ends.
    dest->onWheel(CPoint(430, 268), 1.0f, 0);
    // One step goes to the next row of the whole table, whichever sub-menu it is listed in, and
    // stores that row's id.
    EXPECT_EQ(synth->getParameter(kModDst + 1), static_cast<float>(alldest[26].id));
    synth->setParameter(kModDst + 1, static_cast<float>(alldest[94].id)); // "Volume"
    dest->onWheel(CPoint(430, 268), 1.0f, 0);
    EXPECT_EQ(dest->storedRow(), 94);
    synth->setParameter(kModDst + 1, 0.0f); // "---"
    dest->onWheel(CPoint(430, 268), -1.0f, 0);
    EXPECT_EQ(dest->storedRow(), 0);
    synth->setParameter(kModDst + 1, 250.0f); // no row holds it: shown empty, the wheel does nothing
    EXPECT_EQ(dest->storedRow(), -1);
    dest->onWheel(CPoint(430, 268), 1.0f, 0);
    // With no row to step from, the unknown value is left as it was and not replaced by a
    // neighbour or by "---".
    EXPECT_EQ(synth->getParameter(kModDst + 1), 250.0f);
}

// Follows one mapping through its life: learned from a controller message, written when the
// instance goes, read by the next instance, then forgotten and written again.
TEST_F(EditorTest, LearnAndForgetThroughTheLearnMenuWriteTheMapFile)
{
    const fs::path folder = root / "Library/Application Support/Meridel Audio";
    // The folder is made while the first instance is alive, so that it exists by the time the map
    // is written.
    fs::create_directories(folder);
    editor->createLearnMenu();
    auto* cutoff = editor->add(28, new CKnob(CRect(100, 100, 144, 144), editor.get(), 28, nullptr, nullptr));

    platform::desktop::answerMenu({1}); // "MIDI Learn"
    editor->popupLearnMenu(cutoff);
    // Learning is now waiting for parameter 28; the next controller message completes it.
    EXPECT_EQ(synth->midiLearnTarget(), 28);
    EXPECT_TRUE(synth->midiMapDirty());
    VstMidiEvent cc{};
    cc.type = kVstMidiType;
    cc.byteSize = 24;
    // 0xB0 is a control change on the first MIDI channel; the next two bytes are the controller
    // number and its value.
    cc.midiData[0] = static_cast<char>(0xB0);
    cc.midiData[1] = 21;
    cc.midiData[2] = 64;
    // The list holds a pointer to cc, not a copy, so the later edits of cc.midiData are sent
    // through this same list.
    VstEvents list{1, 0, {reinterpret_cast<VstEvent*>(&cc), nullptr}};
    synth->processEvents(&list);
    EXPECT_EQ(synth->midiMap()[21], 28);
    EXPECT_EQ(synth->midiMap()[74], 28) << "the default controller still drives it";

    editor.reset(); // the editor goes first, as the plug-in's own editor would
    synth.reset();
    // The file is read after the instance is destroyed, since the test expects the learned map on
    // disk by then.
    std::vector<uint8_t> map = readFile(folder / "SarnMIDIMap");
    // One byte for each of the 128 controllers, holding the parameter it drives.
    ASSERT_EQ(map.size(), 128u);
    EXPECT_EQ(map[21], 28);
    EXPECT_EQ(map[74], 28);

    // A new instance reads the map; "MIDI Forget" frees both controllers.
    synth = std::make_unique<VstSynth>(&fakeHost);
    editor = std::make_unique<FakeEditor>(synth.get());
    // This editor was not prepared by the fixture, so the test gives it a frame of its own and
    // deletes that frame by hand further down.
    editor->frame = new CFrame(CRect(0, 0, 839, 609), window, &frameEditor);
    editor->createLearnMenu();
    cutoff = editor->add(28, new CKnob(CRect(100, 100, 144, 144), editor.get(), 28, nullptr, nullptr));
    EXPECT_EQ(synth->midiMap()[21], 28);
    platform::desktop::answerMenu({2}); // "MIDI Forget"
    editor->popupLearnMenu(cutoff);
    // 255 means unassigned in both directions: a controller without a parameter here, a parameter
    // without a controller in ctlMap.
    EXPECT_EQ(synth->midiMap()[21], 255);
    EXPECT_EQ(synth->midiMap()[74], 255);
    EXPECT_EQ(synth->ctlMap()[28], 255);
    // A known value to compare with: controller 74 at 127 would move it if the mapping were still
    // there.
    synth->setParameter(28, 0.5f);
    cc.midiData[1] = 74;
    cc.midiData[2] = 127;
    synth->processEvents(&list);
    EXPECT_EQ(synth->getParameter(28), 0.5f) << "controller 74 no longer moves the cutoff";
    // A dismissed menu changes nothing.
    platform::desktop::answerMenu({});
    editor->popupLearnMenu(cutoff);
    EXPECT_EQ(synth->midiLearnTarget(), -1);

    delete editor->frame;
    // Cleared so that the editor is not left with a pointer to the deleted frame when it is
    // destroyed.
    editor->frame = nullptr;
    editor.reset();
    synth.reset();
    map = readFile(folder / "SarnMIDIMap");
    ASSERT_EQ(map.size(), 128u);
    EXPECT_EQ(map[21], 255);
    EXPECT_EQ(map[74], 255);
    // Forgetting concerns the cutoff's controllers; controller 1 keeps its parameter 113.
    EXPECT_EQ(map[1], 113);
    // Leaves the fixture holding a live synth and editor again.
    synth = std::make_unique<VstSynth>(&fakeHost);
    editor = std::make_unique<FakeEditor>(synth.get());
}

TEST_F(EditorTest, FileMenusSaveAndLoadThroughThePanels)
{
    auto* patchMenu = editor->add(355, new CMyOptionMenu(CRect(600, 300, 700, 312), editor.get(), 355, nullptr, nullptr, kMultipleCheckStyle));
    patchMenu->addEntry("Load Patch...");
    patchMenu->addEntry("Save Patch...");
    auto* bankMenu = editor->add(356, new CMyOptionMenu(CRect(600, 320, 700, 332), editor.get(), 356, nullptr, nullptr, kMultipleCheckStyle));
    bankMenu->addEntry("Load Bank...");
    bankMenu->addEntry("Save Bank...");

    synth->setParameter(28, 0.25f);
    const fs::path fxp = root / "Bright.fxp";
    // The click opens the menu and then the panel in one go, so both answers must be waiting
    // before it.
    platform::desktop::answerMenu({2});
    platform::desktop::answerDialog(fxp.string());
    click(610, 305);
    const std::vector<uint8_t> saved = readFile(fxp);
    ASSERT_GT(saved.size(), 60u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "CcnK");
    // Saving also renames the current program after the file, without the extension.
    EXPECT_EQ(name(synth->engine().GetSoundBank()[synth->getProgram()]), "Bright");

    const fs::path fxb = root / "All.fxb";
    platform::desktop::answerMenu({2});
    platform::desktop::answerDialog(fxb.string());
    click(610, 325);
    ASSERT_TRUE(fs::exists(fxb));
    EXPECT_GT(fs::file_size(fxb), 235560u);

    // Load the patch back after changing the parameter; a cancelled panel does nothing.
    synth->setParameter(28, 0.75f);
    platform::desktop::answerMenu({1});
    platform::desktop::answerDialogCancel();
    click(610, 305);
    EXPECT_EQ(synth->getParameter(28), 0.75f);
    platform::desktop::answerMenu({1});
    platform::desktop::answerDialog(fxp.string());
    click(610, 305);
    // The saved 0.25 replaces 0.75, which shows that the value came from the file.
    EXPECT_EQ(synth->getParameter(28), 0.25f);
}

TEST_F(EditorTest, InfoButtonOpensTheAddressOnlyFromItsText)
{
    auto* info = editor->add(350, new CUrlButton(CRect(251, 439, 584, 477), editor.get(), 350, nullptr));
    platform::desktop::clearLog();
    // Counts the log lines that contain the address. The log is not cleared between clicks, so the
    // count adds up over the test.
    auto opened = [] {
        int n = 0;
        for (const std::string& line : platform::desktop::log())
            n += line.find(sarn::kMakerUrl) != std::string::npos;
        return n;
    };
    click(300, 445); // on
    EXPECT_EQ(info->getValue(), 1.0f);
    EXPECT_EQ(opened(), 0);
    // Offset 140, 31 from the button's corner: the click still turns the button off but opens
    // nothing.
    click(251 + 140, 470); // off, between the two areas
    EXPECT_EQ(info->getValue(), 0.0f);
    EXPECT_EQ(opened(), 0);
    click(300, 445);
    click(251 + 50, 439 + 20); // below the title line, left part: opens
    EXPECT_EQ(info->getValue(), 0.0f);
    EXPECT_EQ(opened(), 1);
    click(300, 445);
    click(251 + 200, 445); // right of the gap: opens
    // One more than before, from the second address area alone.
    EXPECT_EQ(opened(), 2);
}

TEST_F(EditorTest, PictureBackgroundsTakeLeftClicksOnly)
{
    // The menu is added first and the picture after it, so the picture lies on top; the point 45,
    // 505 is inside both.
    auto* under = editor->add(126, new CBaseMenu(CRect(40, 500, 120, 512), editor.get(), 126));
    under->addEntry("Lowpass 12dB");
    editor->add(112, new CBackgroundAddOn(CRect(0, 479, 839, 609), editor.get(), 112, nullptr));
    platform::desktop::clearLog();
    click(45, 505);
    EXPECT_TRUE(platform::desktop::log().empty()) << "the left click stops at the picture";
    // An empty answer dismisses the menu, so the right click opens it without choosing an entry.
    platform::desktop::answerMenu({});
    click(45, 505, kRButton);
    EXPECT_FALSE(platform::desktop::log().empty()) << "the right click reaches the menu below";
}
