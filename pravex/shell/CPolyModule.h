// Base of a module array: N instances of one module class under one name, wired voice by voice.
// The typed array that creates and renders the instances is CPolyModuleT (pravex/modules).
//
// Set-up (Initialize, Connect, ConnectFromModule) runs while the graph is built; Resume when the
// engine resumes; ClearAudioOutputs on the render thread.
#pragma once

#include <cstddef>
#include <vector>

class CModule;
class CSynthEngine;

class CPolyModule {
public:
    explicit CPolyModule(int capacity);
    virtual ~CPolyModule();

    CPolyModule(const CPolyModule&) = delete;
    CPolyModule& operator=(const CPolyModule&) = delete;

    // --- virtual slots ---
    // Instance i, 0 <= i < GetCount().
    virtual CModule* GetModule(int i) { return m_modules[size_t(i)]; }
    // Binds the array to the engine; creates no instance.
    virtual void Initialize(CSynthEngine* engine, const char* name);
    virtual void ClearAudioOutputs();
    // Resume (module slot 4) on every created instance, in index order.
    virtual void Resume();

    // --- wiring (graph build) ---
    // For every instance i: source's pin to instance i's target pin. False when a name is unknown.
    bool ConnectFromModule(CModule* source, const char* sourcePin, const char* targetPin);
    // For every instance i: instance i's source pin to instance i of other.
    bool Connect(const char* sourcePin, CPolyModule* other, const char* targetPin);

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    const char* GetName() const { return m_name; }
    CSynthEngine* GetEngine() const { return m_engine; }
    int getBlockSize() const { return m_blockSize; }
    float getSampleRate() const { return m_sampleRate; }

protected:
    std::vector<CModule*> m_modules;  // generic view of the instances; the derived array owns them
    int m_count = 0;
    int m_capacity;
    int m_blockSize = 0;
    float m_sampleRate = 0.f;
    float* m_sharedBuffer = nullptr;
    const char* m_name = "";
    CSynthEngine* m_engine = nullptr;
};
