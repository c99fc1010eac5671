/*
 * Applies lifecycle calls and wiring to a whole array by looping over the first m_count slots of
 * m_modules. Capacity only sizes the slot table; m_count starts at 0, so these loops do nothing
 * until instances are counted.
 */
#include "pravex/shell/CPolyModule.h"

#include <algorithm>

#include "pravex/shell/CModule.h"
#include "pravex/shell/CSynthEngine.h"

CPolyModule::CPolyModule(int capacity)
    : m_modules(size_t(std::max(capacity, 0)), nullptr), m_capacity(std::max(capacity, 0))
{
}

CPolyModule::~CPolyModule() = default;

void CPolyModule::Initialize(CSynthEngine* engine, const char* name)
{
    m_engine = engine;
    m_name = name ? name : "";
    m_blockSize = engine->getBlockSize();
    m_sampleRate = engine->getSampleRate();
    m_sharedBuffer = engine->GetSharedBuffer();
}

void CPolyModule::ClearAudioOutputs()
{
    for (int i = 0; i < m_count; ++i)
        if (m_modules[size_t(i)])
            m_modules[size_t(i)]->ClearAudioOutputs();
}

void CPolyModule::Resume()
{
    for (int i = 0; i < m_count; ++i)
        if (m_modules[size_t(i)])
            m_modules[size_t(i)]->Resume();
}

bool CPolyModule::ConnectFromModule(CModule* source, const char* sourcePin, const char* targetPin)
{
    bool ok = true;
    // Connect stands left of &&, so the remaining instances are still wired after one fails, and a
    // single failure makes the result false.
    for (int i = 0; i < m_count; ++i)
        ok = source->Connect(sourcePin, GetModule(i), targetPin) && ok;
    return ok;
}

bool CPolyModule::Connect(const char* sourcePin, CPolyModule* other, const char* targetPin)
{
    bool ok = true;
    // Arrays of 8 and 4 instances get 4 pairs; the unpaired ones are skipped without turning the
    // result false.
    const int n = std::min(m_count, other->GetCount());
    for (int i = 0; i < n; ++i)
        ok = GetModule(i)->Connect(sourcePin, other->GetModule(i), targetPin) && ok;
    return ok;
}
