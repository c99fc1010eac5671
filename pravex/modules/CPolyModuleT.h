// A module array over module class T: N instances, of which only the active ones are rendered.
// Instances join a pending list when they activate and leave it when they deactivate; Process
// snapshots that list (when it changed) and renders the snapshot, so activations made during a
// pass take effect at the next pass.
//
// T provides what CModule.h lists (RenderState, ProcessEvents) and, to live in an array, a
// SetOwner(CPolyModuleT<T>*) and Activate/Deactivate that call ActivateInstance and
// DeactivateInstance.
//
// Construction, CreateModules and wiring run while the engine builds its graph; Process and the
// activation protocol on the render thread.
#pragma once

#include <memory>
#include <utility>
#include <cstddef>
#include <vector>

#include "pravex/shell/CModule.h"
#include "pravex/shell/CPolyModule.h"

template <class T>
class CPolyModuleT : public CPolyModule {
public:
    explicit CPolyModuleT(int n)
        : CPolyModule(n),
          m_instances(size_t(m_capacity)),
          m_pending(size_t(m_capacity), nullptr),
          m_active(size_t(m_capacity), nullptr)
    {
    }
    ~CPolyModuleT() override = default;

    CModule* GetModule(int i) override { return m_instances[size_t(i)].get(); }
    T* GetInstance(int i) { return m_instances[size_t(i)].get(); }

    // Creates count instances with T's constructor arguments (CModSum takes its input count),
    // each pointing back at this array and initialised as "<name> <i>".
    template <class... Args>
    void CreateModules(int count, Args&&... args)
    {
        for (int k = 0; k < count && m_count < m_capacity; ++k) {
            auto instance = std::make_unique<T>(args...);
            instance->SetOwner(this);
            instance->Initialize(m_engine, m_count, m_name);
            StoreInstance(std::move(instance));
        }
    }
    // Stores an instance made and initialised by the caller at the next index (its id).
    void StoreInstance(std::unique_ptr<T> instance)
    {
        if (m_count >= m_capacity)
            return;
        m_modules[size_t(m_count)] = instance.get();
        m_instances[size_t(m_count)] = std::move(instance);
        ++m_count;
    }

    // Adders with inputs made by connection: source's pin feeds a new input of every instance.
    bool AddInput(CModule* source, const char* pinName)
    {
        bool ok = true;
        for (int i = 0; i < m_count; ++i)
            ok = m_instances[size_t(i)]->AddInput(source, pinName) && ok;
        return ok;
    }
    // Instance i of sourceArray feeds a new input of instance i.
    bool AddInputPerVoice(CPolyModule* sourceArray, const char* pinName)
    {
        bool ok = true;
        for (int i = 0; i < m_count && i < sourceArray->GetCount(); ++i)
            ok = m_instances[size_t(i)]->AddInput(sourceArray->GetModule(i), pinName) && ok;
        return ok;
    }

    // Renders the active instances over [start, start + frames).
    void Process(int start, int frames)
    {
        Snapshot();
        for (int k = 0; k < m_activeCount; ++k) {
            T* m = m_active[size_t(k)];
            m->SetPosition(start);
            if (m->HasQueuedEvents()) {
                m->ProcessEvents(start, frames);
            } else {
                m->SetFrames(frames);
                m->RenderState(start, frames);
            }
        }
    }

    // --- activation protocol ---
    void ActivateInstance(T* m)
    {
        if (m->IsActive())
            return;
        m->SetActiveFlag(true);
        if (m_pendingCount < m_capacity) {
            m_pending[size_t(m_pendingCount++)] = m_instances[size_t(m->GetId())].get();
            m_dirty = true;
        }
    }
    void DeactivateInstance(T* m)
    {
        if (!m->IsActive())
            return;
        m->SetActiveFlag(false);
        for (int k = 0; k < m_pendingCount; ++k) {
            if (m_pending[size_t(k)]->GetId() == m->GetId()) {
                m_pending[size_t(k)] = m_pending[size_t(m_pendingCount - 1)];
                --m_pendingCount;
                m_dirty = true;
                return;
            }
        }
    }

    // Copies the pending list into the processing list when it changed.
    void Snapshot()
    {
        if (!m_dirty)
            return;
        for (int k = 0; k < m_pendingCount; ++k)
            m_active[size_t(k)] = m_pending[size_t(k)];
        m_activeCount = m_pendingCount;
        m_dirty = false;
    }
    int GetActiveCount() const { return m_activeCount; }
    T* GetActive(int k) const { return m_active[size_t(k)]; }
    int GetPendingCount() const { return m_pendingCount; }
    T* GetPending(int k) const { return m_pending[size_t(k)]; }
    bool IsDirty() const { return m_dirty; }

private:
    std::vector<std::unique_ptr<T>> m_instances;
    std::vector<T*> m_pending;
    std::vector<T*> m_active;
    int m_pendingCount = 0;
    int m_activeCount = 0;
    bool m_dirty = false;
};

// Activate/Deactivate of a module class that may live in an array: the array keeps its lists;
// outside an array only the flag changes.
template <class T>
inline void PolyActivate(CPolyModuleT<T>* owner, T* module)
{
    if (owner)
        owner->ActivateInstance(module);
    else
        module->SetActiveFlag(true);
}

template <class T>
inline void PolyDeactivate(CPolyModuleT<T>* owner, T* module)
{
    if (owner)
        owner->DeactivateInstance(module);
    else
        module->SetActiveFlag(false);
}
