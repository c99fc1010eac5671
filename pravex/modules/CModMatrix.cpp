/*
 * Splits the work into planning and rendering. OnPinChanged sorts the valid slots into their
 * outputs, folds constant products into a sum and lists in m_active the outputs that still need
 * writing; ProcessRun then walks only that list. PrepareModule must come before both, because it
 * caches the pins they rely on. The hold counters carry over from one plan to the next, so a
 * constant that is only partly written is still finished.
 */
#include "pravex/modules/CModMatrix.h"

#include <algorithm>
#include <cstdio>

namespace {

// "InSel1" .. "Out32", made once.
struct PinNames {
    char names[CModMatrix::kPinCount][20];
    PinNames()
    {
        for (int i = 0; i < CModMatrix::kSlots; ++i) {
            snprintf(names[CModMatrix::kInSelPin + i], 20, "InSel%d", i + 1);
            snprintf(names[CModMatrix::kOutSelPin + i], 20, "OutSel%d", i + 1);
            snprintf(names[CModMatrix::kVolPin + i], 20, "Vol%d", i + 1);
        }
        for (int i = 0; i < CModMatrix::kInputs; ++i)
            snprintf(names[CModMatrix::kInPin + i], 20, "In%d", i + 1);
        for (int i = 0; i < CModMatrix::kOutputs; ++i)
            snprintf(names[CModMatrix::kOutPin + i], 20, "Out%d", i + 1);
    }
};

const char* PinName(int index)
{
    // Built on the first call and kept until the program ends, so the name pointers handed out in
    // PinProperties stay valid. The index is not checked here; GetPinProperties does that first.
    static const PinNames table;
    return table.names[index];
}

// A NaN differs even from itself, so a NaN sum counts as changed on every pin event.
bool Differs(float a, float b) { return !(a == b); }

}  // namespace

bool CModMatrix::GetPinProperties(int index, PinProperties* out)
{
    if (index < 0 || index >= kPinCount)
        return false;
    const char* name = PinName(index);
    // The tests run in ascending pin order, so each branch needs only its upper bound. Index 20
    // lies in 16..31 and gives slot 4's destination select, named "OutSel5".
    if (index < kOutSelPin)
        *out = {&m_slots[index - kInSelPin].sourceSelect, kPinInput, kPinInt, name, 0, 0};
    else if (index < kVolPin)
        *out = {&m_slots[index - kOutSelPin].destinationSelect, kPinInput, kPinInt, name, 0, 0};
    else if (index < kInPin)
        *out = {&m_slots[index - kVolPin].amount, kPinInput, kPinAudio, name, 0, 0};
    else if (index < kOutPin)
        *out = {&m_inputs[index - kInPin], kPinInput, kPinAudio, name, 0, 0};
    else
        *out = {&m_outputs[index - kOutPin].outputBuffer, kPinOutput, kPinAudio, name, 0, 0};
    return true;
}

void CModMatrix::PrepareModule()
{
    for (int j = 0; j < kOutputs; ++j) {
        CModMatrixSlot& o = m_outputs[j];
        o.outputPin = GetPin(kOutPin + j);
        o.slotCount = 0;
        o.used = false;
        o.state = StateStatic;
        o.holdFrames = 0;
        o.sum = 0.f;
    }
    for (int i = 0; i < kSlots; ++i)
        m_slots[i].amountPin = GetPin(kVolPin + i);
}

int CModMatrix::GetOutputState(int j) const { return m_outputs[j].state; }
float CModMatrix::GetOutputSum(int j) const { return m_outputs[j].sum; }
bool CModMatrix::IsOutputUsed(int j) const { return m_outputs[j].used; }

void CModMatrix::OnPinChanged(CPin*)
{
    for (int j = 0; j < kOutputs; ++j) {
        CModMatrixSlot& o = m_outputs[j];
        // The last plan is saved before it is cleared, since the passes below send and write only
        // what differs from it. holdFrames is left as it is because part of a constant may still
        // be owed.
        o.previousState = o.state;
        o.previousSum = o.sum;
        o.previousUsed = o.used;
        o.slotCount = 0;
        o.used = false;
    }

    for (int i = 0; i < kSlots; ++i) {
        Slot& s = m_slots[i];
        if (s.sourceSelect < 1 || s.sourceSelect > kInputs || s.destinationSelect < 1 ||
            s.destinationSelect > kOutputs)
            continue;
        s.source = m_inputs[s.sourceSelect - 1];
        s.sourcePin = GetPin(kInPin + s.sourceSelect - 1);
        const float amount = s.amountPin->getValue();
        // A moving amount always makes the slot dynamic, but a moving source does so only if the
        // amount is not 0. A source muted by a static 0 therefore costs nothing per frame.
        if (s.amountPin->GetState() == StateDynamic ||
            (s.sourcePin->GetState() == StateDynamic && amount != 0.f)) {
            s.state = StateDynamic;
        } else {
            s.state = StateStatic;
            s.product = s.sourcePin->getValue() * amount;
        }
        CModMatrixSlot& o = m_outputs[s.destinationSelect - 1];
        // A slot joins at most one output, so slotCount can't pass the 16 places in routed, even
        // if all slots share a destination.
        o.routed[o.slotCount++] = &s;
        o.used = true;
    }

    m_activeCount = 0;
    m_allStatic = true;
    for (int j = 0; j < kOutputs; ++j) {
        CModMatrixSlot& o = m_outputs[j];
        bool dynamic = false;
        for (int k = 0; k < o.slotCount; ++k)
            dynamic = dynamic || o.routed[k]->state == StateDynamic;
        if (o.used && !dynamic) {
            o.state = StateStatic;
            float sum = 0.f;
            for (int k = 0; k < o.slotCount; ++k)
                sum += o.routed[k]->product;
            o.sum = sum;
            if (o.state != o.previousState || Differs(o.sum, o.previousSum)) {
                // A new constant has to fill one whole block, which may span several slices.
                o.holdFrames = m_blockSize;
                m_active[m_activeCount++] = &o;
                o.outputPin->SendState(m_position, StateStatic);
            } else if (o.holdFrames >= 1) {
                // The constant is unchanged but not fully written. If 100 of 256 frames are done
                // when another pin changes, the output must be listed again for the remaining 156.
                m_active[m_activeCount++] = &o;
            }
        } else if (o.used) {
            m_allStatic = false;
            // Drops what was owed of an older constant, as the per-frame render now overwrites the
            // buffer.
            o.holdFrames = 0;
            o.state = StateDynamic;
            m_active[m_activeCount++] = &o;
            if (o.outputPin->GetState() != StateDynamic)
                o.outputPin->SendState(m_position, StateDynamic);
        } else {
            o.state = StateStatic;
            o.sum = 0.f;
            if (o.previousUsed) {
                // An output that has just lost its last slot gets one block of zeros, or its
                // buffer would keep the old signal.
                o.holdFrames = m_blockSize;
                m_active[m_activeCount++] = &o;
                o.outputPin->SendState(m_position, StateStatic);
            } else if (o.holdFrames >= 1) {
                m_active[m_activeCount++] = &o;
            }
        }
    }

    if (m_activeCount > 0) {
        SetProcessState(kStateRun);
    } else {
        SetProcessState(kStateIdle);
        Deactivate();
    }
}

void CModMatrix::ProcessRun(int start, int frames)
{
    bool owed = false;
    for (int a = 0; a < m_activeCount; ++a) {
        CModMatrixSlot& o = *m_active[a];
        float* out = o.outputBuffer + start;
        if (o.state == StateStatic) {
            if (o.holdFrames > 0) {
                const int k = std::min(int(o.holdFrames), frames);
                o.holdFrames -= k;
                std::fill(out, out + k, o.sum);
            }
            // Finished constants stay in the list and are skipped cheaply; the flag only records
            // whether one still has frames to come.
            owed = owed || o.holdFrames > 0;
            continue;
        }
        // A single slot can write its product directly, without the clearing and adding needed
        // below.
        if (o.slotCount == 1) {
            const float* src = o.routed[0]->source + start;
            const float* amt = o.routed[0]->amount + start;
            for (int n = 0; n < frames; ++n)
                out[n] = src[n] * amt[n];
            continue;
        }
        std::fill(out, out + frames, 0.f);
        for (int k = 0; k < o.slotCount; ++k) {
            // Static slots that share a dynamic output are also read from their buffers here;
            // their folded product is not used.
            const float* src = o.routed[k]->source + start;
            const float* amt = o.routed[k]->amount + start;
            for (int n = 0; n < frames; ++n)
                out[n] += src[n] * amt[n];
        }
    }
    // One dynamic output is enough to keep the module running. Stopping while frames are owed
    // would leave a constant half written.
    if (m_allStatic && !owed) {
        m_processState = kStateIdle;
        Deactivate();
    }
}
