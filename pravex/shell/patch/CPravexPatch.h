// One built graph of the synthesizer: its modules and arrays by node, the operations the
// parameter routing needs beyond knob events, and what the build found wrong (a pin name that
// does not exist, a sum input numbered differently from the tables). Made by CPatchBuilder and
// owned by the engine until the next rebuild.
#pragma once

#include <string>
#include <vector>

#include "pravex/modules/CModKnob.h"
#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/IEngineHost.h"
#include "pravex/shell/patch/PatchTables.h"

class CModVoiceManager;
class CModVoiceActivity;

class CPravexPatch : public IPatchControls {
public:
    // --- IPatchControls (render thread) ---
    void SetPolyphony(int offset, int voices) override;
    void SetPortaMode(int mode) override;
    void SetMonoMode(int offset, int mode) override;
    void SetKnobRange(int knob, float min, float max) override;

    // --- queries ---
    // The single module of a node, or instance inst of its array; null when absent.
    CModule* Module(patch::Node node, int inst = 0) const;
    CPolyModule* Array(patch::Node node) const { return m_arrays[node]; }
    bool IsArray(patch::Node node) const { return m_arrays[node] != nullptr; }
    template <class T>
    T* As(patch::Node node, int inst = 0) const
    {
        return static_cast<T*>(Module(node, inst));
    }
    template <class T>
    CPolyModuleT<T>* ArrayOf(patch::Node node) const
    {
        return static_cast<CPolyModuleT<T>*>(m_arrays[node]);
    }
    CModKnob* Knob(int k) const { return ArrayOf<CModKnob>(patch::nKnob)->GetInstance(k); }
    // Every module instance of the graph.
    int InstanceCount() const;
    const std::vector<std::string>& Problems() const { return m_problems; }

private:
    friend class CPatchBuilder;

    CModule* m_singles[patch::kPatchNodes] = {};
    CPolyModule* m_arrays[patch::kPatchNodes] = {};
    std::vector<std::string> m_problems;
};
