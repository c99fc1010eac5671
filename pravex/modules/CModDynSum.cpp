/*
 * Grows an adder's pin table by hand, one input per connection. Initialize puts the output pin in
 * slot 0 and has to come first, because AddInput works with the pin table, engine and block size
 * it sets. From then on, changes on the input pins reach the output through FoldInput.
 */
#include "pravex/modules/CModDynSum.h"

#include <algorithm>
#include <cstdio>

#include "pravex/shell/CSynthEngine.h"

CModDynSum::CModDynSum() : CSumModule(kMaxInputs) {}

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
    // AddInput indexes slots 1 to 16 of this table and slot 0 is the output, hence one slot more
    // than there are inputs.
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

    // The pin properties carry the raw addresses of the name and the cell, so each gets its own
    // heap block: when the owning vectors grow they move only the smart pointers, and the
    // addresses stay valid.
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

    // Taken before the move below empties pin; m_pins owns the object, raw only refers to it.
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
    if (pin->GetDirection() == kPinInput)
        FoldInput(pin, GetPin(kOutputPin), false);
}
