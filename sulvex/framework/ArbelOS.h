// The host-independent base of a plug-in instance. The shells talk to the instance only through
// these virtual operations; the instance calls back through ArbelCallback.
//
// processAudio and the parameter changes applied between slices run on the audio thread; every
// other operation runs on the main thread.
#pragma once

#include <atomic>

#include "sulvex/framework/ArbelCallback.h"
#include "sulvex/framework/ArbelMidiEvent.h"
#include "sulvex/framework/AudioBusInformation.h"
#include "sulvex/framework/CDynamicList.h"
#include "sulvex/framework/ParameterChangeListener.h"

class CTenrosaEditor;

namespace Arbel {

class ParameterProperty;

class ArbelOS : public ParameterChangeListener {
public:
    explicit ArbelOS(ArbelCallback* callback);
    // Releases an editor still stored.
    ~ArbelOS() override;

    void parameterChanged(ParameterProperty*) override {}

    // --- programs ---
    virtual bool getProgramName(char* name);
    virtual bool getProgramNameIndexed(int index, char* name) { return false; }

    // --- parameters: automation indices address the automatable list, edit gestures the full list ---
    virtual int addParameter(ParameterProperty* p);
    virtual ParameterProperty* getParameterProperty(int index);
    virtual ParameterProperty* getParameterProperty_automateable(int index) { return getParameterProperty(index); }
    virtual ParameterProperty* getParameterProperty(const char* id);
    // The automation index of the automatable property with p's tag, or -1.
    virtual int getAutomationIndex(ParameterProperty* p);
    virtual int getParameterCount() { return m_parameters.getCount(); }
    virtual int getParameterCount_automateable() { return getParameterCount(); }

    // --- processing (audio thread) ---
    virtual void processAudio(AudioBusInformation& bus) {}
    virtual void setSampleRate(float rate) { m_sampleRate.store(rate, std::memory_order_relaxed); }
    virtual float getSampleRate() { return m_sampleRate.load(std::memory_order_relaxed); }
    virtual void setBlockSize(long size) {
        m_blockSize.store(size, std::memory_order_relaxed);
        m_blockSizeSets.fetch_add(1, std::memory_order_relaxed);
    }
    // How often the instance has taken a block size so far (each resize of its buffers).
    long getBlockSizeSets() const { return m_blockSizeSets.load(std::memory_order_relaxed); }
    virtual long getBlockSize() { return m_blockSize.load(std::memory_order_relaxed); }
    virtual void processMidiEvent(ArbelMidiEvent* event) {}

    // --- state ---
    // Returns the chunk's length with data on it, or 0 (no chunk, data untouched).
    virtual long getDataChunk(char** data) { return 0; }
    // Returns false when the chunk was refused (nothing changed).
    virtual bool setDataChunk(char* data, long size) { return true; }
    virtual long getBankDataChunk(char** data) { return getDataChunk(data); }
    virtual bool setBankDataChunk(char* data, long size) { return setDataChunk(data, size); }
    // setDataChunk for a load the instance's own side makes (the editor's presets), counted by the
    // shell as a state load (ArbelCallback::CB_beginStateLoad). Main thread.
    bool loadDataChunk(char* data, long size);
    virtual void setProgram(int program) { m_currentProgram.store(program, std::memory_order_relaxed); }
    virtual int getCurrentProgram() { return m_currentProgram.load(std::memory_order_relaxed); }

    // --- latency, tail, activation ---
    virtual bool setOutputLatency(int samples);
    virtual int getOutputLatency() { return m_outputLatency.load(std::memory_order_relaxed); }
    virtual long getTailSize() { return 0; }
    virtual void resume() {}
    virtual void suspend() {}
    virtual void reset();

    // --- edit gestures and program brackets ---
    virtual bool beginEdit(int index);
    virtual bool endEdit(int index);
    virtual void beginSetProgram() {}
    virtual void endSetProgram() {}

    virtual void setBypass(bool on);
    virtual bool getBypass() { return m_bypass.load(std::memory_order_relaxed); }

    // --- editor: created, stored and destroyed by the derived instance ---
    CTenrosaEditor* getEditor() const { return m_editor; }
    // Stores the instance's editor; the base destroys one still stored at its own destruction.
    template <class Editor>
    void setEditor(Editor* editor) {
        m_editor = editor;
        m_editorDeleter = nullptr;
        if (editor) m_editorDeleter = [](CTenrosaEditor* p) { delete static_cast<Editor*>(p); };
    }
    // Forgets the editor without destroying it (the derived instance destroyed it itself).
    void clearEditor() {
        m_editor = nullptr;
        m_editorDeleter = nullptr;
    }

    ArbelCallback* getCallback() const { return m_callback; }
    AudioBusInformation& getBusInformation() { return m_busInfo; }

protected:
    std::atomic<int> m_outputLatency{0};  // samples
    std::atomic<long> m_blockSize{0};
    std::atomic<long> m_blockSizeSets{0};
    std::atomic<float> m_sampleRate{44100.f};  // Hz
    CDynamicList m_parameters;                 // not owned
    AudioBusInformation m_busInfo;
    CTenrosaEditor* m_editor = nullptr;
    void (*m_editorDeleter)(CTenrosaEditor*) = nullptr;
    std::atomic<int> m_currentProgram{0};
    ArbelCallback* m_callback = nullptr;
    std::atomic<bool> m_bypass{false};
};

}  // namespace Arbel
