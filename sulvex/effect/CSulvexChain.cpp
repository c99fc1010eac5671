// The filter chain of the instance: one slice of processing, the per-slice smoothing of the
// cutoffs and resonance peaks, the reactions to parameters 0 to 11 and the set-up operations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include "sulvex/effect/CSulvex.h"
#if SULVEX_WITH_EDITOR
#include "sulvex/editor/CSulvexEditor.h"
#endif
#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/framework/RenderThread.h"

namespace Sulvex {

using Arbel::ButtwerworthStereo;
using Arbel::ParameterProperty;

namespace {

void copyChannels(float* const* dst, const float* const* src, long n) {
    std::memcpy(dst[0], src[0], static_cast<size_t>(n) * sizeof(float));
    std::memcpy(dst[1], src[1], static_cast<size_t>(n) * sizeof(float));
}

void addChannels(float* const* dst, const float* const* src, long n) {
    for (int c = 0; c < 2; ++c)
        for (long i = 0; i < n; ++i) dst[c][i] += src[c][i];
}

// Frames of one 2 ms slice at this rate (at least one).
long sliceFrames(float rate) { return std::max(1L, static_cast<long>(0.002 * rate)); }

// Longest slice the shells cut at this rate: blocks shorter than two slices go in one piece.
long maxSliceFrames(float rate) { return 2 * sliceFrames(rate); }

// Input samples beyond this (+100 dB above full scale), or not finite, are taken as silence:
// no signal is that loud, and such a sample would leave a tail in the filters for seconds (or
// NaN for good).
constexpr float kMaxInput = 1e5f;

// The host's input into dst (zeroes without input), each sample beyond kMaxInput or not finite
// taken as silence. Both channels of a frame are read before either is written, so the host
// may hand the same buffers (or crossed ones) as input and output.
void takeInput(float* const* dst, const float* const* src, long n) {
    if (!src[0] || !src[1]) {
        std::memset(dst[0], 0, static_cast<size_t>(n) * sizeof(float));
        std::memset(dst[1], 0, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    const __m128 sign = _mm_set1_ps(-0.f);
    const __m128 limit = _mm_set1_ps(kMaxInput);
    long i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 l = _mm_loadu_ps(src[0] + i);
        const __m128 r = _mm_loadu_ps(src[1] + i);
        // |x| <= limit is false for NaN as well.
        _mm_storeu_ps(dst[0] + i, _mm_and_ps(l, _mm_cmple_ps(_mm_andnot_ps(sign, l), limit)));
        _mm_storeu_ps(dst[1] + i, _mm_and_ps(r, _mm_cmple_ps(_mm_andnot_ps(sign, r), limit)));
    }
    for (; i < n; ++i) {
        const float l = src[0][i];
        const float r = src[1][i];
        dst[0][i] = std::fabs(l) <= kMaxInput ? l : 0.f;
        dst[1][i] = std::fabs(r) <= kMaxInput ? r : 0.f;
    }
}

bool allFinite(const float* const* bus, long n) {
    // x * 0 is 0 for every finite x and NaN otherwise; the sum is 0 exactly when all are finite.
    const __m128 zero = _mm_setzero_ps();
    __m128 sum = zero;
    float tail = 0.f;
    for (int c = 0; c < 2; ++c) {
        long i = 0;
        for (; i + 4 <= n; i += 4) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(bus[c] + i), zero));
        for (; i < n; ++i) tail += bus[c][i] * 0.f;
    }
    return _mm_movemask_ps(_mm_cmpeq_ps(sum, zero)) == 0xF && tail == 0.f;
}

// Takes a request the main thread left: a plain look first, the locked exchange only when one
// is set.
template <class T>
T takeRequest(std::atomic<T>& request) {
    return request.load(std::memory_order_relaxed) != T{} ? request.exchange(T{}) : T{};
}

}  // namespace

constexpr int CSulvex::kSlopeTbl[4];

bool CSulvex::onAudioThread() const {
    return m_constructing.load() || (Arbel::RenderThreadScope::active() && m_inProcess.load());
}

// --- one slice (audio thread) ---

void CSulvex::processAudio(Arbel::AudioBusInformation& info) {
    Arbel::RenderThreadScope renderScope;
    const long n = info.frames;
    float* out[2] = {info.outputs[0].getLeft(), info.outputs[0].getRight()};
    if (n <= 0 || !out[0] || !out[1]) return;
    std::unique_lock<std::mutex> lock(m_config, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A set-up call is resizing or retuning the chain: this slice is silent.
        std::memset(out[0], 0, static_cast<size_t>(n) * sizeof(float));
        std::memset(out[1], 0, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    // Only this thread reads the flag (with its render scope).
    m_inProcess.store(true, std::memory_order_release);
    const long deferred = takeRequest(m_deferredBlockSize);
    if (deferred > getBlockSize()) resizeBlock(deferred);
    sizeBuses(n);
    runPendingRequests();
    if (takeRequest(m_startAtTargets)) resetNow(false);
    m_inputGain.setGainCoeff(m_inputGainValue.load(std::memory_order_relaxed));
    m_outputGain.setGainCoeff(m_outputGainValue.load(std::memory_order_relaxed));

    // The chain runs in the output buffers: the host's input stays as it was unless the host
    // handed the same buffers for both.
    const float* in[2] = {info.inputs[0].getLeft(), info.inputs[0].getRight()};
    takeInput(out, in, n);
    m_inputGain.processReplaceMinMax(out, n);
    collectPeaks(m_inputGain, m_inputPeak);

    // The smoothing steps at its own 2 ms clock: the filters run up to each step that changes
    // their settings, then on from it. Steps that change nothing do not cut the run.
    const bool settled = smoothingIsSettled();
    long filtered = 0;
    for (long done = 0; done < n;) {
        if (m_framesToSmoothing <= 0) {
            if (!settled && done > filtered) {
                filterFrames(out, filtered, done - filtered);
                filtered = done;
            }
            smoothFilterFreq();
            m_framesToSmoothing = m_smoothingFrames;
        }
        const long frames = std::min(n - done, m_framesToSmoothing);
        m_framesToSmoothing -= frames;
        done += frames;
    }
    filterFrames(out, filtered, n - filtered);
    if (!allFinite(out, n)) {
        // Only finite, bounded samples go in; should a filter overflow all the same, its memory
        // is cleared and the slice is silent rather than poisoned for good.
        clearFilterMemory();
        std::memset(out[0], 0, static_cast<size_t>(n) * sizeof(float));
        std::memset(out[1], 0, static_cast<size_t>(n) * sizeof(float));
    }

    m_outputGain.processReplaceMinMax(out, n);
    collectPeaks(m_outputGain, m_outputPeak);

    // The spectrum source and the views' feed, only while the editor shows them.
    if (editorIsLive()) {
        float* bus1[2] = {m_bus1.getLeft(), m_bus1.getRight()};
        m_lastSliceFrames.store(n, std::memory_order_relaxed);
        copyChannels(bus1, out, n);
        editorUpdateData();
    }
    m_inProcess.store(false, std::memory_order_release);
}

void CSulvex::filterFrames(float* const* io, long offset, long frames) {
    if (frames <= 0) return;
    float* dst[2] = {io[0] + offset, io[1] + offset};
    const int n = static_cast<int>(frames);
    if (m_filterMode.load(std::memory_order_relaxed) == 0) {
        TEQFilter::processSeries(m_lowPassPeak, m_highPassPeak, dst, frames);
        ButtwerworthStereo::processSeries(m_lowPass, m_highPass, dst, n);
    } else {
        float* bus2[2] = {m_bus2.getLeft() + offset, m_bus2.getRight() + offset};
        copyChannels(bus2, dst, frames);
        m_lowPassPeak.process(dst, dst, frames);
        m_highPassPeak.process(bus2, bus2, frames);
        m_lowPass.processBuffer(dst, dst, n);
        m_highPass.processBuffer(bus2, bus2, n);
        addChannels(dst, bus2, frames);
    }
}

void CSulvex::clearFilterMemory() {
    for (ButtwerworthStereo* pair : {&m_lowPass, &m_highPass, &m_lowPass2, &m_highPass2}) pair->resetBuffers();
    m_lowPassPeak.reset();
    m_highPassPeak.reset();
}

void CSulvex::collectPeaks(DSP::CGain& gain, std::atomic<float>* peaks) {
    float peak[2];
    gain.getMax(peak[0], peak[1]);
    gain.resetMinMax();
    for (int c = 0; c < 2; ++c) {
        float old = peaks[c].load(std::memory_order_relaxed);
        while (peak[c] > old && !peaks[c].compare_exchange_weak(old, peak[c], std::memory_order_relaxed)) {
        }
    }
}

void CSulvex::sizeBuses(long frames) {
    // Slices up to the allocated capacity only change the frame count; a longer one grows the
    // buffers here, on the audio thread, as a host that exceeds its announced block forces.
    for (Arbel::AudioStereoBus* bus : {&m_bus1, &m_bus2})
        if (!bus->setFrames(frames)) bus->createBusWithOwnBuffer(frames);
}

void CSulvex::runPendingRequests() {
    for (int section = 0; section < 2; ++section) {
        const int slope = takeRequest(m_slopeRequest[section]);
        if (slope != 0) applySlope(section, slope);
    }
    if (takeRequest(m_resetRequest)) resetNow(m_editorResetRequest.exchange(false));
}

// --- smoothing ---

void CSulvex::smoothFilterFreq() {
    const float lowTarget = m_lowCutTarget.load(std::memory_order_relaxed);
    m_lastLowTarget.store(lowTarget, std::memory_order_relaxed);
    smoothOneFilter(&m_lowPass, &m_lowPass2, &m_lowPassPeak, m_smoothLowCut, lowTarget);
    m_smoothLowRes += (m_lowResTarget.load(std::memory_order_relaxed) - m_smoothLowRes) * 0.105f;
    updatePeak(m_lowPassPeak, lowTarget, m_smoothLowRes, m_lowPeakWidth.load(std::memory_order_relaxed));

    const float highTarget = m_highCutTarget.load(std::memory_order_relaxed);
    m_lastHighTarget.store(highTarget, std::memory_order_relaxed);
    smoothOneFilter(&m_highPass, &m_highPass2, &m_highPassPeak, m_smoothHighCut, highTarget);
    m_smoothHighRes += (m_highResTarget.load(std::memory_order_relaxed) - m_smoothHighRes) * 0.105f;
    updatePeak(m_highPassPeak, highTarget, m_smoothHighRes, m_highPeakWidth.load(std::memory_order_relaxed));
}

CSulvex::PeakSettings CSulvex::peakSettings(float target, float resonance, float widthParameter) {
    float low = 1.f;
    if (target < 40.f)
        low = 0.35f;
    else if (target < 100.f)
        low = (target - 5.f) * 0.01f;
    float g = 24.f;
    float b = 1.f;
    if (target > 15000.f) {
        const float f = std::min(target, 22050.f);
        const float t = (f - 15000.f) * -0.00014184398f + 1.f;
        b = static_cast<float>(0.4 + 0.6 * static_cast<double>(t));
        g = 24.f - 5.f * (1.f - t);
    }
    return {low * (g * resonance), b * widthParameter};
}

void CSulvex::updatePeak(TEQFilter& peak, float target, float resonance, float widthParameter) {
    const PeakSettings s = peakSettings(target, resonance, widthParameter);
    // The coefficients always follow the peak's settings; unchanged settings give the same ones.
    if (s.gain == peak.gain && s.width == peak.width) return;
    peak.gain = s.gain;
    peak.width = s.width;
    peak.CalcFilterCoeffs();
}

bool CSulvex::smoothingIsSettled() const {
    struct Section {
        float target, cutoff, resonance, resonanceTarget, width;
        const TEQFilter& peak;
    };
    const Section sections[2] = {
        {m_lowCutTarget.load(std::memory_order_relaxed), m_smoothLowCut, m_smoothLowRes,
         m_lowResTarget.load(std::memory_order_relaxed), m_lowPeakWidth.load(std::memory_order_relaxed), m_lowPassPeak},
        {m_highCutTarget.load(std::memory_order_relaxed), m_smoothHighCut, m_smoothHighRes,
         m_highResTarget.load(std::memory_order_relaxed), m_highPeakWidth.load(std::memory_order_relaxed),
         m_highPassPeak},
    };
    for (const Section& s : sections) {
        // The expressions of smoothFilterFreq and smoothOneFilter.
        if (!(std::fabs(s.target - s.cutoff) <= 1.f)) return false;
        const float resonance = s.resonance + (s.resonanceTarget - s.resonance) * 0.105f;
        if (!(resonance == s.resonance)) return false;
        const PeakSettings p = peakSettings(s.target, resonance, s.width);
        if (!(p.gain == s.peak.gain && p.width == s.peak.width)) return false;
    }
    return true;
}

void CSulvex::smoothOneFilter(ButtwerworthStereo* main, ButtwerworthStereo* second, TEQFilter* peak, float& cutoff,
                              float target) {
    if (std::fabs(target - cutoff) <= 1.f) return;
    const bool gentle = main->left.getOrder() * 12 <= 24;
    const float step = gentle ? 0.505f : 0.105f;
    const float ratio = gentle ? 8.05f : 1.0405f;
    const float ref = std::max(cutoff, 10.f);
    const float from = cutoff;
    cutoff = cutoff + (target - cutoff) * step;
    if (ref >= cutoff) {
        // Down (or up below 10 Hz): at most a factor of ratio below where it was, which from
        // 10 Hz on is ref. Below 10 Hz the bound follows the cutoff, not 10 Hz, so that a glide
        // toward the floor reaches its target, where a reset puts it, instead of stopping at
        // 10 Hz / ratio (9.61 Hz at the steep slopes).
        if (cutoff < from / ratio) cutoff = from / ratio;
    } else if (cutoff > ref * ratio) {
        cutoff = ref * ratio;
    }
    main->setCrossoverFrequency(cutoff);
    second->setCrossoverFrequency(cutoff);
    peak->setFreq(peakFrequency(cutoff));
}

// --- parameter reactions ---

void CSulvex::parameterChanged_Modifier(ParameterProperty* p) {
    if (!p) return;
    if (Arbel::RenderThreadScope::active() && !m_inProcess.load() && !m_constructing.load()) {
        // A shell applies a host change between slices. Requests left by the main thread before
        // this render come first, then the change acts at once, as inside a slice.
        std::unique_lock<std::mutex> lock(m_config, std::try_to_lock);
        if (lock.owns_lock()) {
            m_inProcess = true;
            runPendingRequests();
            react(p);
            m_inProcess = false;
            return;
        }
    }
    react(p);
}

void CSulvex::react(ParameterProperty* p) {
    const float v = p->getValue();
    const bool linkActive = m_linkOn.load() && !m_linkGuard.load() && !m_inSetProgram.load();
    switch (p->getTag()) {
    case kInputGain: m_inputGainValue = v; break;
    case kOutputGain: m_outputGainValue = v; break;
    case kLowPassFreq:
        m_lowCutTarget = v;
        if (linkActive) {
            m_linkGuard = true;
            if (ParameterProperty* hp = getParameterProperty(kHighPassFreq)) hp->setValue(v / m_linkRatio.load());
            m_linkGuard = false;
        }
        break;
    case kHighPassFreq:
        m_highCutTarget = v;
        if (linkActive) {
            m_linkGuard = true;
            if (ParameterProperty* lp = getParameterProperty(kLowPassFreq)) lp->setValue(m_linkRatio.load() * v);
            m_linkGuard = false;
        }
        break;
    case kLowPassQ: m_lowResTarget = v; break;
    case kHighPassQ: m_highResTarget = v; break;
    case kLowPassQWidth: m_lowPeakWidth = v; break;
    case kHighPassQWidth: m_highPeakWidth = v; break;
    case kLowPassSlope:
    case kHighPassSlope: {
        const int section = p->getTag() == kLowPassSlope ? 0 : 1;
        const int index = std::clamp(static_cast<int>(std::floor(v + 0.1f)), 1, 4);
        if (onAudioThread())
            applySlope(section, kSlopeTbl[index - 1]);
        else
            m_slopeRequest[section] = kSlopeTbl[index - 1];
        break;
    }
    case kLinkFilters:
        m_linkOn = v >= 0.5f;
        updateLinkRatio();
        break;
    case kFilterMode: {
        const int mode = static_cast<int>(std::floor(v + 0.1f));
        if (mode != m_filterMode.load()) {
            m_filterMode = mode;
            switchFilterProperty();
            resetChain(false);
            if (onAudioThread()) smoothFilterFreq();
        }
        updateLinkRatio();
        resetChain(true);
        break;
    }
    default: break;
    }
}

void CSulvex::updateLinkRatio() {
    const float high = m_highCutTarget.load();
    const float ratio = m_lowCutTarget.load() / high;
    // The high-pass range starts above 0; before both targets are known the ratio stays neutral.
    m_linkRatio = high > 0.f && std::isfinite(ratio) ? ratio : 1.f;
}

void CSulvex::applySlope(int section, int slopeDb) {
    ButtwerworthStereo& main = section == 0 ? m_lowPass : m_highPass;
    ButtwerworthStereo& second = section == 0 ? m_lowPass2 : m_highPass2;
    main.setSlope(slopeDb);
    main.resetBuffers();
    second.setSlope(slopeDb);
    second.resetBuffers();
}

void CSulvex::switchFilterProperty() {
    if (m_inSetProgram.load()) return;
    m_linkGuard = true;
    for (int i = kLowPassFreq; i <= kLowPassSlope; ++i)
        flipValues(getParameterProperty(i), getParameterProperty(i + kHighPassFreq - kLowPassFreq));
    m_linkGuard = false;
}

void CSulvex::flipValues(ParameterProperty* a, ParameterProperty* b) {
    if (!a || !b) return;
    a->setNotify(false);
    b->setNotify(false);
    const float na = a->getValue_Normalized();
    const float nb = b->getValue_Normalized();
    a->setValue_Normalized(nb);
    b->setValue_Normalized(na);
    // Each property's listeners hear it, and the instance once more, as a modifier listener.
    for (ParameterProperty* p : {a, b}) {
        p->setNotify(true);
        p->notifyListeners();
        parameterChanged_Modifier(p);
    }
}

// --- set-up ---

void CSulvex::prepareFilters() {
    m_lowPass.setSlope(96);
    m_lowPass.setCrossoverFrequency(22050.0);
    for (TEQFilter* peak : {&m_lowPassPeak, &m_highPassPeak}) {
        // The high-pass section parks its peak at 5 Hz, where single precision cannot hold it.
        peak->lowCentresInDouble = true;
        peak->width = 0.2f;
        peak->bandwidthMode = true;
        peak->sampleRate = 44100.f;
        peak->CalcFilterCoeffs();
        peak->type = TEQFilter::kPeaking;
        peak->CalcFilterCoeffs();
    }
    m_highPass.setType(Arbel::Buttwerworth::kHighPass);
    m_highPass.setSlope(96);
    m_highPass.setCrossoverFrequency(20.0);
    m_bandFilter.CalcFilterCoeffs(TEQFilter::kBandPass0dB, 500.f, 0.1f, 0.f, true);
    m_bandFilter.reset();
}

void CSulvex::setSampleRate(float rate) {
    if (!std::isfinite(rate) || rate <= 0.f) return;
    std::lock_guard<std::mutex> lock(m_config);
    m_rate = rate;
    ArbelOS::setSampleRate(rate);  // the rate the editor's display reads
    m_smoothingFrames = sliceFrames(rate);
    m_framesToSmoothing = std::min(m_framesToSmoothing, m_smoothingFrames);
    m_lfo.setSampleRate(rate);
    m_drive.setSampleRate(rate);
    m_limiter.setSampleRate(rate);
    for (TEQFilter* f : {&m_bandFilter, &m_lowPassPeak, &m_highPassPeak}) {
        f->sampleRate = std::trunc(rate);
        f->CalcFilterCoeffs();
    }
    for (ButtwerworthStereo* pair : {&m_lowPass, &m_highPass, &m_lowPass2, &m_highPass2}) pair->setSampleRate(rate);
    m_ringMod.setSampleRate(rate);
    m_limiterDelay.setSampleRate(rate);
    m_limiterDelay.setLeftBuffer(m_limiter.lookAheadLength());
    m_limiterDelay.setRightBuffer(m_limiter.lookAheadLength());
    // The longest slice depends on the rate; keep the buses large enough for it.
    const long frames = std::max(1L, getBlockSize());
    const long capacity = std::max(frames, maxSliceFrames(rate));
    if (m_bus1.getCapacity() < capacity) {
        for (Arbel::AudioStereoBus* bus : {&m_bus1, &m_bus2, &m_bus3}) {
            bus->createBusWithOwnBuffer(capacity);
            bus->setFrames(frames);
        }
    }
}

void CSulvex::setBlockSize(long frames) {
    if (frames < 1) frames = 1;
    if (Arbel::RenderThreadScope::active() && !m_constructing.load()) {
        std::unique_lock<std::mutex> lock(m_config, std::try_to_lock);
        if (!lock.owns_lock()) {
            long pending = m_deferredBlockSize.load();
            while (pending < frames && !m_deferredBlockSize.compare_exchange_weak(pending, frames)) {
            }
            return;
        }
        resizeBlock(frames);
        return;
    }
    std::lock_guard<std::mutex> lock(m_config);
    resizeBlock(frames);
}

// Under m_config.
void CSulvex::resizeBlock(long frames) {
    ArbelOS::setBlockSize(frames);
    const long capacity = std::max(frames, maxSliceFrames(m_rate));
    for (Arbel::AudioStereoBus* bus : {&m_bus1, &m_bus2, &m_bus3}) {
        bus->createBusWithOwnBuffer(capacity);
        bus->setFrames(frames);
    }
    m_limiter.setMaxBlockSize(frames);
}

void CSulvex::reset() {
    m_startAtTargets = true;
    resetChain(true);
}

void CSulvex::resetChain(bool withEditor) {
    if (onAudioThread()) {
        resetNow(withEditor);
        return;
    }
    if (withEditor) m_editorResetRequest = true;
    m_resetRequest = true;
}

void CSulvex::resetNow(bool withEditor) {
    m_bus1.clear();
    m_bus2.clear();
    m_rateReducer.reset();
    m_inputGain.setGainCoeff(m_inputGainValue.load(std::memory_order_relaxed));
    m_outputGain.setGainCoeff(m_outputGainValue.load(std::memory_order_relaxed));
    m_inputGain.reset();
    m_outputGain.reset();
    for (int c = 0; c < 2; ++c) {
        m_inputPeak[c] = 0.f;
        m_outputPeak[c] = 0.f;
    }
    m_envelope[0] = m_envelope[1] = 0.f;

    m_smoothLowCut = m_lowCutTarget.load();
    m_smoothHighCut = m_highCutTarget.load();
    m_smoothLowRes = m_lowResTarget.load();
    m_smoothHighRes = m_highResTarget.load();

    m_lowPass.setCrossoverFrequency(m_smoothLowCut);
    m_highPass.setCrossoverFrequency(m_smoothHighCut);
    // The peaks where a glide to these cutoffs would leave them, so that a reset (a state load,
    // a mode change) sounds as the same settings reached by moving a knob.
    m_highPassPeak.setFreq(peakFrequency(m_smoothHighCut));
    m_lowPassPeak.setFreq(peakFrequency(m_smoothLowCut));
    m_lowPass2.setCrossoverFrequency(m_smoothLowCut);
    m_lowPass2.resetBuffers();
    m_highPass2.setCrossoverFrequency(m_smoothHighCut);
    m_highPass2.resetBuffers();

    smoothFilterFreq();
    m_framesToSmoothing = m_smoothingFrames;

    for (ButtwerworthStereo* pair : {&m_lowPass, &m_highPass}) pair->resetBuffers();
    m_lowPassPeak.reset();
    m_highPassPeak.reset();
    m_ringMod.reset();
    if (withEditor) editorReset();
}

// --- editor hand-off: reached only through a non-null editor pointer ---

bool CSulvex::editorIsLive() const {
#if SULVEX_WITH_EDITOR
    return m_sulvexEditor && m_sulvexEditor->isFeedLive();
#else
    return false;
#endif
}

// Audio thread: the editor only stores the slice's values for its next redraw.
void CSulvex::editorUpdateData() {
#if SULVEX_WITH_EDITOR
    if (m_sulvexEditor) m_sulvexEditor->updateData();
#endif
}

// Either thread: the editor resets its views at its next idle, on the main thread.
void CSulvex::editorReset() {
#if SULVEX_WITH_EDITOR
    if (m_sulvexEditor) {
        m_sulvexEditor->reset();
        m_editorResets.fetch_add(1);
    }
#endif
}

}  // namespace Sulvex
