// The Sulvex effect instance: owns the 41 parameters, the filter chain (input gain, resonance
// peaks, low-pass and high-pass sections in series or in parallel, output gain), the units of
// the further sections (configured, not run), the preset name and the state chunk.
//
// Threads: processAudio and the parameter changes the shells apply between slices run on the
// audio thread (inside an Arbel::RenderThreadScope). Changes made on the main thread (editor
// edits, chunk loads) store their targets at once; what would redesign or clear filters under
// the audio thread (slope changes, the mode switch's reset, reset itself) becomes a request that
// the next slice carries out before it processes.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "sulvex/effect/dsp/Buttwerworth.h"
#include "sulvex/effect/dsp/CDspBaseObject.h"
#include "sulvex/effect/dsp/CFXCompressor.h"
#include "sulvex/effect/dsp/CFXDelayLine.h"
#include "sulvex/effect/dsp/CFXProcessorBase.h"
#include "sulvex/effect/dsp/CFXRingMod.h"
#include "sulvex/effect/dsp/CGain.h"
#include "sulvex/effect/dsp/LFO.h"
#include "sulvex/effect/dsp/TEQFilter.h"
#include "sulvex/framework/ArbelFactory.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/AudioStereoBus.h"
#include "sulvex/framework/CPresetStore.h"
#include "sulvex/framework/CPropertyManager.h"
#include "sulvex/framework/ParameterProperty.h"

class CSulvexEditor;

namespace Sulvex {

class CSulvex : public Arbel::ArbelOS {
public:
    static constexpr int kPresetNameSize = 256;  // 255 characters and the terminator
    static constexpr int kSlopeTbl[4] = {12, 24, 48, 96};  // dB per octave by slope index - 1

    explicit CSulvex(Arbel::ArbelCallback* callback);
    ~CSulvex() override;

    // --- listeners ---
    void parameterChanged(Arbel::ParameterProperty* p) override { parameterChanged_Modifier(p); }
    void parameterChanged_Modifier(Arbel::ParameterProperty* p) override;

    // --- parameters ---
    Arbel::ParameterProperty* getParameterProperty(int index) override;
    Arbel::ParameterProperty* getParameterProperty_automateable(int index) override;
    Arbel::ParameterProperty* getParameterProperty(const char* id) override;
    int getParameterCount() override;
    int getParameterCount_automateable() override;

    // --- processing (audio thread) ---
    void processAudio(Arbel::AudioBusInformation& info) override;
    // Main thread: waits for the slice in progress to end.
    void setSampleRate(float rate) override;
    // Main thread: waits for the slice in progress to end. Render thread (a shell growing its
    // block): never waits; when a set-up call holds the chain, the next slice applies the size.
    void setBlockSize(long frames) override;
    void reset() override;

    // --- state (main thread) ---
    long getDataChunk(char** data) override;
    bool setDataChunk(char* data, long size) override;
    void beginSetProgram() override;
    void endSetProgram() override;

    void setSaveMode(int mode) { m_saveMode = mode; }
    int getSaveMode() const { return m_saveMode; }
    // Null is ignored; longer names are cut to 255 characters.
    void setPresetName(const char* name);
    const char* getPresetName() const { return m_presetName; }

    // --- values for the editor ---
    void getInputVU(float& left, float& right);   // peaks since the last call, then cleared
    void getOutputVU(float& left, float& right);
    void getFFTData(float*** channels, long& frames);
    void getEnvelopeFreq(float& lowpass, float& highpass);
    void getLFOFreq(float& lowpass, float& highpass);
    void getEnvelopeValues(float& a, float& b);
    float getLimiterGainReduction();
    float getRingModFreq() const { return m_ringModFreq; }
    Arbel::ParameterProperty* getNameProperty() { return &m_nameProperty; }
    Arbel::ParameterProperty* getGlobalLimiterProperty() { return &m_globalLimiter; }

    // --- inspection ---
    int getFilterMode() const { return m_filterMode.load(std::memory_order_relaxed); }
    float getSmoothedLowPassCutoff() const { return m_smoothLowCut; }
    float getSmoothedHighPassCutoff() const { return m_smoothHighCut; }
    const Arbel::ButtwerworthStereo& lowPassPair() const { return m_lowPass; }
    const Arbel::ButtwerworthStereo& highPassPair() const { return m_highPass; }
    const TEQFilter& lowPassPeak() const { return m_lowPassPeak; }
    const TEQFilter& highPassPeak() const { return m_highPassPeak; }
    // Resets handed to the editor so far.
    long getEditorResetCount() const { return m_editorResets.load(); }

private:
    void createProperties();
    void prepareFilters();
    void smoothFilterFreq();
    // The filters over frames [offset, offset + frames) of `io`, in place.
    void filterFrames(float* const* io, long offset, long frames);
    // True when the next smoothing step would leave every filter and peak setting as it is.
    bool smoothingIsSettled() const;
    // Clears the filter memory of the chain (after non-finite output).
    void clearFilterMemory();
    void smoothOneFilter(Arbel::ButtwerworthStereo* main, Arbel::ButtwerworthStereo* second, TEQFilter* peak,
                         float& cutoff, float target);
    // A section's resonance peak sits on its cutoff, at most 18 kHz.
    static float peakFrequency(float cutoff) { return std::min(cutoff, 18000.f); }
    struct PeakSettings {
        float gain;   // dB
        float width;  // octaves
    };
    // A section's peak for its cutoff target (Hz), smoothed resonance and width parameter.
    static PeakSettings peakSettings(float target, float resonance, float widthParameter);
    void updatePeak(TEQFilter& peak, float target, float resonance, float widthParameter);
    void switchFilterProperty();
    void flipValues(Arbel::ParameterProperty* a, Arbel::ParameterProperty* b);
    void applySlope(int section, int slopeDb);
    void updateLinkRatio();
    void react(Arbel::ParameterProperty* p);
    // Resets the chain, and the editor when withEditor is set: at once on the audio thread,
    // otherwise as a request for the next slice.
    void resetChain(bool withEditor);
    void resetNow(bool withEditor);
    void runPendingRequests();
    void resizeBlock(long frames);
    void sizeBuses(long frames);
    bool onAudioThread() const;
    void collectPeaks(DSP::CGain& gain, std::atomic<float>* peaks);
    void notifyName();
    // True while an editor is open and takes the render's feed.
    bool editorIsLive() const;
    void editorUpdateData();
    void editorReset();

    // filter chain
    Arbel::ButtwerworthStereo m_lowPass{8};
    Arbel::ButtwerworthStereo m_highPass{8};
    Arbel::ButtwerworthStereo m_lowPass2{8};
    Arbel::ButtwerworthStereo m_highPass2{8};
    std::unique_ptr<Arbel::CPropertyManager> m_properties;
    CSulvexEditor* m_sulvexEditor = nullptr;  // owned; none until the editor exists
    Arbel::AudioStereoBus m_bus1;
    Arbel::AudioStereoBus m_bus2;
    Arbel::AudioStereoBus m_bus3;
    DSP::CGain m_inputGain;
    DSP::CGain m_outputGain;
    DSP::Generators::LFO m_lfo;
    TEQFilter m_lowPassPeak;
    TEQFilter m_highPassPeak;
    TEQFilter m_bandFilter;

    // parameters as the chain uses them (written by listeners on either thread)
    std::atomic<int> m_filterMode{0};
    float m_smoothLowCut = 22050.f;  // audio thread
    float m_smoothHighCut = 20.f;
    float m_smoothLowRes = 0.f;
    float m_smoothHighRes = 0.f;
    std::atomic<float> m_lastLowTarget{0.f};
    std::atomic<float> m_lastHighTarget{0.f};
    std::atomic<float> m_lowPeakWidth{0.9f};
    std::atomic<float> m_lowCutTarget{0.f};
    std::atomic<float> m_lowResTarget{0.f};
    std::atomic<float> m_highCutTarget{0.f};
    std::atomic<float> m_highResTarget{0.f};
    std::atomic<float> m_highPeakWidth{0.9f};
    float m_envelope[2] = {0.f, 0.f};
    // The cutoff and resonance smoothing steps once per 2 ms of audio, however the host cuts
    // its blocks: frames until the next step, and the step's length (audio thread).
    long m_framesToSmoothing = 0;
    long m_smoothingFrames = 88;
    std::atomic<bool> m_inSetProgram{false};
    std::atomic<long> m_lastSliceFrames{0};
    std::atomic<bool> m_linkOn{false};
    std::atomic<bool> m_linkGuard{false};
    std::atomic<float> m_linkRatio{1.f};

    // further sections: configured, not run
    DSP::FX::CDistortion m_drive;
    DSP::FX::CRateReduction m_rateReducer;
    CFXCompressor m_limiter;

    char m_presetName[kPresetNameSize] = {};
    Arbel::ParameterProperty m_nameProperty;
    Arbel::CPresetStore m_presetStore;
    DSP::FX::CFXRingMod m_ringMod;
    float m_ringModFreq = 200.f;
    Arbel::ParameterProperty m_globalLimiter;
    int m_saveMode = 1;
    CFXDelayLine m_limiterDelay;
    DSP::CCrossFader m_crossFader;

    // gains and meters shared with the main thread
    std::atomic<float> m_inputGainValue{1.f};
    std::atomic<float> m_outputGainValue{1.f};
    std::atomic<float> m_inputPeak[2] = {{0.f}, {0.f}};
    std::atomic<float> m_outputPeak[2] = {{0.f}, {0.f}};
    float* m_fftChannels[2] = {nullptr, nullptr};

    // requests from the main thread, carried out at the next slice start
    std::atomic<int> m_slopeRequest[2] = {{0}, {0}};  // dB per octave, 0 = none; low-pass, high-pass
    std::atomic<bool> m_resetRequest{false};
    std::atomic<bool> m_editorResetRequest{false};  // set only with a reset request; taken once
    // A block size the render could not apply while a set-up call held the chain; 0: none.
    std::atomic<long> m_deferredBlockSize{0};
    // Set by construction and reset(): the next slice starts from the values set before it
    // (events applied ahead of it included) instead of gliding from the old ones.
    std::atomic<bool> m_startAtTargets{true};
    std::atomic<long> m_editorResets{0};
    // Held by set-up calls on the main thread; a slice that cannot take it renders silence.
    std::mutex m_config;
    float m_rate = 44100.f;  // Hz, under m_config
    // While constructing no render can run, so every reaction acts at once.
    std::atomic<bool> m_constructing{false};
    // Set on the audio thread while it holds m_config to process or to apply a change.
    std::atomic<bool> m_inProcess{false};
};

}  // namespace Sulvex
