// The private link between Pravex1Demo and its editors: the custom Audio Unit properties the
// editor reads and sets, the numbered messages the instrument sends back, the receiver base
// every editor derives from, and the instrument's list of registered editors.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/CallbackList.h"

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
    explicit CPluginMessageReceiver(void* linkAddress);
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
// removal come from the host's main thread, or from a message handler inside a send; messages
// may be sent from any thread at the same time. The editors are one of the platform's callback
// lists (platform/CallbackList.h), which says what a send and a removal promise: a send calls, in
// list order, the editors registered before it began, each at most once, and an editor removed
// meanwhile (by a handler of the same send, too) is not called; a removal returns when no call of
// the removed editor runs on another thread, but for a thread that is itself waiting, in a
// removal from inside a handler, for a call this thread is inside (two registries removing from
// each other inside sends do not wait for each other for ever).
class CEditorRegistry {
public:
    static constexpr int kCapacity = 16;

    // Moves the receiver registered under address to the end of the list (removing it first
    // when present); false when the list is full.
    bool Add(const void* address, CPluginMessageReceiver* receiver);
    // Removes the receiver of that address and waits as the list's removal does. Unknown
    // addresses change nothing.
    void Remove(const void* address);
    void Send(int code, void* data1, void* data2);

    int Count() const;
    CPluginMessageReceiver* At(int index) const;

private:
    struct Entry {
        const void* address = nullptr;
        CPluginMessageReceiver* receiver = nullptr;
        bool operator==(const Entry& o) const { return address == o.address && receiver == o.receiver; }
    };

    platform::CallbackList<Entry, kCapacity> m_list;
    std::atomic<bool> m_adding{false};  // adders take turns
};

}  // namespace OSTDIG
