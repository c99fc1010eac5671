#include "pravex/shell/instrument/EditorLink.h"

#include "platform/ThreadSlots.h"

#include <map>
#include <mutex>
#include <thread>

namespace OSTDIG {

namespace {

struct LiveReceivers {
    std::mutex lock;
    std::map<const void*, CPluginMessageReceiver*> byAddress;
};

LiveReceivers& Live()
{
    static LiveReceivers* live = new LiveReceivers;
    return *live;
}

// The registries whose sends this thread is inside, so that an edit made from a message handler
// does not wait for its own send (but still waits for other threads' sends of that registry).
// A fixed table rather than thread_local: a dlopen'd bundle's thread-local block is allocated on
// each thread's first touch, which would be the audio thread's first send.
platform::ThreadObjectScopes<32> gSends;

}  // namespace

CPluginMessageReceiver::CPluginMessageReceiver(const void* linkAddress) : m_address(linkAddress)
{
    LiveReceivers& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    live.byAddress[m_address] = this;
}

CPluginMessageReceiver::~CPluginMessageReceiver()
{
    LiveReceivers& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    auto it = live.byAddress.find(m_address);
    if (it != live.byAddress.end() && it->second == this)
        live.byAddress.erase(it);
}

CPluginMessageReceiver* CPluginMessageReceiver::Find(const void* linkAddress)
{
    LiveReceivers& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    auto it = live.byAddress.find(linkAddress);
    return it == live.byAddress.end() ? nullptr : it->second;
}

// The gate is sequentially consistent on both sides: a send counts itself in and then loads the
// list, an edit swaps the list and then loads the count. With release and acquire, a load may
// pass the store before it, and an edit could see no send in flight while a send still takes the
// old list.
void CEditorRegistry::WaitForSends(bool all) const
{
    for (;;) {
        const uint64_t gate = m_gate.load(std::memory_order_seq_cst);
        const uint64_t sends = gate & (kParked - 1);
        if (all ? sends == 0 : sends <= gate / kParked)
            return;
        std::this_thread::yield();
    }
}

template <class Edit>
bool CEditorRegistry::EditList(Edit&& edit)
{
    // An edit from inside a handler parks its own thread's sends first: they read the list again
    // before their next call, so no edit needs to wait for them while this one waits.
    const uint64_t own = uint64_t(gSends.count(this));
    if (own)
        m_gate.fetch_add(own * kParked, std::memory_order_seq_cst);
    while (m_editing.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    // Until no send may still be reading the spare list (one that took it before the last swap).
    WaitForSends(false);
    List& next = Spare();
    const bool changed = edit(next);
    if (changed)
        m_current.store(&next, std::memory_order_seq_cst);
    m_editing.store(false, std::memory_order_release);
    // Until no send that may have taken the old list is still about to call from it.
    WaitForSends(own == 0);
    if (own)
        m_gate.fetch_sub(own * kParked, std::memory_order_seq_cst);
    return changed;
}

void CEditorRegistry::CopyWithout(const void* address, List& next) const
{
    const List& current = *m_current.load();
    next.count = 0;
    for (int i = 0; i < current.count; ++i)
        if (current.entries[i].address != address)
            next.entries[next.count++] = current.entries[i];
    for (int i = next.count; i <= kCapacity; ++i)
        next.entries[i] = Entry{};
}

bool CEditorRegistry::Add(const void* address, CPluginMessageReceiver* receiver)
{
    return EditList([&](List& next) {
        CopyWithout(address, next);
        if (next.count >= kCapacity)
            return false;
        const uint64_t number = m_lastNumber.load(std::memory_order_relaxed) + 1;
        next.entries[next.count++] = Entry{address, receiver, number};
        m_lastNumber.store(number, std::memory_order_seq_cst);
        return true;
    });
}

void CEditorRegistry::Remove(const void* address)
{
    EditList([&](List& next) {
        CopyWithout(address, next);
        return next.count != m_current.load()->count;
    });
}

void CEditorRegistry::Send(int code, void* data1, void* data2)
{
    m_gate.fetch_add(1, std::memory_order_seq_cst);
    gSends.enter(this);
    const uint64_t last = m_lastNumber.load(std::memory_order_seq_cst);
    uint64_t after = 0;
    for (;;) {
        // The first editor after the one called before, in the list as it is now.
        const List* list = m_current.load(std::memory_order_seq_cst);
        const Entry* next = nullptr;
        for (int i = 0; i < list->count && !next; ++i)
            if (list->entries[i].number > after)
                next = &list->entries[i];
        if (!next || next->number > last)
            break;
        after = next->number;
        if (CPluginMessageReceiver* r = next->receiver)
            r->OnPluginMessage(code, data1, data2);
    }
    gSends.leave();
    m_gate.fetch_sub(1, std::memory_order_seq_cst);
}

int CEditorRegistry::Count() const { return m_current.load(std::memory_order_acquire)->count; }

CPluginMessageReceiver* CEditorRegistry::At(int index) const
{
    const List* list = m_current.load(std::memory_order_acquire);
    return index >= 0 && index < list->count ? list->entries[index].receiver : nullptr;
}

}  // namespace OSTDIG
