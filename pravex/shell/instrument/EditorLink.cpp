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

// Sends this thread is inside, so that an edit made from a message handler does not wait for
// itself.
// A fixed table rather than thread_local: a dlopen'd bundle's thread-local block is allocated on
// each thread's first touch, which would be the audio thread's first send.
platform::ThreadDepths<32> gSendDepths;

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

void CEditorRegistry::WaitQuiet() const
{
    while (m_inFlight.load(std::memory_order_acquire) > gSendDepths.depth())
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
    m_current.store(&next, std::memory_order_release);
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
    m_current.store(&CopyWithout(address), std::memory_order_release);
    WaitQuiet();
}

void CEditorRegistry::Send(int code, void* data1, void* data2)
{
    m_inFlight.fetch_add(1, std::memory_order_acq_rel);
    gSendDepths.enter();
    const List* list = m_current.load(std::memory_order_acquire);
    for (int i = 0; i < list->count; ++i)
        if (CPluginMessageReceiver* r = list->entries[i].receiver)
            r->OnPluginMessage(code, data1, data2);
    gSendDepths.leave();
    m_inFlight.fetch_sub(1, std::memory_order_acq_rel);
}

int CEditorRegistry::Count() const { return m_current.load(std::memory_order_acquire)->count; }

CPluginMessageReceiver* CEditorRegistry::At(int index) const
{
    const List* list = m_current.load(std::memory_order_acquire);
    return index >= 0 && index < list->count ? list->entries[index].receiver : nullptr;
}

}  // namespace OSTDIG
