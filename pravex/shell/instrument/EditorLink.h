// The private link between Pravex1Demo and its editors: the custom Audio Unit properties the
// editor reads and sets, the numbered messages the instrument sends back, the receiver base
// every editor derives from, and the instrument's list of registered editors.
#pragma once

#include <atomic>
#include <cstdint>

namespace OSTDIG {

enum CustomProperty : uint32_t {
    kPropProgram = 64001,
    kPropProgramName = 64002,
    kPropSetProgramName = 64003,
    kPropLastParameter = 64008,
    kPropUserFolder = 64009,
    kPropPluginPath = 64010,
    kPropVoicesUsed = 64013,
    kPropVoicesMax = 64014,
    kPropEditorPage = 64015,
    kPropMeterLeft = 64016,
    kPropMeterRight = 64017,
    kPropMidiLearn = 64018,
    kPropEditorArpState = 64019,
    kPropParamName = 64020,
    kPropParamDisplay = 64021,
    kPropParamLabel = 64022,
    kPropPluginObject = 64023,
    kPropVendorVersion = 64024,
    kPropAddEditor = 64025,
    kPropRemoveEditor = 64026,
    kPropPlayNote = 64027,
    kPropResetMidiLearn = 64028,
    kPropCopyPreset = 64029,
    kPropPastePreset = 64030,
    kPropInsertPreset = 64031,
    kPropDeletePreset = 64032,
    kPropInitPreset = 64033,
    kPropRandomizePreset = 64034,
    kPropResetPreset = 64035,
    kPropLoadBank = 64036,
    kPropLoadBank2 = 64037,
    kPropLoadPreset = 64038,
    kPropSavePreset = 64039,
    kPropSaveBank = 64040,
};

enum PluginMessage : int {
    kMsgParameter = 1,
    kMsgVoiceCount = 2,
    kMsgMeterLeft = 3,
    kMsgMeterRight = 4,
    kMsgKey = 5,
    kMsgProgram = 6,
    kMsgProgramName = 7,
    kMsgProgramList = 8,
    kMsgError = 9,
    kMsgMidiLearn = 10,
    kMsgMidiLearnReset = 11,
    kMsgEditorPage = 12,
    kMsgEditorArpState = 13,
};

// Layout sizes of the properties: a path is up to 512 characters and a zero; an indexed text
// is an int32 index followed by up to 512 characters and a zero; a note is {int32 time,
// uint32 MIDI word}.
constexpr uint32_t kPathPropertySize = 513;
constexpr uint32_t kIndexedTextPropertySize = 528;
constexpr uint32_t kNotePropertySize = 8;

// What an editor must be to register with the instrument. The editor constructs it with the
// address it will pass as the data of properties 64025 and 64026 (its own `this`); the
// instrument accepts only addresses of receivers that are alive.
class CPluginMessageReceiver {
public:
    explicit CPluginMessageReceiver(const void* linkAddress);
    virtual ~CPluginMessageReceiver();
    CPluginMessageReceiver(const CPluginMessageReceiver&) = delete;
    CPluginMessageReceiver& operator=(const CPluginMessageReceiver&) = delete;

    // Called on the sending thread; the data behind the pointers is valid during the call.
    virtual void OnPluginMessage(int code, void* data1, void* data2) = 0;

    // The live receiver registered under that address, or null.
    static CPluginMessageReceiver* Find(const void* linkAddress);

private:
    const void* m_address;
};

// The instrument's registered editors, in registration order, at most 16. Registration and
// removal come from the host's main thread; messages may be sent from any thread at the same
// time. The list lives in two preallocated arrays: an edit fills the spare one and swaps it in,
// and removal waits until no send still walks the old one, so a removed editor is never called
// afterwards.
class CEditorRegistry {
public:
    static constexpr int kCapacity = 16;

    // Moves the receiver registered under address to the end of the list (removing it first
    // when present); false when the list is full.
    bool Add(const void* address, CPluginMessageReceiver* receiver);
    // Removes the receiver of that address; waits out sends in flight. Unknown addresses change
    // nothing.
    void Remove(const void* address);
    void Send(int code, void* data1, void* data2);

    int Count() const;
    CPluginMessageReceiver* At(int index) const;

private:
    struct Entry {
        const void* address = nullptr;
        CPluginMessageReceiver* receiver = nullptr;
    };
    struct List {
        int count = 0;
        Entry entries[kCapacity + 1] = {};
    };
    // The current list without the entry of address, into the spare list.
    List& CopyWithout(const void* address);
    // Waits until sends of other threads are done with the lists.
    void WaitQuiet() const;
    List& Spare() { return m_current.load() == &m_a ? m_b : m_a; }

    List m_a, m_b;
    std::atomic<List*> m_current{&m_a};
    std::atomic<int> m_inFlight{0};
};

}  // namespace OSTDIG
