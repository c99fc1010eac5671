/*
 * Builds the engine's bank, tables and effect units, and returns it to a known playing state. The
 * constructor loads and sorts the factory records, then ends in Reset, which needs the units and
 * the random state to exist already. AllNotesOff either releases the voices or goes through the
 * same Reset. Parameter access goes to the plugin when one is attached and otherwise straight to
 * the current record.
 */
#include "sarn/engine/SarnEngine.h"

#include "sarn/engine/FactoryData.h"
#include "sarn/engine/SineTable.h"
#include "sarn/fx/FxDelay.h"
#include "sarn/fx/FxReverb.h"
#include "sarn/fx/FxVintagePhaser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Puts every member back to its default except the oscillator, fat and FM phases, which are saved
// around the assignment so that clearing a voice does not restart them.
void VoiceSlot::clear()
{
    const VoiceSlot fresh;
    uint32_t osc[3], fat[12], fm = m_dwFmPhase;
    std::memcpy(osc, m_dwOscPhase, sizeof osc);
    std::memcpy(fat, m_dwFatPhase, sizeof fat);
    *this = fresh;
    std::memcpy(m_dwOscPhase, osc, sizeof osc);
    std::memcpy(m_dwFatPhase, fat, sizeof fat);
    m_dwFmPhase = fm;
}

namespace {

uint32_t initialSeed()
{
    // Tests replay a run with PLUGIN_TEST_SEED; otherwise every engine starts its generators
    // (the random values and the noise) from seed 1.
    if (const char* s = std::getenv("PLUGIN_TEST_SEED")) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(s, &end, 10);
        // The whole string must be a number: an empty one or "12x" falls through to seed 1. The
        // mask keeps the seed in the 31-bit range that Random works in.
        if (end != s && *end == '\0')
            return static_cast<uint32_t>(v & 0x7FFFFFFFu);
    }
    return 1;
}

} // namespace

SarnEngine::SarnEngine()
{
    // 1. Placeholder rate until the host's arrives.
    Module::SetSamplingFrequency(5000.0f);
    m_nRandState = initialSeed();
    m_nNoiseSeed = m_nRandState;
    m_dArpPos = 0.0;

    // 2. Record store, effect units (phaser, delay, reverb in this order).
    m_bank.assign(kNumPrograms, preset{});
    // Points into m_bank, so the vector must not be resized while this pointer is in use.
    m_pSoundBank = m_bank.data();
    m_fScratchA.assign(kMaxSlice, 0.0f);
    m_fScratchB.assign(kMaxSlice, 0.0f);
    m_fFilterFm.assign(kMaxSlice, 0.0f);
    m_pPhaser = std::make_unique<FxVintagePhaser>();
    m_pDelay = std::make_unique<FxDelay>();
    m_pReverb = std::make_unique<FxReverb>();

    // 3.
    m_dModWheelSmooth = 0.1;
    m_iBendSmoothK = 16;
    m_nBankVersion = 16;
    m_pCtlInf = g_CtlInf.data();

    // 4. The factory banks; a leading "+" (a new patch) is dropped from the name.
    std::memcpy(m_pSoundBank, g_presets, sizeof(preset) * kNumPrograms);
    for (int i = 0; i < kNumPrograms; ++i) {
        char* name = m_pSoundBank[i].name;
        // Terminated first because strlen runs on the name below. For "+Pad" the move takes 4
        // bytes, "Pad" and its terminator. This has to come before InitOSC, which sorts by name.
        name[sizeof m_pSoundBank[i].name - 1] = '\0';
        if (name[0] == '+')
            std::memmove(name, name + 1, std::strlen(name));
        // 5. The effect order of every record starts as 0..5.
        for (int k = 0; k < 6; ++k)
            m_pSoundBank[i].param[sarnparam::kFxOrder + k] = static_cast<float>(k);
    }

    // 6.
    PrepareAllWaveformsCooked();
    m_nPolyphony = 12;
    m_dPitchWheel = 0.0;
    m_iBendTarget = m_iBendSmooth = m_iBend = 0;
    m_dModWheel = m_dModWheelTarget = 0.0;

    // 7. Sorting, the tanh table and the time tables (filled for the placeholder rate).
    m_pEnvCoefTab.assign(1025, 0.0f);
    m_pEnvStepTab.assign(1025, 0.0f);
    m_fPwFreq.assign(2254, 0.0f);
    m_fPwFreq9.assign(2254, 0.0f);
    m_fPwFreqComb.assign(2049, 0.0f);
    m_fSpikeSoft.assign(kFrameBuf, 0.0f);
    m_fSpikeHard.assign(kFrameBuf, 0.0f);
    InitOSC();

    // 8. LFO tables, per-frame buffers, arpeggiator tables and the initial ramps.
    for (auto& t : m_pLfoTab)
        t.assign(2049, 0.0f);
    m_pArpNote.assign(kFrameBuf, 0.0f);
    m_pArpVel.assign(kFrameBuf, 0.0f);
    m_fFrameBufA.assign(kFrameBuf, 0.0f);
    m_fFrameBufB.assign(kFrameBuf, 0.0f);
    // 1024 entries are 32 steps of 32 ticks, the longest period ProcessArp can index. The 1.0 fill
    // reads as a tie there, so an untouched table starts and ends no notes.
    m_pArpNoteTab.assign(1024, 1.0f);
    m_pArpFingerTab.assign(1024, 1.0f);
    for (int k = 0; k < 3; ++k)
        m_fLfoSawExp[k] = m_fLfoSinExp[k] = 1.0f;
    m_fCutoff = 0.5f;
    m_fCutoffNow = -1.5f;
    m_fCutoffStep = 0.0f;
    m_fFmNow = -2.0f;
    m_fPwNow = -2.0f;
    m_fResonance = 0.0f;
    m_fFilterEnvAmt = 0.5f;
    m_nFilterType = 0;
    m_fVolume = 1.0f;
    m_nBendUp = m_nBendDown = 2;

    BuildSinTab();
    // Taken after the LFO tables are sized, since a later assign could move the storage.
    m_globLfo.table = m_pLfoTab[1].data();
    Reset();
}

SarnEngine::~SarnEngine() = default;

void SarnEngine::InitOSC()
{
    // Each range is sorted on its own, so a record never leaves its bank.
    std::qsort(m_pSoundBank, 128, sizeof(preset), comparefn);
    std::qsort(m_pSoundBank + 128, 128, sizeof(preset), comparefn);
    std::qsort(m_pSoundBank + 256, 117, sizeof(preset), comparefn);
    // 4097 entries cover inputs 0 to 16 in steps of 1/256; entry 256 holds tanh(1).
    for (int i = 0; i <= 4096; ++i)
        m_fTanhTab[i] = static_cast<float>(std::tanh(16.0 * i / 4096.0));
    CalcCommonTables(m_dSamplingFrequency);
}

// Names starting with '-' go after all others, and the rest follow byte order, so capitals precede
// small letters. Records with equal names may end up in either order, as qsort is not stable.
int SarnEngine::comparefn(const void* a, const void* b)
{
    const char* na = static_cast<const preset*>(a)->name;
    const char* nb = static_cast<const preset*>(b)->name;
    const bool da = na[0] == '-', db = nb[0] == '-';
    if (da != db)
        return da ? 1 : -1;
    return std::strncmp(na, nb, sizeof(preset::name));
}

// Turns a name's three-letter prefix into a category number and removes it; the records are not
// reordered. Without resetFirst, a name that matches no prefix keeps its category. With it, a
// repeat call sets an already stripped name to 0 unless the remainder starts with a prefix again.
void SarnEngine::SortFactoryIntoCats(bool resetFirst)
{
    static const struct {
        const char* prefix;
        int category;
    } kPrefixes[] = {{"ARP", 1}, {"SEQ", 1}, {"BAS", 2},  {"CHD", 3},  {"DRM", 4},
                     {"KEY", 5}, {"LED", 6}, {"MAL", 7},  {"PAD", 8},  {"PLK", 9},
                     {"SFX", 10}, {"EFX", 10}, {"SYN", 11}, {"TEX", 12}, {"ATM", 12},
                     {"WND", 13}};
    for (int i = 0; i < kNumPrograms; ++i) {
        preset& p = m_pSoundBank[i];
        p.name[sizeof p.name - 1] = '\0';
        if (resetFirst)
            p.param[sarnparam::kCategory] = 0.0f;
        for (const auto& k : kPrefixes) {
            if (std::strncmp(p.name, k.prefix, 3) != 0)
                continue;
            p.param[sarnparam::kCategory] = static_cast<float>(k.category);
            // The prefix and its separator go; a name of only the prefix becomes empty.
            const size_t len = std::strlen(p.name);
            const size_t cut = len < 4 ? len : 4;
            // "BAS Deep" has length 8 and cut 4, so 5 bytes move: "Deep" and the terminator. For
            // "BAS" alone the cut is 3 and only the terminator moves.
            std::memmove(p.name, p.name + cut, len - cut + 1);
            break;
        }
    }
}

void SarnEngine::Reset()
{
    m_bPedalUp = true;
    m_fCutoffNow = m_fFmNow = m_fPwNow = -2.0f;
    m_iBend = m_iBendSmooth = m_iBendTarget = 0;
    m_dPitchWheel = 0.0;
    m_dBreath = m_dFoot = m_dExpression = m_dAftertouch = 0.0;
    m_pPhaser->Reset();
    m_pDelay->Reset();
    m_pReverb->Reset();
    m_bRetrigger = true;
    for (VoiceSlot& v : m_voices) {
        v.clear();
        // Random gives 31 bits, so the top phase bit would stay clear; the multiplication wraps
        // modulo 2^32 and reaches it. These draws replace the phases that clear() kept, while the
        // FM phase carries on. The generator is not reseeded, so another Reset draws further along
        // the sequence.
        for (uint32_t& p : v.m_dwOscPhase)
            p = static_cast<uint32_t>(Random()) * 65535u;
        for (uint32_t& p : v.m_dwFatPhase)
            p = static_cast<uint32_t>(Random()) * 65535u;
    }
    m_distEq.Reset();
    m_dArpPos = 0.0;
    m_nArpTick = 0;
    m_fArpVelOut = 0.5f;
    m_fGlideOffset = 0.0f;
    std::memset(m_bMonoHeld, 0, sizeof m_bMonoHeld);
    std::memset(m_nArpHeldVel, 0, sizeof m_nArpHeldVel);
    m_nArpKeyChanges = 0;
    m_nLastNote = -1;
}

void SarnEngine::AllNotesOff(bool hard)
{
    // With no held velocities ProcessArp finds no key and starts no new note, though a later step
    // can still send the note-off for its last one.
    std::memset(m_nArpHeldVel, 0, sizeof m_nArpHeldVel);
    m_nArpKeyChanges = 0;
    if (hard) {
        Reset();
    } else {
        for (VoiceSlot& v : m_voices)
            if (v.m_bActive)
                v.m_bReleased = 1;
    }
    m_bKeyDown = false;
}

void SarnEngine::SetTempo(double bpm)
{
    // ProcessArp divides by the tempo, so zero, negative, non-finite or above 999 becomes 120.
    m_dTempo = (std::isfinite(bpm) && bpm > 0.0 && bpm <= 999.0) ? bpm : 120.0;
}

int32_t SarnEngine::Random()
{
    // The unsigned product may wrap, and the mask keeps the result non-negative as int32_t. Seed 1
    // gives 1103527590 first.
    m_nRandState = (m_nRandState * 1103515245u + 12345u) & 0x7FFFFFFFu;
    return static_cast<int32_t>(m_nRandState);
}

int SarnEngine::currentProgram()
{
    const int n = m_pPlugin ? m_pPlugin->getProgram() : m_nCurProgram;
    // -1 stands for no usable record, so callers must check before indexing the bank.
    return (n >= 0 && n < kNumPrograms) ? n : -1;
}

void SarnEngine::setParameterThroughPlugin(int index, float v)
{
    if (m_pPlugin) {
        m_pPlugin->setParameter(index, v);
        return;
    }
    // Without a plugin the record is written first and the event follows; an index outside the
    // patch parameters skips the record but still reaches ProcessEvent.
    const int n = currentProgram();
    if (n >= 0 && index >= 0 && index < kNumPatchParams)
        m_pSoundBank[n].param[index] = v;
    ProcessEvent(index, v);
}

float SarnEngine::getParameterThroughPlugin(int index)
{
    if (m_pPlugin)
        return m_pPlugin->getParameter(index);
    const int n = currentProgram();
    // Reads 0 when there is no valid program or the index is outside the record.
    return (n >= 0 && index >= 0 && index < kNumPatchParams) ? m_pSoundBank[n].param[index] : 0.0f;
}
