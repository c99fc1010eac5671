/*
 * Keeps a process-wide map of living editor receivers and, for each registry, the list of those
 * that get messages. A receiver enters the map in its constructor and leaves it in its destructor,
 * so Find can turn a bare address into a receiver before it is added to a registry. Send walks the
 * list, not the map: destroying a receiver does not unregister it, so it must be removed first.
 */
#include "pravex/shell/instrument/EditorLink.h"

#include <map>
#include <mutex>

#include "platform/WaitPause.h"

namespace OSTDIG {

namespace {

struct LiveReceivers {
    std::mutex lock;
    std::map<const void*, CPluginMessageReceiver*> byAddress;
};

LiveReceivers& Live()
{
    // Allocated once and not freed, so receivers destroyed during program exit still find the lock
    // and the map.
    static LiveReceivers* live = new LiveReceivers;
    return *live;
}

}  // namespace

CPluginMessageReceiver::CPluginMessageReceiver(void* linkAddress) : m_address(linkAddress)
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
    // A newer receiver may have taken over the same address, and its entry must stay.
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

bool CEditorRegistry::Add(const void* address, CPluginMessageReceiver* receiver)
{
    Remove(address);
    // Only the add itself takes turns: a removal may wait for handlers that add.
    platform::WaitPause pause;
    while (m_adding.exchange(true, std::memory_order_acquire))
        pause();
    const bool added = m_list.add(Entry{address, receiver}, true);
    m_adding.store(false, std::memory_order_release);
    return added;
}

void CEditorRegistry::Remove(const void* address)
{
    m_list.remove([address](const Entry& e) { return e.address == address; });
}

void CEditorRegistry::Send(int code, void* data1, void* data2)
{
    m_list.walk([&](const Entry& e) {
        if (e.receiver)
            e.receiver->OnPluginMessage(code, data1, data2);
    });
}

int CEditorRegistry::Count() const { return m_list.count(); }

CPluginMessageReceiver* CEditorRegistry::At(int index) const
{
    Entry e;
    return index >= 0 && m_list.at(index, e) ? e.receiver : nullptr;
}

}  // namespace OSTDIG
