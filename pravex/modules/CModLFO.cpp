/*
 * Generates one voice's low-frequency modulation from either a wavetable or one of three computed
 * generators: a Lorenz system, sample and hold, and a random ramp. OnPinChanged decides between
 * silence and sound, sets rate and shape, and handles sync; RenderState then calls the routine for
 * the chosen state. With a dynamic pitch the rate is refreshed once per render call, otherwise
 * only on events. PrepareModule creates the table and has to run before activation or any event.
 */
#include "pravex/modules/CModLFO.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool CModLFO::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kPitch: *out = {&m_pitch, kPinInput, kPinAudio, "Pitch", 0, 0}; return true;
    case kWaveform: *out = {&m_waveform, kPinInput, kPinInt, "Waveform", 0, 0}; return true;
    case kFree: *out = {&m_free, kPinInput, kPinInt, "Free", 0, 0}; return true;
    case kSync: *out = {&m_sync, kPinInput, kPinInt, "Sync", 0, 0}; return true;
    case kVolume: *out = {&m_volume, kPinInput, kPinAudio, "Volume", 0, 0}; return true;
    case kOffset: *out = {&m_offset, kPinInput, kPinAudio, "Offset", 0, 0}; return true;
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    case kOutput: *out = {&m_output, kPinOutput, kPinAudio, "Output", 0, 0}; return true;
    default: return false;
    }
}

void CModLFO::PrepareModule()
{
    const float fs = getSampleRate();
    m_baseFrequency = 13.75f;
    // A pitch step of 0.1 is one octave, so this scale gives 2048 lookup entries per octave. The
    // offset puts index 0 at the sample rate divided by 131072, about 0.34 Hz at 44100; slower
    // rates give negative indices and take the SelectRaw path.
    m_indexScale = 20480.f;
    m_indexOffset = float(-2048.0 * (std::log2(double(fs) / 57671680.0) + 5.0));
    m_amplitude = 1.f;
    // No pitch has been applied yet: the first event sets the rate whatever its pitch (a first
    // pitch of exactly 0 would otherwise leave the increment at 0 and the LFO standing still).
    m_runPitch = std::numeric_limits<float>::quiet_NaN();
    m_lastPitch = std::numeric_limits<float>::quiet_NaN();
    m_mode = 0;
    m_table = std::make_unique<CLFOWaveTable>(int(fs), 256, 24);
    m_random.random.SetRange(-1.f, 1.f);
    m_sampleHold.random.SetRange(-1.f, 1.f);
    m_lorenz.rate = 440.f;
    m_lorenz.dt = 440.f / fs;
    m_lorenz.maxRate = 500.f * fs / 44100.f;
}

void CModLFO::Activate()
{
    // Only an idle module restarts its generators; activating one that is already running must not
    // make its phase jump. The Lorenz state is not reset in either case.
    if (!IsActive()) {
        m_table->ResetPhase();
        m_random.counter = 0;
        m_random.current = 0.f;
        m_sampleHold.counter = 0;
        m_sampleHold.value = 0.f;
    }
    PolyActivate(m_owner, this);
}

float CModLFO::ClampPitch(float p) const
{
    // The comparison is false only for NaN, which the clamp below would let through. The limits
    // also keep the power of two and the table index within range.
    if (!(p == p))
        return 0.f;
    return std::min(std::max(p, -1.f), 2.f);
}

float CModLFO::ClampHz(float hz) const
{
    if (!(hz == hz))
        hz = 0.f;
    // The lower limit keeps the division in PeriodFor away from zero, and the upper one is half
    // the sample rate.
    return std::min(std::max(hz, 0.001f), getSampleRate() * 0.5f);
}

float CModLFO::PitchToHz(float p) const
{
    return m_mode == 0 ? ClampHz(powf(2.f, 10.f * p) * m_baseFrequency) : ClampHz(p);
}

int CModLFO::PeriodFor(float hz) const
{
    // Half a cycle in frames, so the random shapes draw twice per cycle: 2 Hz at 44100 gives
    // 11025. The minimum of 1 protects the division by the period in Generate.
    return std::max(int(getSampleRate() * 0.5f / hz), 1);
}

void CModLFO::SetRates(float hz)
{
    m_random.period = PeriodFor(hz);
    // Shortening a running count lets a faster rate take effect at once instead of after the old,
    // longer period. A random ramp cut short this way just starts its next ramp from where it
    // stands.
    m_random.counter = std::min(m_random.counter, m_random.period);
    m_sampleHold.period = PeriodFor(hz);
    m_sampleHold.counter = std::min(m_sampleHold.counter, m_sampleHold.period);
    m_lorenz.rate = std::min(hz, m_lorenz.maxRate);
    m_lorenz.dt = m_lorenz.rate / getSampleRate();
}

float CModLFO::AmplitudeFor(float p)
{
    if (p <= 0.87f)
        return 1.f;
    if (p > 0.92f)
        return 0.f;
    // Linear fade between the two limits: 1 at 0.87, 0.4 at 0.9 and 0 at 0.92, so table shapes
    // fall silent at high pitches.
    return 18.4f - 20.f * p;
}

void CModLFO::SelectForPitch(float p, int shape)
{
    // Used when only the shape changes: it picks the table for the present pitch and does not set
    // the increment.
    int index = int(p * m_indexScale + m_indexOffset);
    if (index < 0) {
        m_table->SelectRaw(shape);
        return;
    }
    m_table->Select(std::min(index, CLFOWaveTable::kLookupSize - 1), shape);
}

void CModLFO::SetTableRate(float p)
{
    // Takes the shape from the table, so callers have to call SetShape first.
    const int shape = m_table->GetShape();
    const int index = int(p * m_indexScale + m_indexOffset);
    if (index < 0) {
        m_table->SetIncrementHz(ClampHz(powf(2.f, 10.f * p) * m_baseFrequency));
        m_table->SelectRaw(shape);
    } else {
        m_table->Select(std::min(index, CLFOWaveTable::kLookupSize - 1), shape);
        m_table->SetIncrementHz(ClampHz(powf(2.f, 10.f * p) * 13.75f));
    }
    m_amplitude = AmplitudeFor(p);
}

void CModLFO::OnPinChanged(CPin* pin)
{
    CPin* volume = GetPin(kVolume);
    CPin* out = GetPin(kOutput);
    // A dynamic volume counts as on even if it reads 0 now, since it can rise within the block.
    const bool on = (volume->GetState() == StateDynamic || volume->getValue() != 0.f) && m_onOff != 0;
    if (!on) {
        // The hold starts only on the change from sounding to silent; later events while off leave
        // its countdown alone.
        if (out->GetState() != StateStatic) {
            m_holdFrames = getBlockSize();
            SetProcessState(kStateHold);
            out->SendState(m_position, StateStatic);
        }
        return;
    }
    if (out->GetState() != StateDynamic)
        out->SendState(m_position, StateDynamic);

    const int shape = Shape();
    const float raw = GetPin(kPitch)->getValue();
    const float p = m_mode == 0 ? ClampPitch(raw) : raw;
    // From kLorenz upwards the shapes do not use the table, so only periods and step sizes are
    // set. If m_mode is not 0, the pitch value is taken directly as hertz.
    if (shape >= kLorenz) {
        SetRates(PitchToHz(p));
    } else if (m_mode != 0) {
        m_table->SetShape(shape);
        m_table->SetIncrementHz(ClampHz(p));
        m_table->SelectRaw(shape);
    } else if (p != m_lastPitch) {
        m_lastPitch = p;
        m_table->SetShape(shape);
        SetTableRate(p);
    } else if (shape != m_table->GetShape()) {
        SelectForPitch(p, shape);
    }

    // Checks which pin changed, so that a turn of another control does not restart the cycle while
    // the gate is up. The gate is not compared with its previous value, so a repeated positive one
    // restarts as well. A zero counter makes the next frame draw a new value; the Lorenz shape has
    // no restart.
    if (pin->GetIndex() == kSync && m_free == 0 && m_sync > 0) {
        if (shape <= kTriSaw) {
            m_table->ResetPhase();
        } else if (shape == kSmpHold) {
            m_sampleHold.counter = 0;
            m_sampleHold.value = 0.f;
        } else if (shape == kRandom) {
            m_random.counter = 0;
            m_random.current = 0.f;
        }
    }
    SetProcessState(GetPin(kPitch)->GetState() == StateDynamic ? int(kStateModulated)
                                                               : int(kStateRun));
}

void CModLFO::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateHold: ProcessHold(start, frames); break;
    case kStateRun: ProcessRun(start, frames); break;
    case kStateModulated: ProcessRunModulated(start, frames); break;
    default: break;
    }
}

void CModLFO::ProcessHold(int start, int frames)
{
    // Zeroes one block's worth of frames, spread over several calls if the event fell inside a
    // block; the first call after that idles the module.
    if (m_holdFrames > 0) {
        const int k = std::min(m_holdFrames, frames);
        m_holdFrames -= k;
        std::fill(m_output + start, m_output + start + k, 0.f);
        return;
    }
    SetProcessState(kStateIdle);
    Deactivate();
}

void CModLFO::ProcessRun(int start, int frames)
{
    Generate(start, frames);
}

void CModLFO::ProcessRunModulated(int start, int frames)
{
    const int shape = Shape();
    // One pitch value, from the first frame, serves the whole call, so pitch movement inside it is
    // heard only from the next call on.
    const float raw = ReadAt(m_pitch, start);
    const float p = m_mode == 0 ? ClampPitch(raw) : raw;
    if (shape >= kLorenz) {
        const float hz = PitchToHz(p);
        if (shape == kLorenz) {
            m_lorenz.rate = std::min(hz, m_lorenz.maxRate);
            m_lorenz.dt = m_lorenz.rate / getSampleRate();
        } else if (shape == kSmpHold) {
            m_sampleHold.period = PeriodFor(hz);
            m_sampleHold.counter = std::min(m_sampleHold.counter, m_sampleHold.period);
        } else {
            m_random.period = PeriodFor(hz);
            m_random.counter = std::min(m_random.counter, m_random.period);
        }
    } else if (m_mode == 0) {
        m_amplitude = AmplitudeFor(p);
        // An unchanged pitch skips the power function and the table selection. m_runPitch is kept
        // apart from m_lastPitch, which belongs to the event path.
        if (p != m_runPitch) {
            m_runPitch = p;
            const int index = int(p * m_indexScale + m_indexOffset);
            if (index < 0) {
                m_table->SetIncrementHz(ClampHz(powf(2.f, 10.f * p) * m_baseFrequency));
                m_table->SelectRaw(shape);
            } else {
                const int clamped = std::min(index, CLFOWaveTable::kLookupSize - 1);
                m_table->Select(clamped, shape);
                m_table->SetIncrementFromEntry(clamped);
            }
        }
    } else if (p != m_runPitch) {
        m_runPitch = p;
        m_table->SetIncrementHz(ClampHz(p));
        m_table->SelectRaw(shape);
    }
    Generate(start, frames);
}

void CModLFO::Generate(int start, int frames)
{
    // The offset is also read once per call, while volume is applied to each frame. Volume scales
    // the offset too: value 0.5, offset 1 and volume 0.5 give 0.75.
    const float o = ReadAt(m_offset, start);
    const float* vol = m_volume;
    float* out = m_output;
    const int end = start + frames;
    switch (Shape()) {
    case kLorenz: {
        Lorenz& l = m_lorenz;
        for (int n = start; n < end; ++n) {
            // All three slopes are computed from the old point before any coordinate moves; mixing
            // in updated coordinates would change the integration step.
            l.dx = (l.y - l.x) * l.sigma;
            l.dy = (l.rho - l.z) * l.x - l.y;
            l.dz = l.x * l.y - l.beta * l.z;
            l.z += l.dz * l.dt;
            l.x += l.dx * l.dt;
            l.y += l.dy * l.dt;
            out[n] = (l.x * 0.05107f + o) * vol[n];
        }
        break;
    }
    case kSmpHold: {
        SampleHold& s = m_sampleHold;
        for (int n = start; n < end; ++n) {
            if (--s.counter <= 0) {
                s.value = s.random.Next();
                s.counter = s.period;
            }
            out[n] = (s.value + o) * vol[n];
        }
        break;
    }
    case kRandom: {
        RandomRamp& r = m_random;
        for (int n = start; n < end; ++n) {
            if (--r.counter <= 0) {
                r.counter = r.period;
                const float target = r.random.Next();
                // Spreads the way to the target evenly over the period: from 0 to 0.8 in 4 frames
                // the step is 0.2, giving 0.2, 0.4, 0.6 and 0.8 before the next draw.
                r.step = (target - r.current) / float(r.period);
            }
            r.current += r.step;
            out[n] = (r.current + o) * vol[n];
        }
        break;
    }
    // Table shapes alone are scaled by m_amplitude, and since the offset is inside the product it
    // fades out with them.
    default:
        for (int n = start; n < end; ++n)
            out[n] = vol[n] * m_amplitude * (m_table->ReadSample() + o);
        break;
    }
}
