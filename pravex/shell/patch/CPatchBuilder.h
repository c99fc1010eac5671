// Builds the synthesizer's graph into an engine by executing the patch tables (PatchTables.h):
// every module and array of the inventory, the knob set-up, the connections in call order, the
// fixed pin values, the engine's references and the binding of the nodes to the processing
// order. Keeps nothing itself, so one builder serves every engine.
//
// Runs on the thread that resumes the engine, with no render in progress.
#pragma once

#include <memory>

#include "pravex/shell/CSynthEngine.h"
#include "pravex/shell/IEngineHost.h"
#include "pravex/shell/patch/CPravexPatch.h"

class CPatchBuilder : public IPatchBuilder {
public:
    void Build(CSynthEngine& engine) override;

    // The process-wide builder.
    static CPatchBuilder& Shared();
    // The graph an engine got from this builder, or null.
    static CPravexPatch* PatchOf(const CSynthEngine& engine);

private:
    static void Create(CSynthEngine& engine, CPravexPatch& patch, const patch::InventoryRow& row);
    static void Execute(CSynthEngine& engine, CPravexPatch& patch, const patch::Step& step);
    static void SetUpKnobs(CPravexPatch& patch);
    static void SetReferences(CSynthEngine& engine, CPravexPatch& patch);
    static void BindNodes(CSynthEngine& engine, CPravexPatch& patch);
};

// An engine for the plug-in object, building this graph.
std::unique_ptr<CSynthEngine> CreatePravexEngine(IEngineHost* plugin);
