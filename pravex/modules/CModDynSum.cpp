#include "pravex/modules/CModDynSum.h"

#include <algorithm>
#include <cstdio>

#include "pravex/modules/SumFolding.h"
#include "pravex/shell/CSynthEngine.h"

CModDynSum::CModDynSum() : m_static(kMaxInputs), m_dynamic(kMaxInputs) {}

CModDynSum::~CModDynSum() = default;

bool CModDynSum::GetPinProperties(int index, PinProperties* out)
{
    if (index != kOutputPin)
        return false;
    *out = {&m_output, kPinOutput, kPinAudio, "Output", 0, 0};
    return true;
}

void CModDynSum::Initialize(CSynthEngine* engine, int index, const char* name)
{
    m_engine = engine;
    m_blockSize = engine->getBlockSize();
    m_sampleRate = engine->getSampleRate();
    m_id = index;
    SetName(name, index);
    ReservePinTable(kMaxInputs + 1);
    auto pin = std::make_unique<CPin>(this, m_blockSize);
    PinProperties props;
    DescribePin(kOutputPin, &props);
    props.index = kOutputPin;
    pin->Setup(&props);
    pin->SetBuffer(engine->GetSharedBuffer());
    AdoptPin(kOutputPin, std::move(pin));
    m_pinCount = 1;
    ReserveEvents(kEventCapacity);
    PrepareModule();
}

bool CModDynSum::AddInput(CModule* source, const char* outputPinName)
{
    const int sourceIndex = source ? source->FindPin(outputPinName) : -1;
    if (sourceIndex < 0 || m_inputCount >= kMaxInputs || m_pins.empty())
        return false;
    CPin* sourcePin = source->GetPin(sourceIndex);

    int n = 1;
    while (n <= kMaxInputs && m_pins[size_t(n)])
        ++n;
    if (n > kMaxInputs)
        return false;

    auto name = std::make_unique<std::array<char, 64>>();
    snprintf(name->data(), name->size(), "Input%d", n);
    auto cell = std::make_unique<float*>(nullptr);
    auto pin = std::make_unique<CPin>(this, m_blockSize);
    PinProperties props{};
    props.valuePtr = cell.get();
    props.direction = kPinInput;
    props.dataType = kPinAudio;
    props.name = name->data();
    props.index = n;
    pin->Setup(&props);
    pin->SetBuffer(m_engine->GetSharedBuffer());

    CPin* raw = pin.get();
    m_inputPins.push_back(raw);
    m_inputNames.push_back(std::move(name));
    m_inputCells.push_back(std::move(cell));
    ++m_pinCount;
    m_inputCount = int(m_inputPins.size());
    AdoptPin(n, std::move(pin));
    sourcePin->AddLink(raw);
    return true;
}

void CModDynSum::OnPinChanged(CPin* pin)
{
    if (pin->GetDirection() != kPinInput)
        return;
    CPin* out = GetPin(kOutputPin);
    if (pin->GetState() != StateDynamic) {
        m_static.MoveToEnd(pin);
        m_dynamic.Remove(pin);
        m_staticCount = m_static.GetCount();
        m_dynamicCount = m_dynamic.GetCount();
        m_constant = sum_folding::StaticSum(m_static);
        if (m_dynamicCount == 0) {
            m_holdCountdown = m_blockSize;
            m_processState = kStateHold;
            out->SendState(m_position, StateStatic);
        }
    } else {
        m_dynamic.MoveToEnd(pin);
        m_static.Remove(pin);
        m_staticCount = m_static.GetCount();
        m_dynamicCount = m_dynamic.GetCount();
        m_constant = sum_folding::StaticSum(m_static);
        m_processState = kStateRun;
        out->SendState(m_position, StateDynamic);
    }
}

void CModDynSum::RenderState(int start, int frames)
{
    if (m_processState == kStateRun)
        ProcessRun(start, frames);
    else if (m_processState == kStateHold)
        ProcessHold(start, frames);
}

void CModDynSum::ProcessRun(int start, int frames)
{
    sum_folding::Render(m_output, m_constant, m_dynamic, start, frames);
}

void CModDynSum::ProcessHold(int start, int frames)
{
    if (m_holdCountdown < 1) {
        m_processState = kStateIdle;
        Deactivate();
        return;
    }
    const int k = std::min(m_holdCountdown, frames);
    m_holdCountdown -= k;
    sum_folding::Render(m_output, m_constant, m_dynamic, start, k);
}
