/*
 * Turns a stereo block into reverb by feeding one filtered mono signal through a tap ring into a
 * feedback tail, then mixing the result over the dry input in place. ProcessParam converts knob
 * values into tap positions, gains and comb feedback, which ProcessInsert reads for each block.
 * Both depend on the line lengths from InitDelays, so the constructor and SetSamplingFrequency run
 * that step themselves. The 64 combs and the 16-line network share one memory block, one index
 * array and one state array, so only one of them can hold a tail at a time. A negative m_fWetNow
 * marks the unit as idle, and the next audible block then starts without a wet ramp.
 */
#include "sarn/fx/FxReverb.h"

#include "sarn/engine/SineTable.h"
#include "sarn/plugin/ImplementerConstants.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kCombMemSize = 262144;
// Must stay a power of two, because kTapMask wraps positions with a bitwise AND. Diffuse-2 uses
// only the first 32768 entries through kFdnTapMask. The write position wraps at 65536, a multiple
// of 32768, so the smaller ring stays continuous.
constexpr int kTapBufSize = 65536;
constexpr uint32_t kTapMask = kTapBufSize - 1;
constexpr uint32_t kFdnTapMask = 32768 - 1;
constexpr int kApSize = 4096;

// Builds the table once, on first use, by trial division with the primes already found, stopping
// once a divisor's square exceeds v. The result is in ascending order, which the binary search in
// findSuitablePrime depends on.
const std::array<int, 3000>& primes()
{
    static const std::array<int, 3000> table = [] {
        std::array<int, 3000> p{};
        int count = 0;
        for (int v = 2; count < 3000; ++v) {
            bool prime = true;
            for (int j = 0; j < count && p[j] * p[j] <= v; ++j)
                if (v % p[j] == 0) {
                    prime = false;
                    break;
                }
            if (prime)
                p[count++] = v;
        }
        return p;
    }();
    return table;
}

// 32 values, entries 32..62 of the 64-entry tables repeat entries 0..30.
constexpr float kCombGainL32[32] = {0.95f, -0.985f, -0.986f, 0.987f, -0.987f, 0.988f, -0.96f, 0.98f,
    -0.985f, 0.89f, -0.99f, 0.91f, 0.96f, -0.96f, -0.95f, 0.95f, -0.98f, 0.98f, 0.978f, 0.987f,
    -0.976f, -0.95f, 0.95f, -1, 1, 1, 1, 0.99f, -0.99f, 1, -1, 1};
constexpr float kCombGainR32[32] = {0.95f, 0.9667f, 0.977f, -0.98f, 0.976f, -0.98f, 0.979f, -0.95f,
    -0.88f, 1, 1, 1, -1, -1, -1, 1, -0.975f, 0.9767f, -0.977f, 0.98f, -0.976f, -0.98f, -0.799f,
    0.95f, -0.98f, 1, 1, 1, 1, 1, 1, 2};

// Expands the 32-value lists into output gains for the 64 combs (gainL, gainR) and for the 32
// combs of the Room (chamL, chamR). The last entry of each array is set apart from the lists, so
// the longest comb gets its own weight.
struct CombTables {
    float gainL[64], gainR[64], chamL[32], chamR[32];
    CombTables()
    {
        for (int i = 0; i < 32; ++i) {
            gainL[i] = kCombGainL32[i];
            gainR[i] = kCombGainR32[i];
        }
        for (int i = 32; i < 63; ++i) {
            gainL[i] = kCombGainL32[i - 32];
            gainR[i] = kCombGainR32[i - 32];
        }
        gainL[63] = -3.4f;
        gainR[63] = 1.0f;
        for (int i = 0; i < 31; ++i) {
            chamL[i] = kCombGainL32[i];
            chamR[i] = kCombGainR32[i];
        }
        chamL[31] = 5.0f;
        chamR[31] = 8.0f;
    }
};
const CombTables kComb;

constexpr float fCombGainzL[16] = {0.65f, -0.75f, -0.76f, 0.7f, -0.77f, 0.8f, -0.76f, 0.8f, -0.85f,
                                   0.79f, -0.9f, 0.81f, 0.76f, -0.96f, -0.75f, 0.75f};
constexpr float fCombGainzR[16] = {-0.45f, 0.767f, -0.77f, -0.8f, -0.76f, 0.8f, -0.79f, -0.8f, 1, 1,
                                   1, 1, -1, 1, 1, -0.96f};
// Delays are in samples at 48 kHz and pair by index with the gain array that follows. The sizes 23
// and 19 are repeated in the loops and tap counts of BuildPredelayTable, so they must change
// together.
constexpr int nDlyTimePreL[23] = {1394, 1545, 2760, 2835, 6619, 7815, 8044, 8153, 8939, 8975, 9048,
                                  9164, 9480, 9576, 9612, 12180, 12387, 12539, 13753, 14042, 14059,
                                  14139, 16213};
constexpr float fDlyGainsPreL[23] = {0.790008f, -0.282511f, 0.39788f, -0.225021f, 0.178506f,
    0.183041f, 0.269866f, -0.1136f, 0.163575f, 0.072582f, 0.148236f, 0.210556f, 0.160262f,
    -0.074949f, 0.141124f, 0.112653f, 0.095003f, 0.106233f, 0.122935f, 0.110842f, -0.072162f,
    0.162574f, 0.141174f};
constexpr int nDlyTimePreR[19] = {354, 1394, 1545, 2760, 2835, 6387, 6659, 7816, 8044, 8153, 8909,
                                  9053, 9576, 11510, 12175, 12491, 12654, 14058, 17194};
constexpr float fDlyGainsPreR[19] = {0.79916f, -0.240909f, 0.894957f, -0.120724f, 0.710723f,
    0.148243f, 0.208488f, -0.073174f, -0.103855f, 0.367281f, 0.102083f, 0.106125f, 0.239366f,
    0.08257f, 0.080283f, 0.076169f, 0.070502f, 0.207366f, 0.079204f};
// Room reflection delays in samples at 48 kHz. calculatePdsRoom subtracts 1599 from each, so
// entries must stay above that: a tap at or behind zero would read the oldest end of the ring
// instead of a recent sample.
constexpr int pd48_small_l[47] = {1693, 1980, 2069, 2160, 2353, 2907, 3149, 3253, 3305, 3354, 3410,
    3446, 3633, 4729, 4888, 5009, 5034, 5145, 5239, 5253, 5553, 5617, 5854, 6073, 6293, 6379, 6503,
    6520, 6601, 6638, 6706, 6822, 7098, 7438, 7463, 7591, 7965, 8065, 8129, 8196, 8288, 8476, 8503,
    8943, 9032, 9397, 9559};
constexpr double pg48_small_l[47] = {0.328189, 0.199197, -0.040073, 0.111158, 0.182983, 0.035209,
    0.053836, 0.081015, 0.104921, 0.033162, 0.223172, -0.034336, 0.067214, 0.031124, 0.034707,
    0.03345, 0.128515, -0.039431, 0.036127, 0.034556, 0.073633, 0.065418, 0.062715, 0.063949,
    0.063731, -0.033019, -0.031069, 0.069041, 0.058926, 0.031221, 0.033022, -0.034512, 0.038037,
    0.034729, 0.048106, 0.047868, -0.032696, 0.048103, 0.031039, 0.031555, -0.031136, -0.031596,
    0.046458, 0.038595, -0.032037, 0.033298, 0.033918};
constexpr int pd48_small_r[47] = {1609, 1693, 2069, 2137, 2321, 2353, 2912, 3186, 3254, 3305, 3323,
    3410, 3446, 4096, 4793, 4852, 4986, 5034, 5108, 5243, 5358, 5383, 5703, 5796, 5832, 5952, 5992,
    6029, 6278, 6505, 6615, 6741, 6844, 6892, 7044, 7074, 7411, 7450, 7769, 7802, 7939, 7989, 8101,
    8144, 8332, 8454, 8598};
constexpr double pg48_small_r[47] = {0.239487, -0.107844, 0.1086, 0.130894, 0.07142, -0.061406,
    0.068794, 0.134117, -0.043121, 0.074438, 0.073197, -0.076902, 0.066433, 0.094504, -0.037889,
    0.038878, 0.036004, -0.041323, 0.036744, 0.039466, 0.038281, -0.042932, 0.072463, 0.068033,
    0.033133, 0.034853, -0.030937, 0.070183, 0.072909, 0.071758, 0.032578, -0.092388, 0.075529,
    -0.041257, 0.040487, -0.035491, 0.036712, -0.037009, -0.039733, 0.031708, 0.038445, 0.05037,
    0.033439, 0.0303, -0.038218, 0.03048, 0.033941};

// Zeroes values within 1e-9 of zero, so that decaying feedback paths do not linger in the slow
// denormal range. NaN fails both comparisons and passes through unchanged.
float flushTiny(float x)
{
    return (x > -1e-9f && x < 1e-9f) ? 0.0f : x;
}

// Process-wide 31-bit generator for the Room's random tap gains, so every instance draws its own
// values. Seeded with kReverbRandomSeed, or with PLUGIN_TEST_SEED when set.
std::atomic<uint32_t>& randomState()
{
    static std::atomic<uint32_t> state{[] {
        const char* s = std::getenv("PLUGIN_TEST_SEED");
        return s ? static_cast<uint32_t>(std::strtoul(s, nullptr, 10)) : sarn::kReverbRandomSeed;
    }()};
    return state;
}

// Advances the shared state with a compare-and-swap loop, so concurrent callers each take their
// own step of the sequence; a failed exchange reloads x and retries. The result lies in 0..1 with
// both ends included, as the largest state equals the divisor.
double uniformRandom()
{
    std::atomic<uint32_t>& st = randomState();
    uint32_t x = st.load(std::memory_order_relaxed), next;
    do {
        next = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    } while (!st.compare_exchange_weak(x, next, std::memory_order_relaxed));
    return next / 2147483647.0;
}

} // namespace

// For example, 517 gives 521. Anything above 27449, the 3,000th prime, gives 27449, so lengths
// stop growing there.
int FxReverb::findSuitablePrime(int n)
{
    const auto& p = primes();
    const auto it = std::lower_bound(p.begin(), p.end(), n);
    return it == p.end() ? p.back() : *it;
}

// The sampling frequency is set before InitDelays, which derives every line length from it. The
// low cut starts at 10 Hz, the lower bound that parameter 5 uses.
FxReverb::FxReverb()
    : m_pCombMem(kCombMemSize), m_fOffsetBuf(256, 0.0f), m_pTapBuf(kTapBufSize)
{
    m_dSamplingFrequency = 44100.0;
    m_fPhaseIncPerHz = 4294967296.0f / 44100.0f;
    for (auto& ap : m_pAllpass)
        ap.assign(kApSize, 0.0f);
    BuildSinTab();
    calcHp1(10.0f, &m_fLocutA1, &m_fLocutB0);
    InitDelays();
}

void FxReverb::SetSamplingFrequency(double fs)
{
    m_fRateScale = static_cast<float>(fs / 44100.0);
    Module::SetSamplingFrequency(static_cast<float>(fs));
    // The right-channel offset is 99 samples at 44.1 kHz and scales with the rate. The ring needs
    // at least one entry more than the offset: at 192 kHz that is 431 and 432, while lower rates
    // keep the minimum of 256.
    const int o = static_cast<int>(m_fRateScale * 99.0f);
    m_fOffsetBuf.assign(std::max(256, o + 1), 0.0f);
    m_nOffsetPos = 0;
    InitDelays();
}

void FxReverb::Reset()
{
    // The count lies far above any decay time in samples at usual rates, so the gate in
    // ProcessInsert stays shut until a loud sample sets it to zero. The negative read delay and
    // wet level make the next rendered block start at its targets with no crossfade or ramp.
    m_nSilentCount = 10000000;
    m_nPrevRead = -1;
    m_fWetNow = -1.0f;
    std::fill(m_fOffsetBuf.begin(), m_fOffsetBuf.end(), 0.0f);
    m_pTapBuf.clear();
    std::fill(std::begin(m_nCombIdx), std::end(m_nCombIdx), 0);
    std::fill(std::begin(m_fCombState), std::end(m_fCombState), 0.0f);
    m_pCombMem.clear();
    for (int i = 0; i < 2; ++i) {
        std::fill(m_pAllpass[i].begin(), m_pAllpass[i].end(), 0.0f);
        m_nApPos[i] = 0;
    }
    m_fLpIn = m_fLpOut = m_fLcIn = m_fLcOut = 0.0f;
}

void FxReverb::CommitBuffers()
{
    m_pCombMem.commit();
    m_pTapBuf.commit();
}

// Lays the comb lines and the network lines over the same memory, both from its start, and clears
// the indices and states they share. Nothing is allocated here; the line pointers refer into
// m_pCombMem.
void FxReverb::InitDelays()
{
    const double fs = m_dSamplingFrequency;
    m_pTapBuf.clear();
    int total = 0;
    for (int i = 0; i < 64; ++i) {
        // Lengths rise evenly from just over 500 samples. At 44.1 kHz comb 0 asks for 517 and gets
        // 521, and comb 63 asks for 1602 and gets 1607. Prime lengths keep the echoes of different
        // combs from coinciding often.
        m_nCombLen[i] = findSuitablePrime(static_cast<int>((i + 1) * 0.025 * (1.0 / 64) * fs + 500));
        // A comb that would not fit starts where the previous one did (not reached up to 192 kHz).
        if (total + m_nCombLen[i] > kCombMemSize)
            total = std::max(0, kCombMemSize - m_nCombLen[i]);
        m_pCombLine[i] = m_pCombMem.data() + total;
        total += m_nCombLen[i];
        m_nCombIdx[i] = 0;
        m_fCombState[i] = 0.0f;
        // Starting feedback for a decay of about five seconds, in force until InitFilters computes
        // it from the decay and damping settings.
        m_fCombFb[i] = static_cast<float>(0.9 * std::pow(0.001, m_nCombLen[i] / (5.028 * fs)));
    }
    const double apFactor[4] = {0.0058, 0.0066, 0.0057, 0.0065};
    // The cap leaves four entries of the ring free. The sweep can add two samples and the
    // interpolation one more, so the furthest read is 4092 + 2 + 1 = 4095 behind the write, still
    // inside 4096.
    for (int i = 0; i < 4; ++i)
        m_nApLen[i] = std::min(findSuitablePrime(static_cast<int>(apFactor[i] * fs)), kApSize - 4);

    const auto& p = primes();
    const long long scale = static_cast<long long>(fs * 8192) / 44100;
    double prevX = -1.0;
    int placed = 0;
    for (int k = 0; k < 16; ++k) {
        double x = 2.0 * (k * 9.5 * 1.4950050115585327 + 67);
        // Keeps two successive lines from choosing the same table index, which would give them
        // equal lengths and stack their resonances.
        if (std::floor(x + 0.5) == std::trunc(prevX))
            x = std::floor(x + 0.5) + 1;
        prevX = x;
        const long long pk = p[std::min(static_cast<int>(x), 2999)] * scale;
        m_nFdnLen[k] = findSuitablePrime(static_cast<int>(pk / 8192));
        m_pFdnLine[k] = m_pCombMem.data() + placed;
        if (placed + 1000 + 2 * m_nFdnLen[k] <= kCombMemSize - 1)
            placed += m_nFdnLen[k];
    }
}

// Sets each loop gain so that the tail falls by 60 dB in T seconds. With 521 samples, 44.1 kHz and
// T = 2 the power term is about 0.960. The factor m_fDamp cancels the low-frequency gain 1 /
// m_fDamp of the one-pole filter in the comb loop, so low notes keep the time T and high ones die
// sooner.
void FxReverb::InitFilters(float T)
{
    const double fs = m_dSamplingFrequency;
    for (int i = 0; i < 64; ++i)
        m_fCombFb[i] = static_cast<float>(m_fDamp * std::pow(0.001, m_nCombLen[i] / (fs * T)));
    m_fCombFb[31] *= 0.8f;
    m_fCombFb[63] *= 0.8f;
}

// Rebuilds the early taps from type, predelay and comb lengths, so it has to run after a change of
// type or predelay. Zeroing the counts first leaves the two diffuse types without early taps and
// with no extra tail delay.
void FxReverb::BuildPredelayTable()
{
    m_nTapCountL = m_nTapCountR = 0;
    m_nScatterCount = 0;
    m_nTailOffset = 0;
    const double fs = m_dSamplingFrequency;
    const int P = m_nPredelay;
    if (m_nType == kHall || m_nType == kCathedral) {
        const bool hall = m_nType == kHall;
        m_nTailOffset = static_cast<int>(fs * (hall ? 0.06 : 0.09));
        for (int i = 0; i < 16; ++i) {
            const float sign = (i & 1) ? -1.0f : 1.0f;
            // These 16 taps arrive together with the first echo of combs 0 to 15, and the
            // alternating sign matches the polarity with which ProcessInsert writes the input into
            // even and odd combs.
            m_nTapPosL[i] = m_nTapPosR[i] = m_nTailOffset + m_nCombLen[i] + P;
            m_fTapGainL[i] = sign * kComb.gainL[i] / 64.0f;
            m_fTapGainR[i] = sign * kComb.gainR[i] / 64.0f;
        }
        // Converts the 48 kHz table to the current rate; the Hall also squeezes it to 60 percent.
        // At 48 kHz the entry 1394 becomes 836 for the Hall and stays 1394 for the Cathedral.
        const double s = hall ? fs / 48000.0 * 0.6 : fs / 48000.0;
        const float g = hall ? 0.5f : 1.0f;
        for (int j = 0; j < 23; ++j) {
            m_nTapPosL[16 + j] = static_cast<int>(nDlyTimePreL[j] * s) + P;
            m_fTapGainL[16 + j] = fDlyGainsPreL[j] * g;
        }
        for (int j = 0; j < 19; ++j) {
            m_nTapPosR[16 + j] = static_cast<int>(nDlyTimePreR[j] * s) + P;
            m_fTapGainR[16 + j] = fDlyGainsPreR[j] * g;
        }
        m_nTapCountL = 39;
        m_nTapCountR = 35;
    } else if (m_nType == kRoom) {
        calculatePdsRoom();
    }
}

// Combines the fixed reflections with 128 random taps. New random gains are drawn at each call, so
// a predelay change in the Room also alters its scatter pattern.
void FxReverb::calculatePdsRoom()
{
    const double fs = m_dSamplingFrequency;
    const int P = m_nPredelay;
    for (int i = 0; i < 47; ++i) {
        m_nTapPosL[i] = static_cast<int>(P + (pd48_small_l[i] - 1599) * fs / 48000.0);
        m_fTapGainL[i] = static_cast<float>(0.5 * pg48_small_l[i]);
        m_nTapPosR[i] = static_cast<int>(P + (pd48_small_r[i] - 1599) * fs / 48000.0);
        m_fTapGainR[i] = static_cast<float>(0.5 * pg48_small_r[i]);
    }
    m_nTapCountL = m_nTapCountR = 47;
    m_nScatterCount = 128;
    for (int i = 0; i < 128; ++i) {
        // The exponent below one makes the taps denser towards 100 ms: at 48 kHz the first falls
        // at 540 samples and the last at 4800, plus predelay. The weight w lets the random gains
        // grow along the way, up to about 0.031.
        m_nScatterPos[i] = static_cast<int>(std::pow((i + 1) / 128.0, 0.45) * fs * 0.1) + P;
        const double w = i == 0 ? 1.0 / 128 : i / 128.0;
        m_fScatterGain[i] = static_cast<float>((uniformRandom() - 0.5) * w * 0.0625);
    }
    // Places the tail so that a comb as long as comb 0 would first sound 54 samples before the
    // last scatter tap. P is removed because ProcessInsert adds the predelay again. At 48 kHz this
    // gives 4800 - 54 - 521 = 4225.
    m_nTailOffset = m_nScatterPos[127] - 54 - m_nCombLen[0] - P;
}

void FxReverb::ProcessParam(int index, float v)
{
    // Negative values and NaN become 0, since the comparison fails for both.
    const float c = v >= 0.0f ? std::fmin(v, 1.0f) : 0.0f; // defined conversion for any value
    switch (index) {
    case 0: {
        const int t = static_cast<int>(128 * c);
        // Each quarter of the range selects one type, so 0.75 gives 96 / 32 = 3, the Hall. Only a
        // full 1.0 reaches 128 / 32 = 4, the Cathedral.
        const int type = std::min(t / 32, 4);
        if (type == m_nType)
            return;
        m_nType = type;
        // The network takes over the memory, indices and states of the combs. Without the reset it
        // would circulate old comb contents as its own signal.
        if (type == kDiffuse2)
            Reset();
        BuildPredelayTable();
        std::fill(m_fOffsetBuf.begin(), m_fOffsetBuf.end(), 0.0f);
        break;
    }
    case 1:
        m_fDecay = calcExpScale(v, 0.5f, 10.0f);
        InitFilters(m_fDecay);
        break;
    case 2:
        m_fDamp = 0.5f * v + 0.5f;
        m_fFdnDamp = calcExpScale(v, 0.15f, 1.0f);
        InitFilters(m_fDecay);
        break;
    case 4:
        // Predelay moves in whole milliseconds: 0.25 gives 25 ms, or 1102 samples at 44.1 kHz. The
        // early tap positions contain it, hence the rebuild.
        m_nPredelay = static_cast<int>(static_cast<int>(100 * c) * m_dSamplingFrequency * 0.001);
        BuildPredelayTable();
        break;
    case 5:
        calcHp1(calcExpScale(v, 10.0f, 1000.0f), &m_fLocutA1, &m_fLocutB0);
        break;
    case 8:
        m_fWet = v * v;
        break;
    default:
        break;
    }
}

// The unsigned subtraction wraps and the mask folds it into the ring, so a write position of 0
// with pos 1 reads the last entry. Before the current sample is written pos counts from that
// sample; after the write and increment, pos 1 is the newest one.
float FxReverb::tapBehind(int32_t pos, uint32_t mask) const
{
    return m_pTapBuf[(m_nTapWrite - static_cast<uint32_t>(pos)) & mask];
}

// Schroeder all-pass whose delay is length + i + f samples, interpolated linearly between two
// neighbouring entries. It reads before it writes, and length must exceed the negative sweep so
// that the read stays behind the write position.
float FxReverb::allpass(int which, int length, float g, int i, float f, float in)
{
    std::vector<float>& b = m_pAllpass[which];
    int32_t& p = m_nApPos[which];
    int r = p - length - i;
    if (r < 0)
        r += kApSize;
    int r1 = r - 1;
    if (r1 < 0)
        r1 = r + kApSize - 1;
    const float y = flushTiny(-(b[r] * (1.0f - f) + b[r1] * f));
    b[p] = g * y + in;
    const float out = y - g * b[p];
    if (++p > kApSize - 1)
        p = 0;
    return out;
}

void FxReverb::ProcessInsert(unsigned int n, float** buf)
{
    if (n == 0)
        return;
    float* L = buf[0];
    float* Rt = buf[1];
    const double fs = m_dSamplingFrequency;

    // 1. Silence gate, scanning from the end.
    bool loud = false;
    // Stops at the first audible sample from the end, so a loud block costs little to test.
    // Near-zero samples passed on the way are set to exact zero.
    for (unsigned int k = n; k-- > 0 && !loud;) {
        for (float* s : {&L[k], &Rt[k]}) {
            if (*s > -1e-9f && *s < 1e-9f) {
                *s = 0.0f;
            } else {
                loud = true;
                break;
            }
        }
    }
    if (loud) {
        m_nSilentCount = 0;
    } else {
        // The limit is the decay time in samples, tested before this block is counted. With a 2 s
        // decay at 44.1 kHz and blocks of 512, 173 silent blocks still render the tail and the
        // next one returns early. The count then stands still and cannot overflow.
        if (m_nSilentCount > static_cast<int32_t>(m_fDecay * fs)) {
            m_fWetNow = -1.0f;
            return;
        }
        m_nSilentCount += static_cast<int32_t>(n);
    }
    m_pCombMem.markWritten();
    m_pTapBuf.markWritten();

    // 2. Input low-pass by type.
    static constexpr float kInputHz[5] = {15000.0f, 7000.0f, 5000.0f, 10000.0f, 8000.0f};
    const int type = m_nType;
    float lpA1, lpB0;
    // The type is -1 until parameter 0 is first applied; the filter then uses entry 0, and the
    // tail below takes the 64-comb branch without early taps.
    calcLp1(kInputHz[type >= 0 && type <= 4 ? type : 0], &lpA1, &lpB0);

    // 3. Line coefficients of the network.
    float fdnC[16] = {};
    if (type == kDiffuse2) {
        float G = 0.0f;
        for (int k = 0; k < 16; ++k) {
            // 10 to the power e is the line's gain for a 60 dB fall over the decay time, and c
            // adds more damping on longer lines. The factor 1 - c offsets the filter's
            // low-frequency gain, and 0.25 offsets the fourfold level gain of the 16-point
            // Hadamard mix. With m_fFdnDamp at 1, c is 0 and the filter drops out.
            const double e = -3.0 * m_nFdnLen[k] / (fs * m_fDecay);
            double c = e * 0.5756462812423706 * (1.0 - 1.0 / (m_fFdnDamp * m_fFdnDamp));
            c = std::min(c, 0.92);
            m_fFdnGain[k] = static_cast<float>((1.0 - c) * std::pow(10.0, e) * 0.25);
            m_fFdnCoef[k] = static_cast<float>(-c);
            fdnC[k] = static_cast<float>(c);
            G += m_fFdnGain[k];
        }
        m_fFdnOutGain = std::min(2.0f, 16.0f / G) / 16.0f;
    }

    // 4. Tail read delay with a crossfade when it moved.
    const int32_t R = std::min(m_nPredelay + 1 + m_nTailOffset, 65533);
    if (m_nPrevRead < 0)
        m_nPrevRead = R;
    // The weight x runs from 0 towards 1 over the block, moving from the old read delay to the new
    // one without a jump. With an unchanged delay both reads are equal. The Room branch reads the
    // new delay directly.
    const bool fade = m_nPrevRead != R;
    float x = 0.0f;
    const float xStep = fade ? 1.0f / n : 0.0f;

    // 5. Block constants.
    const float q = 1.0f - m_fDamp;
    const int o = static_cast<int>(m_fRateScale * 99.0f);
    const int offsetSize = static_cast<int>(m_fOffsetBuf.size());
    float step = 0.0f;
    if (m_fWetNow >= 0.0f)
        step = (m_fWet - m_fWetNow) / n;
    else
        m_fWetNow = m_fWet;
    // Phase step for 0.5 Hz on a 32-bit accumulator, about 48695 at 44.1 kHz. Overflow is the wrap
    // to the next cycle, and the top 11 bits index the sine table.
    const uint32_t modInc = static_cast<uint32_t>(static_cast<int64_t>((4294967296.0 / fs) * 0.5));
    const int apA = type == kRoom ? m_nApLen[1] : m_nApLen[0];
    const int apB = type == kRoom ? m_nApLen[3] : m_nApLen[2];

    for (unsigned int k = 0; k < n; ++k) {
        const float inL = L[k], inR = Rt[k];
        // 6. Input stage.
        const float s = type == kDiffuse2 ? inL + inR : 0.5f * (inL + inR);
        const float y = flushTiny(lpB0 * (s + m_fLpIn) - lpA1 * m_fLpOut);
        m_fLpIn = s;
        m_fLpOut = y;
        const float h = flushTiny(m_fLocutB0 * (y - m_fLcIn) - m_fLocutA1 * m_fLcOut);
        m_fLcIn = y;
        m_fLcOut = h;

        // 7. Tail.
        float aL = 0.0f, aR = 0.0f, tL = 0.0f, tR = 0.0f;
        if (type == kDiffuse2) {
            m_pTapBuf[m_nTapWrite & kFdnTapMask] = h;
            m_nTapWrite = (m_nTapWrite + 1) & kTapMask;
            const float d = x * tapBehind(R, kFdnTapMask) + (1.0f - x) * tapBehind(m_nPrevRead, kFdnTapMask);
            float v[16];
            for (int l = 0; l < 16; ++l) {
                // The slot at the index holds the oldest sample of the line. It is read and damped
                // here and overwritten after the mix, which makes the delay exactly the line
                // length. All 16 lines must be read before any is written, as the mix feeds each
                // line from all of them.
                m_fCombState[l] = m_fFdnGain[l] * m_pFdnLine[l][m_nCombIdx[l]] + fdnC[l] * m_fCombState[l];
                v[l] = m_fCombState[l];
            }
            // In-place fast Hadamard transform: four passes of sums and differences at distances
            // 1, 2, 4 and 8.
            for (int half = 1; half < 16; half <<= 1)
                for (int i = 0; i < 16; i += 2 * half)
                    for (int j = i; j < i + half; ++j) {
                        const float a = v[j], b = v[j + half];
                        v[j] = a + b;
                        v[j + half] = a - b;
                    }
            for (int l = 0; l < 16; ++l) {
                m_pFdnLine[l][m_nCombIdx[l]] = d + v[l];
                if (++m_nCombIdx[l] >= m_nFdnLen[l])
                    m_nCombIdx[l] = 0;
                aL += v[l] * fCombGainzL[l];
                aR += v[l] * fCombGainzR[l];
            }
            aL *= m_fFdnOutGain;
            aR *= m_fFdnOutGain;
        } else {
            // The early taps are read before the new sample is stored, so a position equals the
            // delay in samples.
            for (int i = 0; i < m_nTapCountL; ++i)
                tL += tapBehind(m_nTapPosL[i], kTapMask) * m_fTapGainL[i];
            for (int i = 0; i < m_nTapCountR; ++i)
                tR += tapBehind(m_nTapPosR[i], kTapMask) * m_fTapGainR[i];
            for (int i = 0; i < m_nScatterCount; ++i) {
                const float t = tapBehind(m_nScatterPos[i], kTapMask) * m_fScatterGain[i];
                // Opposite signs in the two channels spread the random taps across the stereo
                // image and make them cancel in a mono sum.
                tL += t;
                tR -= t;
            }
            m_pTapBuf[m_nTapWrite] = h + 1e-15f;
            m_nTapWrite = (m_nTapWrite + 1) & kTapMask;
            if (type == kRoom) {
                const float d = tapBehind(R, kTapMask);
                // Uses the 32 odd-numbered combs only, with m = 31 down to 0 indexing their output
                // gains. The polarity alternates with m, so half of the combs have positive
                // feedback and half negative.
                for (int c = 63; c >= 1; c -= 2) {
                    const int m = c / 2;
                    float& st = m_fCombState[c];
                    st = m_fCombFb[c] * m_pCombLine[c][m_nCombIdx[c]] + q * st;
                    m_pCombLine[c][m_nCombIdx[c]] = (m % 2 == 0) ? st - d : d - st;
                    if (++m_nCombIdx[c] >= m_nCombLen[c])
                        m_nCombIdx[c] = 0;
                    aR += kComb.chamR[m] * st;
                    aL += kComb.chamL[m] * st;
                }
            } else {
                const float d = x * tapBehind(R, kTapMask) + (1.0f - x) * tapBehind(m_nPrevRead, kTapMask);
                for (int c = 0; c < 64; ++c) {
                    float& st = m_fCombState[c];
                    st = m_fCombFb[c] * m_pCombLine[c][m_nCombIdx[c]] + q * st;
                    // Odd combs feed back positively with inverted input, even ones negatively.
                    // Their resonances therefore fall at different places and the sum is less
                    // coloured.
                    m_pCombLine[c][m_nCombIdx[c]] = (c & 1) ? st - d : d - st;
                    if (++m_nCombIdx[c] >= m_nCombLen[c])
                        m_nCombIdx[c] = 0;
                    aL += kComb.gainL[c] * st;
                    aR += kComb.gainR[c] * st;
                }
            }
        }
        x += xStep;

        // 8. Modulated output all-passes.
        const double mod = 2.0 * g_fSinTab[m_nLfoPhase >> 21];
        m_nLfoPhase += modInc;
        // Rounding to 1/1024 first makes a value just below a whole number count as that number:
        // 0.9998 gives mi = 1 and a fraction of about -0.0002. The sum mi + mf still equals mod.
        const int mi = static_cast<int>(std::floor(std::round(mod * 1024.0) / 1024.0));
        const float mf = static_cast<float>(mod - mi);
        const float outA = allpass(0, apA, 0.69f, mi, mf, aL);
        const float outB = allpass(1, apB, 0.7f, mi, mf, aR);

        // 9. Mix; the right output of the non-Room types is delayed by o samples.
        const float w = m_fWetNow;
        m_fWetNow += step;
        // Ring delay that writes first and then reads o entries back, about 2.2 ms. Only the wet
        // right signal goes through it; the dry input stays in time.
        auto delayedRight = [&](float value) {
            m_fOffsetBuf[m_nOffsetPos] = value;
            int r = m_nOffsetPos - o;
            if (r < 0)
                r += offsetSize;
            if (++m_nOffsetPos >= offsetSize)
                m_nOffsetPos = 0;
            return m_fOffsetBuf[r];
        };
        if (type == kDiffuse2) {
            L[k] = (1.0f - w) * inL + w * outA;
            Rt[k] = w * delayedRight(outB) + (1.0f - w) * inR;
        } else if (type == kRoom) {
            L[k] = (1.0f - w) * inL + w * (tL + 0.0625f * outA);
            Rt[k] = (1.0f - w) * inR + w * (tR + 0.0625f * outB);
        } else {
            L[k] = (1.0f - w) * inL + w * (tL + 0.0625f * outA);
            Rt[k] = w * delayedRight(tR + 0.0625f * outB) + (1.0f - w) * inR;
        }
    }

    // 10. Clean-up.
    m_nPrevRead = R;
    // Once per block, a network line whose state has run beyond 100 in either direction is
    // restarted from zero, which limits a runaway loop.
    if (type == kDiffuse2)
        for (int l = 0; l < 16; ++l)
            if (m_fCombState[l] > 100.0f || m_fCombState[l] < -100.0f)
                m_fCombState[l] = 0.0f;
    for (float& st : m_fCombState)
        st = flushTiny(st);
    // Lands exactly on the target, because the summed steps carry rounding error. A ramp down to
    // zero could otherwise end slightly below it and be taken for the idle mark.
    m_fWetNow = m_fWet;
}
