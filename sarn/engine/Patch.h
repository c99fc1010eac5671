#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The synthesizer's patch record, its control table and the vocabularies that name stored values.
//
// A parameter index is the same number in the record, the host's parameter list (0..110), the
// engine's parameter dispatch, the editor's control tags, the controller maps and the bank chunk.
// Rows 0..328 of the control table are patch parameters; rows 329..356 are editor-only controls.

constexpr int kNumHostParams = 111;   // parameters the host sees
constexpr int kNumPatchParams = 329;  // live values of a record
constexpr int kNumRecordParams = 332; // stored values of a record (329..331 unused)
constexpr int kNumCtlRows = 357;      // control table rows
constexpr int kNumPrograms = 384;     // three factory banks of 128
constexpr int kNumPresetSlots = 512;  // factory data slots (the last 128 are empty)
constexpr int kNumArpPresets = 21;

// Indices the engine and the editor address by number.
namespace sarnparam {
constexpr int kOsc1Wave = 4, kOsc2Wave = 9, kOscSync = 32, kVolume = 74, kVoices = 77;
constexpr int kArpSwing = 73;
constexpr int kPhaserType = 79, kDelayType = 85, kDelayFeedback = 87, kReverbType = 91, kReverbLocut = 96;
constexpr int kDistType = 97, kDistColour = 98, kDistDrive = 99, kEq1Type = 101, kEq2Type = 106;
constexpr int kFmMode = 111, kModWheel = 113, kArpSync = 114, kArpOn = 115;
constexpr int kPhaserOn = 116, kDelayOn = 117, kReverbOn = 118, kDistOn = 119, kEq1On = 120,
              kEq2On = 121;
constexpr int kArpMode = 125, kFilterType = 126, kMonoMode = 127;
constexpr int kModSrc = 128, kModAmt = 160, kModDst = 192, kModVoc = 224;
constexpr int kArpStep = 256, kArpFinger = 288, kArpSteps = 320, kPoly = 321, kCategory = 322;
constexpr int kFxOrder = 323; // 323..328
constexpr int kPitchWheel = 346;
} // namespace sarnparam

#pragma pack(push, 1)
// One patch: 1,840 bytes, little-endian floats as stored in memory, chunks and files.
struct preset {
    char name[32];
    char comment[480];
    float param[kNumRecordParams];
};

// One control: its editor rectangle (filled by the editor), pane flag, control kind, the steps a
// value is multiplied by before truncating to a choice, and the parameter's name.
struct CtlInf {
    int32_t rect[4];
    int32_t reserved4;
    int32_t pane;
    int32_t kind;
    int32_t reserved7;
    int32_t steps;
    int32_t flag;
    char name[32];
};

// A vocabulary row: the stored id and its text.
struct VocabRow {
    int32_t id;
    char text[32];
};

// A 16-byte text row.
struct TextRow {
    char text[16];
};
#pragma pack(pop)

static_assert(sizeof(preset) == 1840, "patch record layout");
static_assert(offsetof(preset, param) % alignof(float) == 0 && sizeof(preset) % alignof(float) == 0,
              "a record's values stay aligned in a bank");

// A record's value read and written whole while another thread may write or read it. For records
// in a bank (allocated storage, aligned for a float), whose values the asserts above keep aligned.
inline float loadRecordParam(const preset& record, int i)
{
    float v;
    __atomic_load(static_cast<const float*>(__builtin_assume_aligned(&record.param[i], alignof(float))), &v,
                  __ATOMIC_RELAXED);
    return v;
}
inline void storeRecordParam(preset& record, int i, float v)
{
    __atomic_store(static_cast<float*>(__builtin_assume_aligned(&record.param[i], alignof(float))), &v,
                   __ATOMIC_RELAXED);
}
static_assert(sizeof(CtlInf) == 72, "control row layout");
static_assert(sizeof(VocabRow) == 36, "vocabulary row layout");

extern const std::array<CtlInf, kNumCtlRows> g_CtlInf;
// The default value of every parameter ("Init Patch").
extern const preset initpatch;

extern const VocabRow allsource[26];
extern const VocabRow alldest[95];
extern const VocabRow voicecombos[27];
extern const int32_t voiceMASK[27]; // indexed by voice-group id
extern const VocabRow allfilters[21];
extern const VocabRow arpmodes[7];
extern const VocabRow categories1[13];
extern const VocabRow categories2[13];

extern const TextRow arplengths[24];
extern const TextRow ddlengths[27];
extern const TextRow fxTypes[16];
extern const TextRow fxTypesRvb[5];
extern const TextRow fxPhaserTypes[7];
