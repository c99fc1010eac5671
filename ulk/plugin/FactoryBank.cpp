// The factory bank of UlkPoly: "Startup", nineteen voiced presets and 100 "default" records.
// Each voiced preset is written as its changes to the "default" record.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "ulk/plugin/UlkPreset.h"

namespace ulk {

namespace {

// Parameter indices used below.
enum : int {
  // These numbers are positions in UlkPreset::values and must agree with the rows of the parameter
  // table and with the indices the voice reads, such as 13 for resonance and 20 for attack.
  // Indices missing here are ones that no voicing changes.
  kVolume = 1, kTune = 2, kSaw = 3, kSub = 4, kSubVolume = 5, kNoise = 6, kSquare = 7,
  kSquareMode = 8, kSquarePw = 9, kOscLfo = 10, kLowCut = 11, kCutoff = 12, kResonance = 13,
  kFilterBias = 14, kContour = 15, kFilterLfo = 16, kKeyFollow = 17, kEnvGate = 18,
  kEnvVolume = 19, kAttack = 20, kDecay = 21, kSustain = 22, kRelease = 23, kLfoRate = 24,
  kLfoDelay = 25, kLfoTrigger = 26, kLfoWave = 27, kLfoClock = 28, kEnvVelocity = 29,
  kBendRange = 31, kBendCutoff = 32, kTranspose = 33, kChorus1 = 34, kChorus2 = 35,
  kManualPw = 36, kVoices = 42
};

// Transpose values: octave down, at pitch, octave up.
constexpr float kOctaveDown = 0.0f, kOctaveUp = 1.0f;
// Bend range of two semitones (the value times 12).
constexpr float kTwoSemitones = 2.0f / 12.0f;

// Listed by parameter index, starting at 0. The saw and sub-oscillator are on, cutoff and contour
// are at 1, gate mode is on and transpose is 0, an octave down. fillParameterInfo reports these
// numbers as the host's parameter defaults, so an edit here changes those as well.
constexpr float kStartupValues[kNumParams] = {
    0, 0.75044394f, 0.5f, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0.75f, 0, 0.61764705f, 0, 0,
    0.54411769f, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};

// The base that each voicing starts from: saw on, sub-oscillator on but at volume 0, filter open,
// full sustain, no release. Transpose is 0.5, which the voice plays at pitch. Bend range is 0, so
// a voicing that does not set kBendRange ignores the pitch wheel in its pitch.
constexpr float kDefaultValues[kNumParams] = {
    0, 0.5f, 0.5f, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0.5f, 0, 1, 1, 0,
    0, 0, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The initializer_list does not own its pairs. They live as long as kVoicings, which has static
// storage; copying a Voicing copies only the view of them.
struct Voicing {
  const char* name;
  std::initializer_list<std::pair<int, float>> changes;
};

// Position decides the program: entry i becomes record i + 1, so reordering renumbers the presets.
// Values are stored without a clamp and have to respect the parameter table's ranges, for example
// 0 to 4 for kLfoWave. With kManualPw at 1, renderSources makes the pulse width 0.5 + kSquarePw /
// 2: "Organ Lead" at 0 gets an even square, "E Piano" at 0.6 gets 0.8.
const Voicing kVoicings[] = {
    {"Funky Bass",
     {{kVolume, 0.85f}, {kSub, 1}, {kSubVolume, 0.7f}, {kCutoff, 0.42f}, {kResonance, 0.55f},
      {kContour, 0.5f}, {kEnvVelocity, 0.3f}, {kKeyFollow, 0.3f}, {kDecay, 0.35f}, {kSustain, 0.15f},
      {kRelease, 0.1f}, {kTranspose, kOctaveDown}, {kVoices, 5}, {kEnvVolume, 0.9f}}},
    {"Wahuh Bass",
     {{kVolume, 0.85f}, {kSquare, 1}, {kSquarePw, 0.5f}, {kCutoff, 0.38f}, {kResonance, 0.7f},
      {kFilterLfo, 0.7f}, {kLfoRate, 0.22f}, {kLfoTrigger, 0}, {kContour, 0.3f}, {kAttack, 0.1f},
      {kDecay, 0.5f}, {kSustain, 0.6f}, {kRelease, 0.15f}, {kTranspose, kOctaveDown}, {kVoices, 5},
      {kEnvVolume, 0.9f}}},
    {"PW Bass",
     {{kVolume, 0.8f}, {kSaw, 0}, {kSquare, 1}, {kSquarePw, 0.7f}, {kLfoRate, 0.2f}, {kLfoWave, 1},
      {kSub, 1}, {kSubVolume, 0.6f}, {kCutoff, 0.45f}, {kResonance, 0.2f}, {kContour, 0.35f},
      {kDecay, 0.4f}, {kSustain, 0.4f}, {kRelease, 0.1f}, {kTranspose, kOctaveDown}, {kVoices, 5},
      {kEnvVolume, 0.8f}}},
    {"LFO Bass",
     {{kVolume, 0.85f}, {kSub, 1}, {kSubVolume, 0.5f}, {kCutoff, 0.35f}, {kResonance, 0.6f},
      {kFilterLfo, 0.8f}, {kLfoClock, 2}, {kLfoWave, 3}, {kLfoTrigger, 0}, {kSustain, 1},
      {kRelease, 0.1f}, {kTranspose, kOctaveDown}, {kVoices, 5}, {kEnvVolume, 0.9f}}},
    {"Arp Lead",
     {{kVolume, 0.8f}, {kSquare, 1}, {kManualPw, 1}, {kSquarePw, 0.3f}, {kCutoff, 0.65f},
      {kResonance, 0.3f}, {kContour, 0.4f}, {kDecay, 0.3f}, {kSustain, 0.4f}, {kRelease, 0.2f},
      {kTranspose, kOctaveUp}, {kChorus1, 1}, {kEnvVolume, 0.8f}}},
    {"Organ Lead",
     {{kVolume, 0.55f}, {kSaw, 0}, {kSquare, 1}, {kManualPw, 1}, {kSquarePw, 0}, {kSub, 1},
      {kSubVolume, 0.8f}, {kEnvGate, 1}, {kCutoff, 0.75f}, {kOscLfo, 0.25f}, {kLfoRate, 0.35f},
      {kLfoDelay, 0.3f}, {kChorus2, 1}, {kEnvVolume, 0.55f}}},
    {"Funky Lead",
     {{kVolume, 0.85f}, {kSquare, 1}, {kSquarePw, 0.4f}, {kLfoRate, 0.3f}, {kCutoff, 0.55f},
      {kResonance, 0.5f}, {kContour, 0.5f}, {kEnvVelocity, 0.4f}, {kDecay, 0.3f}, {kSustain, 0.4f},
      {kRelease, 0.2f}, {kTranspose, kOctaveUp}, {kBendRange, kTwoSemitones}, {kVoices, 5},
      {kEnvVolume, 0.85f}}},
    {"Self Osc Lead",
     {{kVolume, 0.8f}, {kCutoff, 0.5f}, {kResonance, 1.0f}, {kKeyFollow, 1.0f}, {kContour, 0.2f},
      {kOscLfo, 0.2f}, {kLfoRate, 0.3f}, {kLfoDelay, 0.4f}, {kSustain, 0.8f}, {kRelease, 0.25f},
      {kBendRange, kTwoSemitones}, {kVoices, 5}, {kEnvVolume, 0.8f}}},
    {"E Piano",
     {{kVolume, 0.6f}, {kSaw, 0}, {kSquare, 1}, {kManualPw, 1}, {kSquarePw, 0.6f}, {kCutoff, 0.5f},
      {kContour, 0.35f}, {kEnvVelocity, 0.5f}, {kKeyFollow, 0.5f}, {kDecay, 0.55f}, {kSustain, 0},
      {kRelease, 0.35f}, {kChorus1, 1}, {kEnvVolume, 0.6f}}},
    {"Filter Sweep",
     {{kVolume, 0.85f}, {kSquare, 1}, {kSquarePw, 0.6f}, {kLfoRate, 0.1f}, {kCutoff, 0.28f},
      {kResonance, 0.75f}, {kContour, 0.7f}, {kFilterLfo, 0.3f}, {kAttack, 0.55f}, {kDecay, 0.6f},
      {kSustain, 0.6f}, {kRelease, 0.5f}, {kChorus1, 1}, {kChorus2, 1}, {kEnvVolume, 0.85f}}},
    {"Laser Gun FX",
     {{kVolume, 0.9f}, {kSaw, 0}, {kSquare, 1}, {kManualPw, 1}, {kCutoff, 0.75f}, {kResonance, 0.8f},
      {kOscLfo, 1.0f}, {kLfoWave, 2}, {kLfoRate, 0.6f}, {kLfoTrigger, 0}, {kDecay, 0.45f},
      {kSustain, 0.3f}, {kRelease, 0.2f}, {kTranspose, kOctaveUp}, {kEnvVolume, 0.9f}}},
    {"Disco tom FX",
     {{kVolume, 0.85f}, {kSaw, 0}, {kSquare, 1}, {kManualPw, 1}, {kNoise, 0.3f}, {kCutoff, 0.4f},
      {kResonance, 0.85f}, {kContour, 0.6f}, {kKeyFollow, 1.0f}, {kDecay, 0.4f}, {kSustain, 0},
      {kRelease, 0.35f}, {kEnvVolume, 0.85f}}},
    {"C64 :-) FX",
     {{kVolume, 0.55f}, {kSaw, 0}, {kSquare, 1}, {kSquarePw, 0.8f}, {kOscLfo, 0.8355f}, {kLfoWave, 3},
      {kLfoClock, 1}, {kEnvGate, 1}, {kCutoff, 0.8f}, {kTranspose, kOctaveUp}, {kEnvVolume, 0.5f}}},
    {"Warm Pad",
     {{kVolume, 0.85f}, {kSquare, 1}, {kSquarePw, 0.5f}, {kLfoRate, 0.15f}, {kCutoff, 0.5f},
      {kResonance, 0.15f}, {kContour, 0.2f}, {kAttack, 0.5f}, {kDecay, 0.6f}, {kSustain, 0.8f},
      {kRelease, 0.6f}, {kOscLfo, 0.15f}, {kLfoDelay, 0.5f}, {kChorus1, 1}, {kEnvVolume, 0.9f}}},
    {"Power Pad",
     {{kVolume, 0.7f}, {kSub, 1}, {kSubVolume, 0.6f}, {kTune, 0.52f}, {kCutoff, 0.55f},
      {kResonance, 0.35f}, {kContour, 0.35f}, {kAttack, 0.45f}, {kDecay, 0.5f}, {kSustain, 0.7f},
      {kRelease, 0.55f}, {kChorus1, 1}, {kChorus2, 1}, {kEnvVolume, 0.55f}}},
    {"Synth Heaven",
     {{kVolume, 0.85f}, {kSquare, 1}, {kSquarePw, 0.7f}, {kLfoRate, 0.12f}, {kCutoff, 0.58f},
      {kResonance, 0.3f}, {kFilterLfo, 0.35f}, {kAttack, 0.5f}, {kDecay, 0.6f}, {kSustain, 0.9f},
      {kRelease, 0.7f}, {kTranspose, kOctaveUp}, {kChorus2, 1}, {kEnvVolume, 0.9f}}},
    {"Square Pad",
     {{kVolume, 0.7f}, {kSaw, 0}, {kSquare, 1}, {kManualPw, 1}, {kSquarePw, 0}, {kSub, 1},
      {kSubVolume, 0.5f}, {kCutoff, 0.45f}, {kAttack, 0.5f}, {kDecay, 0.5f}, {kSustain, 0.8f},
      {kRelease, 0.6f}, {kChorus1, 1}, {kEnvVolume, 0.55f}}},
    {"PLugged",
     {{kVolume, 0.8f}, {kSaw, 0}, {kSquare, 1}, {kManualPw, 1}, {kSquarePw, 0.8f}, {kCutoff, 0.35f},
      {kResonance, 0.35f}, {kContour, 0.5f}, {kEnvVelocity, 0.5f}, {kDecay, 0.45f}, {kSustain, 0},
      {kRelease, 0.3f}, {kEnvVolume, 0.7f}}},
    {"Reso Kick",
     {{kVolume, 0.9f}, {kSaw, 0}, {kSub, 1}, {kSubVolume, 0.5f}, {kNoise, 0.1f}, {kCutoff, 0.05f},
      {kResonance, 0.95f}, {kContour, 0.8f}, {kDecay, 0.25f}, {kSustain, 0}, {kRelease, 0.25f},
      {kTranspose, kOctaveDown}, {kVoices, 5}, {kEnvVolume, 0.9f}}},
};
// makeBank loops over a literal 19 and starts the "default" records at a literal 20, so a change
// in the number of voicings has to be made there too.
static_assert(sizeof(kVoicings) / sizeof(kVoicings[0]) == 19, "records 1 to 19");

// The memset clears the map entries not set below as well as the end of the name. strncpy adds no
// terminator to a name that fills its limit, so stopping one byte short leaves a zero at the end;
// longer names are cut.
void fillRecord(UlkPreset& record, const char* name, const float* values) {
  std::memset(&record, 0, sizeof(record));
  std::strncpy(record.name, name, kPresetNameSize - 1);
  for (int i = 0; i < kNumParams; ++i) record.values[i] = values[i];
  // Every record carries the same controller map; the instrument does not read it.
  record.midiMap[40] = record.midiMap[74] = 12;
  // The map is indexed by controller number and holds parameter indices: controllers 40 and 74
  // point to 12, kCutoff, and 42 and 71 to 13, kResonance.
  record.midiMap[42] = record.midiMap[71] = 13;
  // Into the stored (little-endian) form; construction swaps it back to the host's order.
  record.hostSwapProgramBytes();
}

// Fills the bank in three stretches: record 0, the voicings in 1 to 19, and "default" from 20 to
// the end. Together they must cover the array, because the records have no contents until
// fillRecord writes them.
std::array<UlkPreset, kNumFactoryPresets> makeBank() {
  std::array<UlkPreset, kNumFactoryPresets> bank;
  fillRecord(bank[0], "Startup", kStartupValues);
  for (int i = 0; i < 19; ++i) {
    float values[kNumParams];
    // A fresh copy for each voicing keeps one preset's changes out of the next. For "Funky Bass"
    // the cutoff goes from 1 to 0.42 while the saw, not listed, stays on. If a list named an index
    // twice, the later value would win.
    for (int p = 0; p < kNumParams; ++p) values[p] = kDefaultValues[p];
    for (const auto& change : kVoicings[i].changes) values[change.first] = change.second;
    fillRecord(bank[i + 1], kVoicings[i].name, values);
  }
  for (int i = 20; i < kNumFactoryPresets; ++i) fillRecord(bank[i], "default", kDefaultValues);
  // Undoes the swap at the end of fillRecord, so each record must pass through here exactly once;
  // a further swap would scramble the values on a big-endian host.
  for (auto& record : bank) record.hostSwapProgramBytes();
  return bank;
}

}  // namespace

// Swapping is its own inverse, so the same call converts in both directions. On a little-endian
// host, or where the compiler does not define the byte-order macros, the body is empty. The name
// is left out because single bytes have no order.
void UlkPreset::hostSwapProgramBytes() {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  for (float& v : values) {
    uint32_t bits;
    // The bits travel through an integer by memcpy, since reading a float through an integer
    // pointer would break the aliasing rules. For example, 1.0f is 0x3F800000 and becomes
    // 0x0000803F, which is not a usable number until it is swapped back.
    std::memcpy(&bits, &v, sizeof(bits));
    bits = __builtin_bswap32(bits);
    std::memcpy(&v, &bits, sizeof(bits));
  }
  for (int32_t& m : midiMap) m = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(m)));
#endif
}

const std::array<UlkPreset, kNumFactoryPresets>& factoryPresets() {
  // Built on the first call; C++ guarantees that concurrent first callers wait for one
  // initialization. Later calls return the same constant array, so references to its records stay
  // valid until the program's static objects are destroyed.
  static const std::array<UlkPreset, kNumFactoryPresets> bank = makeBank();
  return bank;
}

}  // namespace ulk
