// ModuleBench: a small engine for testing modules one at a time.
//
// It owns a CSynthEngine resumed at the given sample rate and engine block (at most 128 frames)
// with an empty graph, into which a test adds the modules it needs. The engine owns them.
//
//   ModuleBench bench(48000.f, 64);                       // rate in Hz, engine block in frames
//   CBenchSource* a = bench.AddSource();                  // outputs "Output" (audio),
//                                                         // "OutputInt", "OutputFloat"
//   CModAdd* add = bench.AddModule<CModAdd>("Add");       // made and initialised as "Add 0"
//   bench.Connect(a, "Output", add, "Input1");            // by pin names; false if unknown
//   bench.Finish();                                       // call once the wiring is done
//   a->SetStatic(0, 0.25f);                               // buffer = 0.25 from frame 0, and a
//                                                         // static state event at frame 0
//   a->SetDynamic(16, [](int frame) { return ...; });     // per-frame signal, dynamic event
//   bench.Queue(mod, "OnOff", 0, 1);                      // an int (or float) pin event
//   bench.RunSingle(add, 0, 64);                          // the engine's rule for one module
//   const float* out = bench.Buffer(add, "Output");       // the pin's block buffer
//
// Arrays: auto* arr = bench.AddArray<CModAdd>("Pitch", 32); arr->CreateModules(32);
// bench.RunArray(arr, 0, 64). Modules may also be bound to the engine's nodes
// (bench.Engine().BindArray(kNodePitch, arr)) and run in order with bench.Process(start, frames).
// bench.Host() records what the modules report through NotifyHost and SendToEditors.
//
// Sources write their buffers when told (SetStatic/SetDynamic/Fill), never by themselves, so a
// test decides what every frame holds.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"
#include "pravex/shell/CSynthEngine.h"
#include "pravex/shell/IEngineHost.h"

// A source module: an audio output whose samples the test writes, plus an int and a float
// output. Never rendered.
class CBenchSource : public CModule {
public:
    enum Pin { kOutput, kOutputInt, kOutputFloat };

    bool GetPinProperties(int index, PinProperties* out) override
    {
        switch (index) {
        case kOutput: *out = {&m_buffer, kPinOutput, kPinAudio, "Output", 0, 0}; return true;
        case kOutputInt: *out = {&m_int, kPinOutput, kPinInt, "OutputInt", 0, 0}; return true;
        case kOutputFloat: *out = {&m_float, kPinOutput, kPinFloat, "OutputFloat", 0, 0}; return true;
        default: return false;
        }
    }
    void ProcessEvents(int, int) { ClearEvents(); }
    void RenderState(int, int) {}

    // Writes value from offset to the end of the block and announces it static at offset.
    void SetStatic(int offset, float value)
    {
        for (int i = offset; i < m_blockSize; ++i)
            m_buffer[i] = value;
        GetPin(kOutput)->SendState(offset, StateStatic);
    }
    // Writes fn(frame) from offset to the end of the block and announces it dynamic at offset.
    void SetDynamic(int offset, const std::function<float(int)>& fn)
    {
        Fill(offset, m_blockSize - offset, fn);
        GetPin(kOutput)->SendState(offset, StateDynamic);
    }
    // Writes samples without an event (the next block of a dynamic signal).
    void Fill(int start, int frames, const std::function<float(int)>& fn)
    {
        for (int i = start; i < start + frames; ++i)
            m_buffer[i] = fn(i);
    }
    void SetInt(int offset, int value, state_type state = StateStatic)
    {
        m_int = value;
        GetPin(kOutputInt)->SendState(offset, state);
    }
    void SetFloat(int offset, float value, state_type state = StateStatic)
    {
        m_float = value;
        GetPin(kOutputFloat)->SendState(offset, state);
    }
    float* Samples() const { return m_buffer; }

private:
    float* m_buffer = nullptr;
    int32_t m_int = 0;
    float m_float = 0.f;
};

// Records the engine's reports.
class CBenchHost : public IEngineHost {
public:
    struct Message {
        int code;
        int intValue;    // *(int32_t*)p1 for codes 2, 5 and 10
        float floatValue;  // *(float*)p1 for codes 3 and 4
    };
    void OnEngineNotify(int code, void* p1, void* p2) override { Record(code, p1); }
    void SendToEditors(int message, void* p1, void* p2) override { Record(message, p1); }

    std::vector<Message> messages;

private:
    void Record(int code, void* p1)
    {
        Message m{code, 0, 0.f};
        if (p1 && (code == 3 || code == 4))
            std::memcpy(&m.floatValue, p1, sizeof(float));
        else if (p1)
            std::memcpy(&m.intValue, p1, sizeof(int32_t));
        messages.push_back(m);
    }
};

class ModuleBench {
public:
    ModuleBench(float sampleRate, int blockSize) : m_engine(&m_host)
    {
        m_engine.Resume(sampleRate, blockSize);
    }

    CSynthEngine& Engine() { return m_engine; }
    CBenchHost& Host() { return m_host; }
    int BlockSize() const { return m_engine.getBlockSize(); }
    float SampleRate() const { return m_engine.getSampleRate(); }

    CBenchSource* AddSource(const char* name = "Source")
    {
        return AddModule<CBenchSource>(name, m_nextId++);
    }

    // Makes a module of class M with ctor args, initialised as "<name> <id>".
    template <class M, class... Args>
    M* AddModule(const char* name, int id = 0, Args&&... args)
    {
        M* m = m_engine.AddModule(std::make_unique<M>(std::forward<Args>(args)...));
        m->Initialize(&m_engine, id, Keep(name));
        return m;
    }

    // Makes and binds an empty array of capacity n; the test creates the instances.
    template <class T>
    CPolyModuleT<T>* AddArray(const char* name, int n)
    {
        auto* array = m_engine.AddArray(std::make_unique<CPolyModuleT<T>>(n));
        array->Initialize(&m_engine, Keep(name));
        return array;
    }

    bool Connect(CModule* source, const char* sourcePin, CModule* target, const char* targetPin)
    {
        return source->Connect(sourcePin, target, targetPin);
    }

    void Finish() { m_engine.SeparateUnconnectedOutputs(); }

    void Queue(CModule* m, const char* pin, int offset, int intValue,
               state_type state = StateStatic)
    {
        m->QueueEvent(offset, state, intValue, 0.f, m->FindPin(pin));
    }
    void QueueFloat(CModule* m, const char* pin, int offset, float value,
                    state_type state = StateStatic)
    {
        m->QueueEvent(offset, state, 0, value, m->FindPin(pin));
    }

    template <class T>
    void RunSingle(T* m, int start, int frames)
    {
        CSynthEngine::RunSingle(m, start, frames);
    }
    template <class T>
    void RunArray(CPolyModuleT<T>* array, int start, int frames)
    {
        array->Process(start, frames);
    }
    // The whole engine order over [start, start + frames).
    void Process(int start, int frames) { m_engine.Process(start, frames); }

    static float* Buffer(CModule* m, const char* pin)
    {
        const int i = m->FindPin(pin);
        return i < 0 ? nullptr : m->GetPin(i)->GetBuffer();
    }

private:
    const char* Keep(const char* name)
    {
        m_names.push_back(std::make_unique<std::string>(name ? name : ""));
        return m_names.back()->c_str();
    }

    CBenchHost m_host;
    std::vector<std::unique_ptr<std::string>> m_names;
    CSynthEngine m_engine;
    int m_nextId = 0;
};
