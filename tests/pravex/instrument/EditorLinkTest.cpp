/*
 * Checks how an editor talks to the instrument and how the registry behind it delivers messages.
 * The earlier tests drive an Instrument through AudioUnit property calls and read the outcome from
 * a property, the program bank or the messages a ProbeEditor recorded. The later ones use
 * CEditorRegistry directly and let handlers add and remove editors while a send runs, several of
 * them against a second sending thread. Those threaded tests share one pattern: a flag is raised
 * after Remove has returned, and a call that still sees the flag raised counts as late.
 */
#include "InstrumentSupport.h"
#include "Racing.h"

#include "pravex/shell/programs/ParameterTable.h"
#include "pravex/shell/programs/ProgramBank.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace pvtest;

TEST(EditorLink, RegistrationOrderAndWhatANewEditorIsSent)
{
    // The editors are declared after the instrument and so destroyed before it; they have to be
    // detached by hand, or the registry would keep pointers to dead objects.
    Instrument pv;
    ProbeEditor a, b, c;
    ASSERT_EQ(pv.attach(a), noErr);
    // Attaching the same editor again succeeds without a second entry; the list still counts one.
    ASSERT_EQ(pv.attach(a), noErr);
    EXPECT_EQ(pv.fx().Editors().Count(), 1) << "registered once";
    // Emptied so that the counts of 1 below come from attaching b alone: the voice count and both
    // meters reach the editor already there as well as the new one.
    a.messages.clear();
    ASSERT_EQ(pv.attach(b), noErr);
    for (ProbeEditor* e : {&a, &b}) {
        EXPECT_EQ(e->count(kMsgVoiceCount), 1);
        EXPECT_EQ(e->count(kMsgMeterLeft), 1);
        EXPECT_EQ(e->count(kMsgMeterRight), 1);
    }
    ASSERT_EQ(pv.attach(c), noErr);
    // Removing the first of three closes the gap and keeps the order of the others, so b moves to
    // index 0 and c to index 1.
    pv.detach(a);
    ASSERT_EQ(pv.fx().Editors().Count(), 2);
    EXPECT_EQ(pv.fx().Editors().At(0), &b);
    EXPECT_EQ(pv.fx().Editors().At(1), &c);
    // Detaching an editor that has already left changes nothing: b and c stay registered.
    pv.detach(a);
    EXPECT_EQ(pv.fx().Editors().Count(), 2);
    pv.detach(b);
    pv.detach(c);

    // Only live editors are accepted, and at most sixteen.
    int notAnEditor = 0;
    // Four zero bytes stand for no live editor, so the set has to fail instead of adding an entry.
    EXPECT_EQ(AudioUnitSetProperty(pv, kPropAddEditor, kAudioUnitScope_Global, 0, &notAnEditor, 4),
              kAudioUnitErr_InvalidPropertyValue);
    // Held by pointer because the registry keeps each editor's address, which must not move when
    // the vector grows.
    std::vector<std::unique_ptr<ProbeEditor>> many;
    // The list is empty at this point, so i = 0 to 15 fill the sixteen places and i = 16 is
    // refused.
    for (int i = 0; i < 17; ++i) {
        many.push_back(std::make_unique<ProbeEditor>());
        EXPECT_EQ(pv.attach(*many.back()), i < 16 ? OSStatus(noErr) : OSStatus(kAudioUnitErr_InvalidPropertyValue)) << i;
    }
    // This also detaches the seventeenth editor, which was never registered; the count must still
    // come out at 0.
    for (auto& e : many)
        pv.detach(*e);
    EXPECT_EQ(pv.fx().Editors().Count(), 0);
}

TEST(EditorLink, PropertySizesAndUnhandledIds)
{
    Instrument pv;
    // The size each property has to report. The same figure is the smallest buffer a read accepts,
    // so the loop offers one byte less, 527 for a name of 528, and expects a refusal.
    const struct { UInt32 id; UInt32 size; } sizes[] = {
        {kPropProgram, 4}, {kPropProgramName, 528}, {kPropUserFolder, 513}, {kPropParamName, 528},
        {kPropPluginObject, sizeof(void*)}, {kPropPlayNote, 8}, {64041, 4}, {64500, 4},
    };
    for (const auto& s : sizes) {
        UInt32 size = 0;
        Boolean writable = false;
        ASSERT_EQ(AudioUnitGetPropertyInfo(pv, s.id, kAudioUnitScope_Global, 0, &size, &writable), noErr);
        EXPECT_EQ(size, s.size) << s.id;
        EXPECT_TRUE(writable);
        // Filled with a known letter so that a refused read which wrote anyway would show in the
        // first byte.
        std::vector<char> buffer(s.size + 8, 'x');
        UInt32 small = s.size - 1;
        EXPECT_EQ(AudioUnitGetProperty(pv, s.id, kAudioUnitScope_Global, 0, buffer.data(), &small),
                  kAudioUnitErr_InvalidPropertyValue) << s.id;
        EXPECT_EQ(buffer[0], 'x') << "nothing written";
    }
    // For this id a read succeeds but leaves the caller's buffer as it was, while a set is refused
    // as an invalid property, even though the property info calls it writable.
    int32_t untouched = 12345;
    UInt32 size = 4;
    EXPECT_EQ(AudioUnitGetProperty(pv, 64500, kAudioUnitScope_Global, 0, &untouched, &size), noErr);
    EXPECT_EQ(untouched, 12345);
    EXPECT_EQ(pv.setProp<int32_t>(64500, 1), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(pv.setProp<int32_t>(kPropParamName, 1), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(pv.getInt(kPropVendorVersion), 2202);
    // The property hands out the address of the instrument's own effect object, not a copy, which
    // is why the pointers are compared.
    CVSTEffect* object = nullptr;
    size = sizeof(object);
    AudioUnitGetProperty(pv, kPropPluginObject, kAudioUnitScope_Global, 0, &object, &size);
    EXPECT_EQ(object, &pv.fx());
}

TEST(EditorLink, ProgramAndValueProperties)
{
    Instrument pv;
    ProbeEditor probe;
    pv.attach(probe);
    // Out of range numbers do not wrap alike: -1 selects 511, but 600 selects 0, where a wrap at
    // 512 would have given 88.
    ASSERT_EQ(pv.setProp<int32_t>(kPropProgram, -1), noErr);
    EXPECT_EQ(pv.getInt(kPropProgram), 511);
    ASSERT_EQ(pv.setProp<int32_t>(kPropProgram, 600), noErr);
    EXPECT_EQ(pv.getInt(kPropProgram), 0);
    EXPECT_EQ(probe.last(kMsgProgram)->i1, 0);
    // Renames the current program, which is 0 since the set of 600 above.
    ASSERT_EQ(pv.setText(kPropSetProgramName, "Renamed"), noErr);
    EXPECT_STREQ(pv.fx().Bank().Program(0).szName, "Renamed");
    // Four letters and no terminating zero: the text must end inside the data given, so the set is
    // refused.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(AudioUnitSetProperty(pv, kPropSetProgramName, kAudioUnitScope_Global, 0, unterminated, 4),
              kAudioUnitErr_InvalidPropertyValue);

    EXPECT_EQ(pv.indexedText(kPropParamName, 68), "Main Volume");
    // The display text follows the parameter's current value: 0.5 on parameter 42 reads as 146.16,
    // with the unit returned by a property of its own.
    pv.set(42, 0.5f);
    EXPECT_EQ(pv.indexedText(kPropParamDisplay, 42), "146.16");
    EXPECT_EQ(pv.indexedText(kPropParamLabel, 42), "Hz");
    // Parameters run from 0 to 242, so 243 and -1 are just outside at either end. Both give an
    // empty text instead of an error.
    EXPECT_EQ(pv.indexedText(kPropParamName, 243), "");
    EXPECT_EQ(pv.indexedText(kPropParamName, -1), "");

    EXPECT_EQ(pv.getInt(kPropLastParameter), 0);
    pv.setProp<int32_t>(kPropLastParameter, 17);
    EXPECT_EQ(pv.getInt(kPropLastParameter), 17);
    // From here on, a property set by one side is also passed on to the registered editor as a
    // message, with integers in i1 and floats in f1.
    pv.setProp<int32_t>(kPropEditorPage, 8);
    EXPECT_EQ(pv.getInt(kPropEditorPage), 8);
    EXPECT_EQ(probe.last(kMsgEditorPage)->i1, 8);
    pv.setProp<float>(kPropEditorArpState, 0.75f);
    EXPECT_EQ(probe.last(kMsgEditorArpState)->f1, 0.75f);
    pv.setProp<float>(kPropMidiLearn, 1.f);
    EXPECT_EQ(probe.last(kMsgMidiLearn)->f1, 1.f);
    pv.setProp<float>(kPropResetMidiLearn, 0.2f);
    EXPECT_EQ(probe.last(kMsgMidiLearnReset)->f1, 0.2f);
    // These three values are set first and then looked for in what a fresh attach sends. The probe
    // is already registered, so this also shows that attaching again repeats the current state,
    // and the clear makes sure that the messages read are the new ones.
    pv.setProp<int32_t>(kPropVoicesUsed, 5);
    pv.setProp<int32_t>(kPropVoicesMax, 32);
    pv.setProp<float>(kPropMeterLeft, 3.f);
    probe.messages.clear();
    pv.attach(probe);
    EXPECT_EQ(probe.last(kMsgVoiceCount)->i1, 5);
    EXPECT_EQ(probe.last(kMsgVoiceCount)->i2, 32);
    EXPECT_EQ(probe.last(kMsgMeterLeft)->f1, 3.f);

    // The editor's keyboard: a note on at time 0.
    pv.queued();
    pv.render(8);
    // The first number is the time, the second the packed MIDI message: status in the low byte,
    // then note, then velocity. Note 60 at velocity 100 gives 0x643C90.
    const int32_t note[2] = {0, int32_t(0x90 + 60 * 256 + 100 * 65536)};
    ASSERT_EQ(AudioUnitSetProperty(pv, kPropPlayNote, kAudioUnitScope_Global, 0, note, 8), noErr);
    const auto events = pv.queued();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, 0x90u + 60u * 256u + 100u * 65536u);
    EXPECT_EQ(events[0].time, 0);
    pv.detach(probe);
}

// A name may have 32 characters plus its terminating zero, so 33 bytes are the largest accepted
// size. A longer one is refused whole, not cut short, and then neither the stored name nor the
// editor may notice anything.
TEST(EditorLink, AProgramNameThatDoesNotFitIsRefusedAndChangesNothing)
{
    Instrument pv;
    ProbeEditor probe;
    pv.attach(probe);
    pv.fx().setProgram(6);
    pv.fx().setProgramName("Before");
    const std::string name32(32, 'n');
    // The cases sit on both sides of the limit: 31 and 32 characters pass, 33 and 40 do not. The
    // size counts the terminating zero, except in the last case, where it stops just before it.
    const struct { std::string text; UInt32 size; bool accepted; } cases[] = {
        {std::string(31, 'm'), 32, true},
        {name32, 33, true},
        {name32 + "!", 34, false},
        {std::string(40, 'l'), 41, false},
        {"Short", 5, false},  // no terminating zero within the data
    };
    for (const auto& c : cases) {
        // The name is put back for each case, so that a refused one is compared with a known text
        // and not with the name accepted before it. The messages are cleared after this, which
        // leaves only those of the property set to count.
        pv.fx().setProgramName("Before");
        probe.messages.clear();
        const OSStatus result =
            AudioUnitSetProperty(pv, kPropSetProgramName, kAudioUnitScope_Global, 0, c.text.c_str(), c.size);
        const std::string stored = pv.fx().Bank().Program(6).szName;
        if (c.accepted) {
            EXPECT_EQ(result, noErr) << c.text;
            EXPECT_EQ(stored, c.text);
            EXPECT_EQ(probe.count(kMsgProgramName), 1) << c.text;
        } else {
            EXPECT_EQ(result, kAudioUnitErr_InvalidPropertyValue) << c.text;
            EXPECT_EQ(stored, "Before") << c.text;
            // A message here would make the editor show a name that the bank does not hold.
            EXPECT_EQ(probe.count(kMsgProgramName), 0) << c.text;
        }
    }
    pv.detach(probe);
}

// The user folder can be read through its property, but a set is refused and the next read still
// gives the folder chosen at set-up.
TEST(EditorLink, FoldersAreChosenOnlyBySetUp)
{
    Instrument pv;
    char folder[kPathPropertySize];
    UInt32 size = sizeof(folder);
    ASSERT_EQ(AudioUnitGetProperty(pv, kPropUserFolder, kAudioUnitScope_Global, 0, folder, &size), noErr);
    EXPECT_EQ(std::string(folder), UserFolder());
    EXPECT_EQ(pv.setText(kPropUserFolder, "/tmp/elsewhere/"), kAudioUnitErr_InvalidPropertyValue);
    AudioUnitGetProperty(pv, kPropUserFolder, kAudioUnitScope_Global, 0, folder, &size);
    EXPECT_EQ(std::string(folder), UserFolder());
}

// The path properties return noErr once the path itself is accepted, even if the file then fails.
// The failure reaches the editor as a kMsgError message, so the tests have to look at both.
TEST(EditorLink, FilesThroughThePropertiesAndTheirErrors)
{
    Instrument pv;
    ProbeEditor probe;
    pv.attach(probe);
    const std::string dir = FsRoot() + "/files/";
    std::filesystem::create_directories(dir);
    // Program 9 is selected and named before saving, so that the bank file carries a selection
    // other than 0 and the preset file a name that can be recognised.
    pv.fx().setProgram(9);
    pv.fx().setProgramName("Nine");
    ASSERT_EQ(pv.setText(kPropSaveBank, dir + "bank.fxb"), noErr);
    ASSERT_EQ(pv.setText(kPropSavePreset, dir + "nine.fxp"), noErr);
    EXPECT_EQ(ReadFile(dir + "bank.fxb").size(), 516276u);
    EXPECT_EQ(ReadFile(dir + "nine.fxp").size(), 1088u);
    EXPECT_EQ(probe.count(kMsgError), 0);

    probe.messages.clear();
    ASSERT_EQ(pv.setText(kPropLoadBank, dir + "bank.fxb"), noErr);
    EXPECT_EQ(pv.fx().getProgram(), 0) << "loading a bank selects program 0";
    EXPECT_EQ(probe.count(kMsgProgramList), 1);
    // The same file loaded as a preset: the bank was saved with program 9 current, and 9 is what
    // gets selected, unlike the 0 of a bank load.
    ASSERT_EQ(pv.setText(kPropLoadPreset, dir + "bank.fxb"), noErr);
    EXPECT_EQ(pv.fx().getProgram(), 9) << "as a program, the bank's own selection stays";
    // Another slot is selected first, which shows that a preset goes into the current program and
    // not back to the one it was saved from.
    pv.fx().setProgram(30);
    ASSERT_EQ(pv.setText(kPropLoadPreset, dir + "nine.fxp"), noErr);
    EXPECT_STREQ(pv.fx().Bank().Program(30).szName, "Nine");

    std::vector<uint8_t> newer = ReadFile(dir + "nine.fxp");
    // The preset's data starts at byte 60 and has its version at byte 4, low byte first. 2203 is
    // 0x089B, so 0x9B and 0x08 are written, one version above the 2202 this instrument reports.
    newer[60 + 4] = uint8_t(2203 & 0xFF);
    newer[60 + 5] = uint8_t(2203 >> 8);
    WriteFile(dir + "newer.fxp", newer);
    std::vector<uint8_t> shortProgram = ReadFile(dir + "nine.fxp");
    // Drops the last data byte and corrects both sizes to match, so that the file is consistent
    // and only its content is too short. Of 1087 bytes, 1027 follow the 60-byte header and 1079
    // follow the first eight bytes.
    shortProgram.resize(shortProgram.size() - 1);
    WriteBE32(shortProgram.data() + 56, 1027);
    WriteBE32(shortProgram.data() + 4, 1079);
    WriteFile(dir + "short.fxp", shortProgram);
    std::vector<uint8_t> shortBank = ReadFile(dir + "bank.fxb");
    // The same for a bank: its data starts at byte 160, and 516275 - 160 leaves the 516115 written
    // as the data size.
    shortBank.resize(shortBank.size() - 1);
    WriteBE32(shortBank.data() + 156, 516115);
    WriteFile(dir + "short.fxb", shortBank);
    std::vector<uint8_t> foreign = ReadFile(dir + "nine.fxp");
    // Byte 19 is the last one of the plug-in id, so the file now claims to belong to another
    // plug-in.
    foreign[19] = '2';
    WriteFile(dir + "foreign.fxp", foreign);

    const struct { UInt32 id; std::string path; const char* error; } cases[] = {
        {kPropLoadPreset, dir + "newer.fxp", kErrNewPresetVersion},
        {kPropLoadPreset, dir + "short.fxp", kErrReadingPreset},
        {kPropLoadBank, dir + "short.fxb", kErrReadingBank},
        {kPropLoadBank, dir + "missing.fxb", kErrUnableToOpen},
        {kPropLoadBank2, dir + "foreign.fxp", kErrInvalidPresetFile},
        {kPropSaveBank, dir + "no/such/folder/b.fxb", kErrWritingPreset},
    };
    for (const auto& c : cases) {
        probe.messages.clear();
        const std::vector<uint8_t> before = ReadFile(dir + "bank.fxb");
        // The set succeeds in each case; what went wrong is told by exactly one error message, and
        // no new program list is announced.
        ASSERT_EQ(pv.setText(c.id, c.path), noErr);
        ASSERT_EQ(probe.count(kMsgError), 1) << c.path;
        EXPECT_EQ(probe.last(kMsgError)->text, c.error) << c.path;
        EXPECT_EQ(probe.count(kMsgProgramList), 0);
    }
    // A path of 600 characters does not fit the property, so here the call itself fails, unlike
    // the cases above.
    std::string tooLong(600, 'a');
    EXPECT_EQ(pv.setText(kPropLoadBank, tooLong), kAudioUnitErr_InvalidPropertyValue);
    pv.detach(probe);
}

namespace {

// An editor that counts the messages it gets after its removal returned.
class WatchedEditor : public CPluginMessageReceiver {
public:
    WatchedEditor() : CPluginMessageReceiver(this) {}
    void OnPluginMessage(int, void*, void*) override
    {
        // The flag goes up after Remove has returned, so a call that reads it as true has run too
        // late. Both the flag and the counters are atomic because the sending thread and the test
        // thread use them at once.
        if (removed.load(std::memory_order_seq_cst))
            late.fetch_add(1, std::memory_order_relaxed);
        calls.fetch_add(1, std::memory_order_relaxed);
    }
    // Waits until the count has passed a value read earlier. That value has to be taken before the
    // editor is added, or a first call could slip in unnoticed; false means that no call came.
    bool awaitCall(long before) const { return racing::awaitAtLeast(calls, before + 1); }
    std::atomic<bool> removed{false};
    std::atomic<long> calls{0};
    std::atomic<long> late{0};
};

}  // namespace

// Sends from another thread while the main thread adds and removes an editor: once Remove has
// returned, the removed editor hears nothing (the thread sanitizer cannot show a late call, so
// the test counts them).
TEST(EditorLink, NoRemovedEditorIsCalledAfterRemoveReturned)
{
    CEditorRegistry registry;
    WatchedEditor watched, staying;
    // An editor that stays registered throughout, so that the sends have a receiver even in the
    // moments when the watched one is out of the list.
    ASSERT_TRUE(registry.Add(&staying, &staying));
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_relaxed))
            registry.Send(kMsgMeterLeft, nullptr, nullptr);
    });
    // Every other round removes the editor once a send has reached it, the others at once.
    long unheard = 0;
    for (int round = 0; round < 2000; ++round) {
        // Lowered before the editor is added again; otherwise the rightful calls of the new round
        // would count as late.
        watched.removed.store(false, std::memory_order_seq_cst);
        const long before = watched.calls.load(std::memory_order_relaxed);
        ASSERT_TRUE(registry.Add(&watched, &watched));
        // Waiting in even rounds means a send is known to reach the editor, while odd rounds
        // remove it at whatever point the sending thread happens to be. If no call comes, the loop
        // ends at once instead of waiting again in each remaining round.
        if (round % 2 == 0 && !watched.awaitCall(before)) {
            ++unheard;
            registry.Remove(&watched);
            break;
        }
        registry.Remove(&watched);
        // Must follow the return of Remove: calls made while it is still running are allowed.
        watched.removed.store(true, std::memory_order_seq_cst);
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(watched.late.load(), 0);
    EXPECT_EQ(unheard, 0) << "rounds whose editor no send reached";
    EXPECT_GT(staying.calls.load(), 0);
    EXPECT_EQ(registry.Count(), 1);
}

// An editor of one instrument removed from inside a message of another instrument (two
// instruments in one process, one thread sending both) still waits for the sends of the other
// thread on its own instrument.
TEST(EditorLink, RemoveFromInsideAnotherInstrumentsSendWaitsForItsOwnSends)
{
    CEditorRegistry first, second;
    WatchedEditor watched;
    struct Remover : CPluginMessageReceiver {
        Remover() : CPluginMessageReceiver(this) {}
        void OnPluginMessage(int, void*, void*) override
        {
            // Runs inside a send of the first registry, on the main thread, while the audio thread
            // keeps sending on the second. The flag is raised as soon as the removal returns.
            registry->Remove(target);
            target->removed.store(true, std::memory_order_seq_cst);
        }
        CEditorRegistry* registry = nullptr;
        WatchedEditor* target = nullptr;
    } remover;
    remover.registry = &second;
    remover.target = &watched;
    ASSERT_TRUE(first.Add(&remover, &remover));
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_relaxed))
            second.Send(kMsgMeterLeft, nullptr, nullptr);
    });
    for (int round = 0; round < 2000; ++round) {
        watched.removed.store(false, std::memory_order_seq_cst);
        const long before = watched.calls.load(std::memory_order_relaxed);
        ASSERT_TRUE(second.Add(&watched, &watched));
        // Makes sure that the audio thread is already calling the watched editor, so that the
        // removal has a send to contend with.
        watched.awaitCall(before);
        // The handler runs on this thread before Send returns, which is why the flag can be
        // checked on the next line. A registry that skipped the wait merely because its caller is
        // inside some send would show up here as late calls.
        first.Send(kMsgMeterLeft, nullptr, nullptr);
        ASSERT_TRUE(watched.removed.load());
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(watched.late.load(), 0);
    EXPECT_EQ(second.Count(), 0);
}

namespace {

// An editor that logs its calls by name and runs an action once, at its first call.
class ActingEditor : public CPluginMessageReceiver {
public:
    // The log is kept by reference and shared by the editors of one case, so the order of its
    // letters is the order of the calls.
    ActingEditor(char name, std::string& log) : CPluginMessageReceiver(this), name(name), log(log) {}
    void OnPluginMessage(int, void*, void*) override
    {
        log += name;
        if (action) {
            // Taken out and cleared before it runs, so that a further call finds nothing to do.
            // The explicit null is needed because a moved-from std::function is not guaranteed to
            // be empty.
            auto run = std::move(action);
            action = nullptr;
            run();
        }
    }
    char name;
    std::string& log;
    std::function<void()> action;
};

}  // namespace

// A handler that edits the list during a send: an editor removed by it is not called in that
// send, one registered by it waits for the next send, and the others are called once each, in
// order.
TEST(EditorLink, AnEditorRemovedInsideAnotherOnesHandlerIsNotCalledInThatSend)
{
    // The editors are registered in the order R, X, Y, Z. When R takes X out and puts it back, X
    // goes to the end of the list: this send gives RYZ and the next RYZX. When R removes itself,
    // it has already been logged, so the first send is still RXYZ.
    const struct {
        const char* what;
        const char* removes;  // by R, in this order
        const char* addsBack;  // by R, after the removals
        const char* firstSend;
        const char* secondSend;
    } cases[] = {
        {"the next one", "X", "", "RYZ", "RYZ"},
        {"the last one", "Z", "", "RXY", "RXY"},
        {"two of them", "XY", "", "RZ", "RZ"},
        {"one it registers again", "X", "X", "RYZ", "RYZX"},
        {"itself", "R", "", "RXYZ", "XYZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string log;
        ActingEditor r('R', log), x('X', log), y('Y', log), z('Z', log);
        ActingEditor* const editors[] = {&r, &x, &y, &z};
        auto byName = [&](char name) {
            for (ActingEditor* e : editors)
                if (e->name == name)
                    return e;
            return static_cast<ActingEditor*>(nullptr);
        };
        CEditorRegistry registry;
        for (ActingEditor* e : editors)
            ASSERT_TRUE(registry.Add(e, e));
        // Runs while the registry is in the middle of calling its editors, with R the first of
        // them, so each change concerns an editor still to come or R itself.
        r.action = [&] {
            for (const char* n = c.removes; *n; ++n)
                registry.Remove(byName(*n));
            for (const char* n = c.addsBack; *n; ++n)
                registry.Add(byName(*n), byName(*n));
        };
        registry.Send(kMsgMeterLeft, nullptr, nullptr);
        EXPECT_EQ(log, c.firstSend);
        log.clear();
        // R's action is used up by now, so this send shows the plain list that the edits left
        // behind.
        registry.Send(kMsgMeterLeft, nullptr, nullptr);
        EXPECT_EQ(log, c.secondSend);
    }
}

// Two threads send at once, and a handler on each removes an editor: neither removal waits for
// the other thread's send (which is itself waiting in a removal), and once a removal returned
// its editor hears nothing more from either send. Two removals that wait for each other never
// return: the round's bound says so.
RACING_TEST(EditorLink, RemovalsFromInsideHandlersOnTwoThreadsWaitForNeither)
{
    constexpr int kRounds = 2000;
    struct Remover : CPluginMessageReceiver {
        Remover() : CPluginMessageReceiver(this) {}
        void OnPluginMessage(int, void*, void*) override
        {
            // Both removers are registered, so each send calls both. Each acts on its own thread
            // only, which leaves one removal to each thread.
            if (std::this_thread::get_id() != thread.load())
                return;
            registry->Remove(target);
            target->removed.store(true, std::memory_order_seq_cst);
        }
        // Atomic because the other thread's send reads it in the handler while this thread may be
        // storing it.
        std::atomic<std::thread::id> thread{};
        CEditorRegistry* registry = nullptr;
        WatchedEditor* target = nullptr;
    };
    CEditorRegistry registry;
    Remover removers[2];
    WatchedEditor victims[2];
    for (int k = 0; k < 2; ++k) {
        removers[k].registry = &registry;
        removers[k].target = &victims[k];
        ASSERT_TRUE(registry.Add(&removers[k], &removers[k]));
    }
    auto sender = [&](int k) {
        // Stored before the send, so that the handler called from it recognises its own thread.
        removers[k].thread.store(std::this_thread::get_id());
        registry.Send(kMsgMeterLeft, nullptr, nullptr);
    };
    racing::RoundThreads threads({[&](int) { sender(0); }, [&](int) { sender(1); }});
    for (int round = 0; round < kRounds; ++round) {
        // The victims are put back, then both threads send at once.
        for (int k = 0; k < 2; ++k) {
            // No send runs between two rounds, so the flags can be lowered and the victims put
            // back without a call in between.
            victims[k].removed.store(false, std::memory_order_seq_cst);
            ASSERT_TRUE(registry.Add(&victims[k], &victims[k]));
        }
        threads.run(round, "two sends whose handlers each remove an editor");
    }
    EXPECT_EQ(victims[0].late.load() + victims[1].late.load(), 0);
    EXPECT_EQ(registry.Count(), 2) << "the removers stay";
}

namespace {

// An editor whose handler runs act on the sending thread.
struct HandlerEditor : CPluginMessageReceiver {
    HandlerEditor() : CPluginMessageReceiver(this) {}
    void OnPluginMessage(int, void*, void*) override
    {
        if (act)
            act();
    }
    // Unlike the one-time action of ActingEditor, this runs at every call for as long as it is
    // set.
    std::function<void()> act;
};

// A handler's call goes on a while after the threads it met were released.
void Linger()
{
    racing::linger();
}

}  // namespace

// A's send reaches H, which meets B inside V's handler and removes V; B's handler meanwhile
// removes an editor nobody calls, which waits for nothing. A's removal must still wait until
// V's handler has returned on B.
RACING_TEST(EditorLink, ARemovalInsideAHandlerWaitsForTheRemovedEditorOnAnotherThread)
{
    CEditorRegistry registry;
    HandlerEditor h, v, w;
    struct Round {
        // Fresh for each round. The barrier is met by H on thread A and V on thread B; vInside is
        // 1 while V's handler runs on B, and early counts removals that returned during that time.
        racing::Barrier met{2};
        std::atomic<int> vInside{0};
        std::atomic<long> early{0};
    };
    std::unique_ptr<Round> round;
    std::atomic<std::thread::id> threadA{};
    h.act = [&] {
        // B's send calls H as well; only A may go on to the barrier and the removal.
        if (std::this_thread::get_id() != threadA.load())
            return;
        // A does not remove V until B is inside V's handler, so there is always a running call
        // that the removal has to wait for.
        round->met.arrive();
        registry.Remove(&v);
        if (round->vInside.load(std::memory_order_seq_cst))
            round->early.fetch_add(1);
    };
    v.act = [&] {
        if (std::this_thread::get_id() == threadA.load())
            return;
        // Set before the barrier, so that A, once past it, reads 1 until the handler is about to
        // end.
        round->vInside.store(1, std::memory_order_seq_cst);
        round->met.arrive();
        // Makes B a thread that has been in a removal itself. That must not release A, since this
        // removal ends at once and V's handler is still running afterwards.
        registry.Remove(&w);
        Linger();
        round->vInside.store(0, std::memory_order_seq_cst);
    };
    ASSERT_TRUE(registry.Add(&h, &h));
    racing::RoundThreads threads({
        [&](int) {
            threadA.store(std::this_thread::get_id());
            registry.Send(kMsgMeterLeft, nullptr, nullptr);
        },
        [&](int) {
            // Holds B back in the first round until A has made itself known; later rounds find the
            // id already stored.
            racing::awaitUntil([&] { return threadA.load() != std::thread::id{}; });
            registry.Send(kMsgMeterLeft, nullptr, nullptr);
        },
    });
    long early = 0;
    for (int n = 0; n < 300; ++n) {
        // Replaced while neither thread is sending, because the handlers read it without a lock.
        round = std::make_unique<Round>();
        ASSERT_TRUE(registry.Add(&v, &v));
        ASSERT_TRUE(registry.Add(&w, &w));
        threads.run(n, "a removal inside a handler beside an edit on another thread");
        early += round->early.load();
    }
    EXPECT_EQ(early, 0) << "removals that returned while the removed editor still ran, of 300";
}

// Two instruments' registries, each sending on its own thread, and each handler removing from
// the other registry the editor the other thread is calling: the two removals wait for each
// other, so neither waits; both return, and neither removed editor is called again.
RACING_TEST(EditorLink, TwoRegistriesRemovingFromEachOtherInsideSendsDoNotDeadlock)
{
    CEditorRegistry registries[2];
    HandlerEditor editors[2];
    struct Round {
        racing::Barrier met{2};
        std::atomic<bool> removed[2] = {{false}, {false}};
        std::atomic<long> late{0};
    };
    std::unique_ptr<Round> round;
    for (int k = 0; k < 2; ++k) {
        editors[k].act = [&, k] {
            // A call after the removal is counted and returns at once; going on to the barrier
            // would wait for a partner that may not come.
            if (round->removed[k].load(std::memory_order_seq_cst)) {
                round->late.fetch_add(1);
                return;
            }
            // Both threads are inside their handlers before either removes, so each removal finds
            // its target being called by a thread that is itself busy removing.
            round->met.arrive();
            registries[1 - k].Remove(&editors[1 - k]);
            round->removed[1 - k].store(true, std::memory_order_seq_cst);
        };
    }
    racing::RoundThreads threads({
        [&](int) { registries[0].Send(kMsgMeterLeft, nullptr, nullptr); },
        [&](int) { registries[1].Send(kMsgMeterLeft, nullptr, nullptr); },
    });
    long late = 0;
    for (int n = 0; n < 2000; ++n) {
        round = std::make_unique<Round>();
        for (int k = 0; k < 2; ++k)
            ASSERT_TRUE(registries[k].Add(&editors[k], &editors[k]));
        threads.run(n, "two registries removing from each other inside sends");
        // Both editors should be gone by now. One that is still called finds its flag raised and
        // adds to late, which is therefore read after these sends.
        for (int k = 0; k < 2; ++k)
            registries[k].Send(kMsgMeterLeft, nullptr, nullptr);
        late += round->late.load();
        // Normally there is nothing left to remove; this keeps a failed round from leaving an
        // editor behind for the next one.
        for (int k = 0; k < 2; ++k)
            registries[k].Remove(&editors[k]);
    }
    EXPECT_EQ(late, 0) << "calls of a removed editor";
}
