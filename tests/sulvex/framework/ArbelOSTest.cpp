#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestListeners.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/CPropertyManager.h"
#include "sulvex/framework/HostValueSlots.h"
#include "sulvex/framework/ParameterEventList.h"
#include "sulvex/framework/PropertyValueTexts.h"

// Stands in for the effect's editor type: the base destroys an editor still stored.
class CTenrosaEditor {
public:
    virtual ~CTenrosaEditor() = default;
};

using namespace Arbel;

namespace {

class FakeCallback : public ArbelCallback {
public:
    bool CB_sendMidiEventToHost(ArbelMidiEvent*) override { return false; }
    bool CB_getHostVendorString(char* text) override { return false; }
    bool CB_getHostProductString(char* text) override { return false; }
    long CB_getHostVendorVersion() override { return 0; }
    bool CB_updateHostDisplay() override { return true; }
    bool CB_ioChanged() override { return true; }
    bool CB_setNumStereoInputs(int) override { return true; }
    bool CB_setNumStereoOutputs(int) override { return true; }
    // Returns a settable answer so a test can tell whether the instance passes the host's reply on
    // or makes up its own.
    bool CB_setOutputLatency(int samples) override {
        latency = samples;
        return answer;
    }
    bool CB_beginEdit(int index) override {
        calls.push_back("begin " + std::to_string(index));
        return true;
    }
    bool CB_endEdit(int index) override {
        calls.push_back("end " + std::to_string(index));
        return true;
    }
    // Starts at a value no test reports, so an untouched field is distinguishable from a reported
    // latency.
    int latency = -1;
    bool answer = true;
    std::vector<std::string> calls;
};

// The smallest instance: the base's defaults, plus a call log of suspend and resume.
class BareInstance : public ArbelOS {
public:
    using ArbelOS::ArbelOS;
    void suspend() override { log.push_back("suspend"); }
    void resume() override { log.push_back("resume"); }
    std::vector<std::string> log;
};

// An instance whose parameters live in a property manager, where the full and the automatable
// lists differ, with display kinds as the effect uses them.
class ProbeInstance : public ArbelOS {
public:
    explicit ProbeInstance(ArbelCallback* cb) : ArbelOS(cb) {
        // The row order gives the full index. HIDDEN is left out of the automatable list, so later
        // rows sit one place lower there: LP.FREQ is 2 in the full list and 1 in the automatable
        // one. The table is static, so the records passed by pointer outlive the probe.
        static const ParameterPropertySetup table[] = {
            {"GAIN.IN", "Input Gain", "In", "", 0.f, 2.f, 1.f, 1.f, 1, 0.f, 3, 0, 1},
            {"HIDDEN", "Hidden", "H", "", 0.f, 1.f, 0.f, 0.f, 0, 0.f, 10, 1, 1},
            {"LP.FREQ", "Low-pass", "LP", "", 40.f, 22050.f, 22050.f, 22050.f, 1, 30.f, 5, 2, 1},
            {"LP.ON", "Low-pass On", "LP On", "", 0.f, 1.f, 1.f, 1.f, 1, 0.f, 8, 3, 1},
            {"PAN", "Pan", "Pan", "", -1.f, 1.f, 0.f, 0.f, 1, 0.f, 9, 4, 1},
        };
        for (const ParameterPropertySetup& rec : table) manager.CreateProperty(&rec);
    }
    ParameterProperty* getParameterProperty(int index) override { return manager.getProperty(index); }
    ParameterProperty* getParameterProperty_automateable(int index) override {
        return manager.getProperty_automateable(index);
    }
    int getParameterCount() override { return manager.getPropertyCount(); }
    int getParameterCount_automateable() override { return manager.getAutomateAblePropertyCount(); }
    CPropertyManager manager;
};

}  // namespace

TEST(ArbelOS, BaseDefaults) {
    BareInstance os(nullptr);
    // A marker address that is compared and not dereferenced. It shows that the base returns size
    // 0 and leaves the caller's pointer as it was.
    char* data = reinterpret_cast<char*>(0x1);
    EXPECT_EQ(os.getDataChunk(&data), 0);
    EXPECT_EQ(data, reinterpret_cast<char*>(0x1));
    EXPECT_EQ(os.getBankDataChunk(&data), 0);
    EXPECT_TRUE(os.setDataChunk(nullptr, 0));
    // Filled beforehand so the empty string proves that the method clears the text even though it
    // returns false.
    char name[32] = "junk";
    EXPECT_FALSE(os.getProgramName(name));
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(os.getProgramNameIndexed(0, name));
    EXPECT_EQ(os.getTailSize(), 0);
    EXPECT_FLOAT_EQ(os.getSampleRate(), 44100.f);
    EXPECT_EQ(os.getBlockSize(), 0);
    EXPECT_EQ(os.getOutputLatency(), 0);
    EXPECT_EQ(os.getParameterCount(), 0);
    EXPECT_EQ(os.getParameterProperty(0), nullptr);
    EXPECT_EQ(os.getAutomationIndex(nullptr), -1);
    EXPECT_EQ(os.getEditor(), nullptr);
    os.setSampleRate(96000.f);
    os.setBlockSize(512);
    os.setProgram(3);
    EXPECT_FLOAT_EQ(os.getSampleRate(), 96000.f);
    EXPECT_EQ(os.getBlockSize(), 512);
    EXPECT_EQ(os.getCurrentProgram(), 3);
    EXPECT_FALSE(os.beginEdit(2));  // no callback: nothing
    EXPECT_FALSE(os.endEdit(2));
    // Without a callback the call reports failure, yet the latency is stored, as the next line
    // shows.
    EXPECT_FALSE(os.setOutputLatency(88));
    EXPECT_EQ(os.getOutputLatency(), 88);
}

TEST(ArbelOS, ResetAndBypassCallSuspendAndResume) {
    BareInstance os(nullptr);
    os.reset();
    // A reset is a suspend followed by a resume. Bypass splits the pair: switching it on suspends,
    // switching it off resumes.
    EXPECT_EQ(os.log, (std::vector<std::string>{"suspend", "resume"}));
    os.log.clear();
    os.setBypass(true);
    EXPECT_EQ(os.log, (std::vector<std::string>{"suspend"}));
    EXPECT_TRUE(os.getBypass());
    os.log.clear();
    os.setBypass(false);
    EXPECT_EQ(os.log, (std::vector<std::string>{"resume"}));
}

TEST(ArbelOS, CallbackAnswersLatencyAndEditGestures) {
    FakeCallback cb;
    BareInstance os(&cb);
    // The same request is refused and then accepted, so the return value must come from the
    // callback.
    cb.answer = false;
    EXPECT_FALSE(os.setOutputLatency(88));
    cb.answer = true;
    EXPECT_TRUE(os.setOutputLatency(88));
    EXPECT_EQ(cb.latency, 88);
    EXPECT_EQ(os.getOutputLatency(), 88);
    EXPECT_TRUE(os.beginEdit(4));
    EXPECT_TRUE(os.endEdit(4));
    EXPECT_EQ(cb.calls, (std::vector<std::string>{"begin 4", "end 4"}));
}

TEST(ArbelOS, ParameterListLookups) {
    BareInstance os(nullptr);
    ParameterProperty a, b;
    a.setID("A");
    b.setID("B");
    EXPECT_EQ(os.addParameter(&a), 0);
    // A null parameter still takes a place, which is why the next one gets index 2 and not 1.
    EXPECT_EQ(os.addParameter(nullptr), 1);
    EXPECT_EQ(os.addParameter(&b), 2);
    EXPECT_EQ(os.getParameterProperty("B"), &b);
    // IDs are compared with case. An unknown ID and an index off either end give null.
    EXPECT_EQ(os.getParameterProperty("b"), nullptr);
    EXPECT_EQ(os.getParameterProperty(3), nullptr);
    EXPECT_EQ(os.getParameterProperty(-1), nullptr);
    // The base has a single list, so here the automatable index equals the full one.
    EXPECT_EQ(os.getParameterProperty_automateable(2), &b);
}

TEST(ArbelOS, AutomationIndexIsFoundByTag) {
    ProbeInstance probe(nullptr);
    ASSERT_EQ(probe.getParameterCount(), 5);
    ASSERT_EQ(probe.getParameterCount_automateable(), 4);
    EXPECT_EQ(probe.getAutomationIndex(probe.getParameterProperty(1)), -1);  // not automatable
    EXPECT_EQ(probe.getAutomationIndex(probe.getParameterProperty(3)), 2);   // third automatable
    // This parameter does not belong to the probe, so finding it shows that the match goes by tag
    // and not by address.
    ParameterProperty sameTag;
    sameTag.setTag(3);
    EXPECT_EQ(probe.getAutomationIndex(&sameTag), 2);
    sameTag.setTag(99);
    EXPECT_EQ(probe.getAutomationIndex(&sameTag), -1);
    EXPECT_EQ(probe.getAutomationIndex(nullptr), -1);
}

TEST(ArbelOS, ProbeRendersTheEffectsDisplayKinds) {
    ProbeInstance probe(nullptr);
    char text[64];
    struct Case {
        int index;
        bool valueOnly;
        const char* want;
    } cases[] = {
        {0, false, "Input Gain: + 0dB"},
        {2, true, "22050Hz"},
        {3, true, "On"},
        {4, false, "Pan: Center"},
    };
    for (const Case& c : cases) {
        renderPropertyText(probe.getParameterProperty(c.index), text, c.valueOnly, true, false, sizeof text);
        EXPECT_STREQ(text, c.want) << c.index;
    }
    // Sets the low-pass through its automatable index 1 and reads it through its full index 2, the
    // same property. Half of the normalized range gives 727.8 Hz, far below the linear middle of
    // 11045 Hz, so the mapping is curved.
    probe.getParameterProperty_automateable(1)->setValue_Normalized(0.5f);
    renderPropertyText(probe.getParameterProperty(2), text, true, true, true, sizeof text);
    EXPECT_STREQ(text, "727.8Hz");
}

TEST(ArbelOS, SampleStampedEventsCountDownAcrossSlices) {
    ProbeInstance probe(nullptr);
    ParameterProperty* lp = probe.getParameterProperty_automateable(1);
    ParameterProperty* pan = probe.getParameterProperty_automateable(3);
    std::vector<std::string> heard;
    fwtest::RecordingListener shell("shell", &heard);
    lp->AddListener(&shell, false);
    pan->AddListener(&shell, false);

    ParameterEventList events;
    // The list keeps one event per target, so one place per automatable parameter is enough.
    events.reserve(probe.getParameterCount_automateable());
    // Added before the earlier pan change: the offset decides when an event is applied, not its
    // place in the list.
    events.addEvent({100, 1000.f, lp});
    events.addEvent({0, 0.5f, pan});
    // A block of 256 frames in slices of 88: the pan change lands before the first slice, the
    // low-pass change before the second (its slice ends at 176, beyond offset 100).
    std::vector<int> appliedPerSlice;
    // The slices are 88, 88 and 80 frames. The first applies offset 0 and lowers 100 to 12, the
    // second applies that one, and the third finds nothing due. Applied events remain listed until
    // removeAppliedEvents(), but are not applied again.
    for (int sliceStart = 0; sliceStart < 256; sliceStart += 88) {
        const int n = std::min(88, 256 - sliceStart);
        appliedPerSlice.push_back(events.applyDueEvents(n));
    }
    events.removeAppliedEvents();
    EXPECT_EQ(appliedPerSlice, (std::vector<int>{1, 1, 0}));
    EXPECT_FLOAT_EQ(pan->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(lp->getValue(), 1000.f);
    EXPECT_EQ(heard, (std::vector<std::string>{"shell", "shell"}));
    EXPECT_EQ(events.getNumEvents(), 0);
    // The listener is destroyed before the probe, so it has to be taken off the parameters while
    // both still exist.
    lp->ForgetListener(&shell);
    pan->ForgetListener(&shell);
}

TEST(ArbelOS, HostValuesKeepTheirFirstPlaceAndApplyFromLastToFirst) {
    ProbeInstance probe(nullptr);
    ParameterProperty* gain = probe.getParameterProperty_automateable(0);
    ParameterProperty* lp = probe.getParameterProperty_automateable(1);
    ParameterProperty* pan = probe.getParameterProperty_automateable(3);
    std::vector<std::string> heard;
    fwtest::RecordingListener gainShell("gain", &heard), lpShell("lp", &heard), panShell("pan", &heard);
    gain->AddListener(&gainShell, false);
    lp->AddListener(&lpShell, false);
    pan->AddListener(&panShell, false);

    // The slots are addressed by automatable index, so 1 is the low-pass and 3 the pan.
    HostValueSlots slots(probe.getParameterCount_automateable());
    ParameterEventList events;
    events.reserve(slots.getCount());
    slots.push(1, 500.f, 0);
    slots.push(3, -0.5f, 0);
    slots.push(1, 800.f, 0);  // keeps the place of the first low-pass value
    slots.push(99, 1.f, 0);   // no such parameter
    float shown = 0.f;
    ASSERT_TRUE(slots.latest(1, shown));
    EXPECT_FLOAT_EQ(shown, 800.f);
    EXPECT_FALSE(slots.latest(0, shown));

    // Draining turns the pushed values into events in the order of their first push. Index 99
    // leaves no event, and the low-pass has one event with its last value.
    slots.drainInto(events, &probe);
    ASSERT_EQ(events.getNumEvents(), 2);
    EXPECT_EQ(events.getEvent(0)->target, lp);
    EXPECT_FLOAT_EQ(events.getEvent(0)->value, 800.f);
    EXPECT_EQ(events.getEvent(1)->target, pan);
    slots.push(0, 0.5f, 100);  // arrives while the render runs: the next render takes it
    EXPECT_EQ(events.applyDueEvents(88), 2);
    events.removeAppliedEvents();
    // Stops showing values whose events were applied and removed. The gain was pushed after the
    // drain, so it must survive this call.
    slots.forgetApplied(events, &probe);
    // The low-pass was pushed first but is heard last, since due events are applied from the end
    // of the list.
    EXPECT_EQ(heard, (std::vector<std::string>{"pan", "lp"}));
    EXPECT_FALSE(slots.latest(1, shown));
    ASSERT_TRUE(slots.latest(0, shown));
    EXPECT_FLOAT_EQ(shown, 0.5f);

    // A value whose offset lies beyond this render stays shown until it is applied.
    slots.drainInto(events, &probe);
    // Offset 100 is not due in 88 frames and is lowered to 12, so the next slice applies it.
    EXPECT_EQ(events.applyDueEvents(88), 0);
    events.removeAppliedEvents();
    slots.forgetApplied(events, &probe);
    EXPECT_TRUE(slots.latest(0, shown));
    EXPECT_EQ(events.applyDueEvents(88), 1);
    events.removeAppliedEvents();
    slots.forgetApplied(events, &probe);
    EXPECT_FALSE(slots.latest(0, shown));
    EXPECT_FLOAT_EQ(gain->getValue(), 0.5f);
    gain->ForgetListener(&gainShell);
    lp->ForgetListener(&lpShell);
    pan->ForgetListener(&panShell);
}

TEST(ArbelOS, AStoredEditorIsDestroyedWithTheInstance) {
    // Raises the caller's flag on destruction. The base stores a CTenrosaEditor pointer, and the
    // virtual destructor there is what leads to this one.
    struct Editor : CTenrosaEditor {
        explicit Editor(bool* flag) : destroyed(flag) {}
        ~Editor() override { *destroyed = true; }
        bool* destroyed;
    };
    // Declared outside the inner scope, so the flag is still there when the instance and its
    // editor are gone.
    bool destroyed = false;
    {
        BareInstance os(nullptr);
        os.setEditor(new Editor(&destroyed));
        EXPECT_NE(os.getEditor(), nullptr);
    }
    EXPECT_TRUE(destroyed);
}

TEST(ArbelMidiEvent, LayoutMatchesTheVstRecord) {
    ArbelMidiEvent e;
    EXPECT_EQ(sizeof e, 32u);
    EXPECT_EQ(e.type, 1);
    // The count leaves out the type and byteSize fields themselves: 32 - 8 = 24.
    EXPECT_EQ(e.byteSize, 24);
}
