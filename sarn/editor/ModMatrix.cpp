// The editor's mod-matrix menus kept in step with the patch, and the matrix sort.
#include "sarn/editor/ModMatrix.h"

#include "sarn/editor/SarnEditorActions.h"
#include "sarn/engine/Patch.h"
#include "sarn/plugin/VstSynth.h"

#include <cmath>
#include <cstdint>
#include <utility>

using namespace sarnparam;

namespace {

constexpr int kSlots = 24;
// The ids from here on follow the slots: 61 is the amount of slot index 0, 84 that of index 23.
constexpr int kFirstAmountTarget = 61; // "MM Amount 1"

int truncated(float v) { return std::isfinite(v) ? static_cast<int>(v) : 0; }

// An id minus one as an unsigned key, so that id 0 (none) sorts after every real id.
uint32_t sortKey(float v) { return static_cast<uint32_t>(truncated(v) - 1); }

// A menu's value is a row of its table while the patch stores an id, so the id is looked up first.
// An id the table lacks leaves the menu as it was.
void setMenu(CControl* menu, const VocabRow* table, int rows, float stored)
{
    if (!menu)
        return;
    const int r = vocabularyRow(table, rows, stored);
    if (r >= 0)
        menu->setValue(static_cast<float>(r));
}

} // namespace

void SortModSlots(float S[24], float A[24], float D[24], float V[24])
{
    // Emptying comes first, so that a slot without a source no longer counts below as modulating
    // another slot's amount.
    for (int k = 0; k < kSlots; ++k)
        if (truncated(S[k]) == 0 || truncated(D[k]) == 0) {
            S[k] = 0.0f;
            D[k] = 0.0f;
            A[k] = 0.5f;
            V[k] = 0.0f;
        }
    bool target[kSlots] = {};
    for (int k = 0; k < kSlots; ++k) {
        // A destination of 63 gives j = 2 and pins slot index 2. Such a slot must stay, because
        // the id names a position: if it moved, the modulation would reach another slot's amount.
        const int j = truncated(D[k]) - kFirstAmountTarget;
        if (j >= 0 && j < kSlots)
            target[j] = true;
    }
    for (int i = 0; i < kSlots - 1; ++i)
        for (int j = i + 1; j < kSlots; ++j) {
            // Pinned slots are passed over on both sides, so the exchange sort orders the
            // remaining slots around them.
            if (target[i] || target[j])
                continue;
            const uint32_t ki = sortKey(S[i]), kj = sortKey(S[j]);
            // The four values of a slot are swapped together, or an amount would end up with a
            // foreign source.
            if (ki > kj || (ki == kj && sortKey(D[i]) > sortKey(D[j]))) {
                std::swap(S[i], S[j]);
                std::swap(A[i], A[j]);
                std::swap(D[i], D[j]);
                std::swap(V[i], V[j]);
            }
        }
}

void SarnEditorActions::UpdateMM()
{
    setMenu(control(kFilterType), allfilters, 21, patchParam(kFilterType));
    setMenu(control(kArpMode), arpmodes, 7, patchParam(kArpMode));
    for (int k = 0; k < kSlots; ++k)
        setMenu(control(kModDst + k), alldest, 95, patchParam(kModDst + k));
    for (int k = 0; k < kSlots; ++k)
        setMenu(control(kModSrc + k), allsource, 26, patchParam(kModSrc + k));
    for (int k = 0; k < kSlots; ++k)
        setMenu(control(kModVoc + k), voicecombos, 27, patchParam(kModVoc + k));
}

void SarnEditorActions::sortMM()
{
    if (!m_plugin)
        return;
    float S[kSlots], A[kSlots], D[kSlots], V[kSlots];
    for (int k = 0; k < kSlots; ++k) {
        S[k] = patchParam(kModSrc + k);
        A[k] = patchParam(kModAmt + k);
        D[k] = patchParam(kModDst + k);
        V[k] = patchParam(kModVoc + k);
    }
    SortModSlots(S, A, D, V);
    // Stored into the current patch and applied by the engine at the next block; the host is
    // not told.
    for (int k = 0; k < kSlots; ++k) {
        m_plugin->setParameterNonAutomated(kModSrc + k, S[k]);
        m_plugin->setParameterNonAutomated(kModAmt + k, A[k]);
        m_plugin->setParameterNonAutomated(kModDst + k, D[k]);
        m_plugin->setParameterNonAutomated(kModVoc + k, V[k]);
    }
    // UpdateMM sets menus only, so the amount knobs are set here.
    for (int k = 0; k < kSlots; ++k)
        if (CControl* knob = control(kModAmt + k))
            knob->setValue(A[k]);
    UpdateMM();
}
