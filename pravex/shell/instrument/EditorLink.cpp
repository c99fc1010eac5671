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

// The swap and the send are sequentially consistent on both sides (the edit's store of the list
// and its load of the count, the send's increment and its load of the list): with release and
// acquire, a load may pass the store before it, and an edit could see no send in flight while a
// send still takes the old list.
void CEditorRegistry::WaitQuiet() const
{
    const int own = gSends.count(this);
    while (m_inFlight.load(std::memory_order_seq_cst) > own)
        std::this_thread::yield();
}

CEditorRegistry::List& CEditorRegistry::CopyWithout(const void* address)
{
    const List& current = *m_current.load();
    List& next = Spare();
    next.count = 0;
    for (int i = 0; i < current.count; ++i)
        if (current.entries[i].address != address)
            next.entries[next.count++] = current.entries[i];
    for (int i = next.count; i <= kCapacity; ++i)
        next.entries[i] = Entry{};
    return next;
}

bool CEditorRegistry::Add(const void* address, CPluginMessageReceiver* receiver)
{
    WaitQuiet();
    List& next = CopyWithout(address);
    if (next.count >= kCapacity)
        return false;
    next.entries[next.count++] = Entry{address, receiver};
    m_current.store(&next, std::memory_order_seq_cst);
    WaitQuiet();
    return true;
}

void CEditorRegistry::Remove(const void* address)
{
    WaitQuiet();
    const List& current = *m_current.load();
    bool found = false;
    for (int i = 0; i < current.count; ++i)
        found = found || current.entries[i].address == address;
    if (!found)
        return;
    m_current.store(&CopyWithout(address), std::memory_order_seq_cst);
    WaitQuiet();
}

void CEditorRegistry::Send(int code, void* data1, void* data2)
{
    m_inFlight.fetch_add(1, std::memory_order_seq_cst);
    gSends.enter(this);
    const List* list = m_current.load(std::memory_order_seq_cst);
    for (int i = 0; i < list->count; ++i)
        if (CPluginMessageReceiver* r = list->entries[i].receiver)
            r->OnPluginMessage(code, data1, data2);
    gSends.leave();
    m_inFlight.fetch_sub(1, std::memory_order_seq_cst);
}

int CEditorRegistry::Count() const { return m_current.load(std::memory_order_acquire)->count; }

CPluginMessageReceiver* CEditorRegistry::At(int index) const
{
    const List* list = m_current.load(std::memory_order_acquire);
    return index >= 0 && index < list->count ? list->entries[index].receiver : nullptr;
}

}  // namespace OSTDIG
