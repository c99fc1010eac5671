/*
 * Runs the arithmetic of Filter3::process on two groups of four SSE lanes, one filter to a lane.
 * load copies a filter's state into a lane. For each frame, prepare works out the drift values,
 * stage gains and feedback terms from cutoff and resonance, and run takes the input through both
 * ladder passes and leaves the results in output_. store hands the state back and empties the
 * lane. Until then the filter's own copy of the state is out of date.
 */
#include "ulk/engine/Filter3Bank.h"

#include <xmmintrin.h>

#include <initializer_list>

namespace ulk {

using namespace ladder;

namespace {

// How a group of four lanes runs this frame.
constexpr int kIdle = 0;  // nothing loaded
constexpr int kPair = 1;  // only its first two lanes loaded: both passes in one vector
constexpr int kQuad = 2;  // each pass in its own vector

inline __m128 splat(float v) { return _mm_set1_ps(v); }
// -0.0f has only the sign bit set, so the andnot clears the sign and keeps the rest.
inline __m128 absolute(__m128 v) { return _mm_andnot_ps(splat(-0.0f), v); }
inline __m128 select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Filter3::saturate, lane by lane.
inline __m128 saturate(__m128 v) {
  const __m128 x = _mm_mul_ps(v, splat(kInverseScale));
  const __m128 a = absolute(x);
  const __m128 p = _mm_add_ps(_mm_mul_ps(_mm_add_ps(a, splat(3.0f)), a), splat(6.0f));
  return _mm_div_ps(_mm_mul_ps(x, p), _mm_add_ps(_mm_mul_ps(p, a), splat(12.0f)));
}

// One ladder stage: `driven` is the previous stage's value as the stage's saturator takes it
// (times 2.35, or the ladder input as it is for the first stage).
inline __m128 stage(__m128 s, __m128 driven, __m128 g) {
  // The stage's own saturator takes the old s, as in the scalar loop; the returned new value
  // drives the next stage.
  const __m128 in = saturate(driven);
  return _mm_add_ps(s, _mm_mul_ps(g, _mm_sub_ps(in, saturate(_mm_mul_ps(splat(kDrive), s)))));
}

// The feedback saturator of Filter3::filterStages.
inline __m128 feedbackOf(__m128 r) {
  __m128 f = _mm_mul_ps(r, splat(kFeedbackGain));
  // "Not greater than" matches the scalar !(f > 0): zero and NaN take the scaled branch too.
  f = select(_mm_cmpngt_ps(f, _mm_setzero_ps()), _mm_mul_ps(f, splat(kNegativeFeedback)), f);
  const __m128 w = _mm_mul_ps(splat(2.0f), f);
  const __m128 a = absolute(_mm_mul_ps(splat(2.0f), w));
  const __m128 p = _mm_add_ps(_mm_mul_ps(_mm_add_ps(splat(3.0f), a), a), splat(6.0f));
  return _mm_div_ps(_mm_div_ps(_mm_mul_ps(w, p), _mm_add_ps(_mm_mul_ps(p, a), splat(12.0f))), splat(kFeedbackGain));
}

// The feedback term of a pass's ladder input, which is (input - term) x 2.35.
inline __m128 feedbackTerm(__m128 resonance, __m128 feedback, __m128 correction) {
  return _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(splat(kFeedbackAmount), resonance), feedback), correction);
}

// All-ones in the lanes whose bit is set in a four-bit mask.
inline __m128 laneMask(uint32_t bits) {
  auto on = [bits](uint32_t bit) { return (bits & bit) != 0 ? -1 : 0; };
  // _mm_set_epi32 takes the highest lane first, so bit 8 lands in lane 3 and bit 1 in lane 0.
  return _mm_castsi128_ps(_mm_set_epi32(on(8), on(4), on(2), on(1)));
}

}  // namespace

// One frame of a group of four lanes, split into steps so that the groups' stage chains can be
// interleaved. Step j runs the first pass's stage j and the second pass's stage j - 1.
template <int Mode>
struct Filter3Bank::Group {
  Filter3Bank& bank;
  const int first;
  __m128 cutoff, g, secondInput, previousA, previousB, firstPassFinal;

  Group(Filter3Bank& b, int lane) : bank(b), first(lane) {}

  float* at(float* lanes) const { return lanes + first; }

  void begin() {
    if (Mode == kIdle) return;
    // Aligned loads and stores need each lane array to start on a 16-byte boundary and first to be
    // a multiple of 4.
    cutoff = _mm_load_ps(at(bank.cutoff_));
    g = _mm_load_ps(at(bank.g_));
    const __m128 input = _mm_load_ps(at(bank.input_));
    const __m128 firstInput = _mm_mul_ps(_mm_sub_ps(input, _mm_load_ps(at(bank.firstDrive_))), splat(kDrive));
    secondInput = _mm_mul_ps(_mm_sub_ps(input, _mm_load_ps(at(bank.secondDrive_))), splat(kDrive));
    if (Mode == kQuad) {
      previousA = firstInput;
    } else {
      // Lanes 0 and 1 carry the first pass of the group's two filters, lanes 2 and 3 their
      // second pass.
      previousA = _mm_movelh_ps(firstInput, secondInput);
      // Lanes 2 and 3 run the second pass of the filters in lanes 0 and 1, so they need the same
      // gains.
      g = _mm_movelh_ps(g, g);
    }
  }

  float* stageAt(int k) const { return bank.stage_[k] + first; }

  void step(int j) {
    if (Mode == kQuad) {
      if (j < 8) {
        const __m128 driven = j == 0 ? previousA : _mm_mul_ps(splat(kDrive), previousA);
        previousA = stage(_mm_load_ps(stageAt(j)), driven, g);
        _mm_store_ps(stageAt(j), previousA);
        if (j == 7) firstPassFinal = previousA;
      }
      if (j >= 1) {
        const __m128 driven = j == 1 ? secondInput : _mm_mul_ps(splat(kDrive), previousB);
        // The stage value loaded here was stored by the first pass one step earlier, so the second
        // pass goes on from the state the first one left.
        previousB = stage(_mm_load_ps(stageAt(j - 1)), driven, g);
        _mm_store_ps(stageAt(j - 1), previousB);
      }
    } else if (Mode == kPair) {
      // previousA: lanes 0-1 the first pass's stage j - 1, lanes 2-3 the second pass's j - 2.
      __m128 s, driven;
      if (j == 0) {
        s = _mm_load_ps(stageAt(0));
        // Only lanes 0 and 1 count in step 0; what lanes 2 and 3 compute is replaced in step 1.
        s = _mm_movelh_ps(s, s);
        driven = previousA;
      } else if (j == 1) {
        // The second pass starts: its first stage takes the ladder input unscaled (a product
        // with 1 leaves it exact).
        s = _mm_movelh_ps(_mm_load_ps(stageAt(1)), previousA);
        driven = _mm_mul_ps(_mm_set_ps(1.0f, 1.0f, kDrive, kDrive), _mm_movelh_ps(previousA, secondInput));
      } else if (j < 8) {
        // The second pass's stage j - 1 starts from the value the first pass has just given it,
        // still in previousA. At j = 3, lanes 0-1 run stage 3 from memory and lanes 2-3 run stage
        // 2 from previousA's low half.
        s = _mm_movelh_ps(_mm_load_ps(stageAt(j)), previousA);
        driven = _mm_mul_ps(splat(kDrive), previousA);
      } else {
        // Only the second pass's stage 7 is left; lanes 0 and 1 are filler and are not stored.
        s = _mm_movelh_ps(previousA, previousA);
        driven = _mm_mul_ps(splat(kDrive), previousA);
      }
      previousA = stage(s, driven, g);
      // Moves the second pass's upper half into lanes 0 and 1 and keeps what memory holds in lanes
      // 2 and 3. First-pass values never reach memory in this mode; the next step takes them from
      // previousA.
      if (j >= 1) _mm_store_ps(stageAt(j - 1), _mm_movehl_ps(_mm_load_ps(stageAt(j - 1)), previousA));
      if (j == 7) firstPassFinal = previousA;
    }
  }

  void end(uint32_t loadedBits) {
    if (Mode == kIdle) return;
    // Step 8 has stored the second pass's stage 7 in both modes, so end must follow the ninth
    // step.
    const __m128 secondPassFinal = _mm_load_ps(stageAt(7));
    // The scalar second pass reads the final stage the first pass left, so that value is both the
    // frame's output and the source of the next frame's feedback.
    __m128 feedback = feedbackOf(firstPassFinal);
    __m128 output = firstPassFinal;
    const __m128 open = _mm_cmpgt_ps(cutoff, splat(kDampingFrom));
    const __m128 d =
        _mm_sub_ps(splat(1.0f), _mm_mul_ps(_mm_sub_ps(cutoff, splat(kDampingCentre)), splat(kDampingSlope)));
    feedback = select(open, _mm_mul_ps(feedback, d), feedback);
    const __m128 damped =
        _mm_add_ps(_mm_mul_ps(output, splat(kUndampedShare)), _mm_mul_ps(_mm_mul_ps(output, d), splat(kDampedShare)));
    output = select(open, damped, output);
    const __m128 loaded = laneMask(loadedBits);
    // Lanes without a filter keep their old state. output_ is written unmasked, so only its loaded
    // lanes hold a filter's result.
    _mm_store_ps(at(bank.feedback_), select(loaded, feedback, _mm_load_ps(at(bank.feedback_))));
    _mm_store_ps(at(bank.previousFinal_),
                 select(loaded, secondPassFinal, _mm_load_ps(at(bank.previousFinal_))));
    _mm_store_ps(at(bank.output_), output);
  }
};

Filter3Bank::Filter3Bank() { clear(); }

// A rate factor of 0 makes fc 0, e 1 and g 0, so with finite inputs an empty lane in a running
// group keeps its stages at 0.
void Filter3Bank::emptyLane(int lane) {
  for (auto& s : stage_) s[lane] = 0.0f;
  for (float* v : {feedback_, previousFinal_, halfRateCutoff_, frequencyCorrection_, resonanceCorrection_, g_,
                   drift1_, drift2_, firstDrive_, secondDrive_, input_, cutoff_, resonance_, rateFactor_,
                   output_})
    v[lane] = 0.0f;
  filters_[lane] = nullptr;
  drift1Table_[lane] = nullptr;
  drift2Table_[lane] = nullptr;
  driftIndex_[lane] = 0;
  loadedMask_ &= ~(1u << lane);
}

void Filter3Bank::clear() {
  for (int lane = 0; lane < kLanes; ++lane) emptyLane(lane);
}

// The filter needs its drift tables and must stay alive and in place until store, since the lane
// keeps raw pointers to both. Store an occupied lane first, as its state is overwritten here.
// Input, cutoff and resonance are not set here.
void Filter3Bank::load(int lane, Filter3& filter) {
  for (int k = 0; k < 8; ++k) stage_[k][lane] = filter.s_[k];
  feedback_[lane] = filter.feedback_;
  previousFinal_[lane] = filter.previousFinal_;
  halfRateCutoff_[lane] = filter.halfRateCutoff_;
  frequencyCorrection_[lane] = filter.frequencyCorrection_;
  resonanceCorrection_[lane] = filter.resonanceCorrection_;
  g_[lane] = filter.g_;
  drift1_[lane] = filter.drift1_;
  drift2_[lane] = filter.drift2_;
  output_[lane] = filter.output_;
  rateFactor_[lane] = filter.rateFactor_;
  filters_[lane] = &filter;
  drift1Table_[lane] = filter.drift1Table_.get();
  drift2Table_[lane] = filter.drift2Table_.get();
  driftIndex_[lane] = filter.driftIndex_;
  loadedMask_ |= 1u << lane;
}

// The rate factor and the tables are not written back because the bank never changes them. Read
// output_ before this call: emptyLane zeroes it.
void Filter3Bank::store(int lane) {
  if (!loaded(lane)) return;
  Filter3& filter = *filters_[lane];
  for (int k = 0; k < 8; ++k) filter.s_[k] = stage_[k][lane];
  filter.feedback_ = feedback_[lane];
  filter.previousFinal_ = previousFinal_[lane];
  filter.halfRateCutoff_ = halfRateCutoff_[lane];
  filter.frequencyCorrection_ = frequencyCorrection_[lane];
  filter.resonanceCorrection_ = resonanceCorrection_[lane];
  filter.g_ = g_[lane];
  filter.drift1_ = drift1_[lane];
  filter.drift2_ = drift2_[lane];
  filter.output_ = output_[lane];
  filter.driftIndex_ = driftIndex_[lane];
  emptyLane(lane);
}

void Filter3Bank::storeAll() {
  for (int lane = 0; lane < kLanes; ++lane) store(lane);
}

// Call it once per frame before run, as it moves each loaded lane's drift index on by one. It does
// not read input_.
void Filter3Bank::prepare() {
  // Visits the set bits from the lowest up: mask 5 gives lane 0, then 5 & 4 = 4 gives lane 2, then
  // 4 & 3 = 0 ends the loop.
  for (uint32_t bits = loadedMask_; bits != 0; bits &= bits - 1) {
    const int lane = __builtin_ctz(bits);
    const int index = (driftIndex_[lane] + 1) & (Filter3::kDriftTableSize - 1);
    driftIndex_[lane] = index;
    drift1_[lane] = drift1Table_[lane][index];
    drift2_[lane] = drift2Table_[lane][index];
  }
  for (int first = 0; first < kLanes; first += 4) {
    if (((loadedMask_ >> first) & 15u) == 0) continue;
    const __m128 cutoff = _mm_load_ps(cutoff_ + first);
    const __m128 fc = _mm_mul_ps(_mm_mul_ps(cutoff, _mm_load_ps(rateFactor_ + first)), splat(kHalf));
    // Grouped as the scalar expression evaluates, left to right; regrouping could change the
    // rounding.
    const __m128 frequencyCorrection = _mm_add_ps(
        _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(splat(kFrequencyCorrection3), fc), fc), fc),
                              _mm_mul_ps(_mm_mul_ps(splat(kFrequencyCorrection2), fc), fc)),
                   _mm_mul_ps(splat(kFrequencyCorrection1), fc)),
        splat(kFrequencyCorrection0));
    const __m128 resonanceCorrection = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_mul_ps(splat(kResonanceCorrection2), fc), fc),
                   _mm_mul_ps(splat(kResonanceCorrection1), fc)),
        splat(kResonanceCorrection0));
    const __m128 x = _mm_mul_ps(_mm_mul_ps(splat(-kPi), frequencyCorrection), fc);
    const __m128 x2 = _mm_mul_ps(x, x);
    const __m128 e = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(splat(1.0f), x), _mm_mul_ps(x2, splat(0.5f))),
                              _mm_mul_ps(_mm_mul_ps(x2, x), splat(kSeries3))),
                   _mm_mul_ps(_mm_mul_ps(x2, x2), splat(kSeries4))),
        _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(x2, x2), x), splat(kSeries5)));
    _mm_store_ps(halfRateCutoff_ + first, fc);
    _mm_store_ps(frequencyCorrection_ + first, frequencyCorrection);
    _mm_store_ps(resonanceCorrection_ + first, resonanceCorrection);
    _mm_store_ps(g_ + first, _mm_mul_ps(_mm_sub_ps(splat(1.0f), e), splat(kScale)));

    // The second pass's feedback comes from the final stage the first pass starts from, so
    // both passes' feedback terms are known before the input sample.
    const __m128 resonance = _mm_load_ps(resonance_ + first);
    _mm_store_ps(firstDrive_ + first, feedbackTerm(_mm_mul_ps(resonance, _mm_load_ps(drift1_ + first)),
                                                   _mm_load_ps(feedback_ + first), resonanceCorrection));
    _mm_store_ps(secondDrive_ + first, feedbackTerm(_mm_mul_ps(resonance, _mm_load_ps(drift2_ + first)),
                                                    feedbackOf(_mm_load_ps(previousFinal_ + first)),
                                                    resonanceCorrection));
  }
}

template <int Mode0, int Mode1>
void Filter3Bank::runGroups() {
  Group<Mode0> low(*this, 0);
  Group<Mode1> high(*this, 4);
  low.begin();
  high.begin();
#pragma GCC unroll 9
  // Nine steps serve eight stages because the second pass runs one stage behind. The two groups
  // touch different lanes, so their steps can alternate freely.
  for (int j = 0; j < 9; ++j) {
    low.step(j);
    high.step(j);
  }
  low.end(loadedMask_ & 15u);
  high.end(loadedMask_ >> 4);
}

void Filter3Bank::process() {
  prepare();
  run();
}

void Filter3Bank::run() {
  // A group runs as kPair when its lanes 2 and 3 are free. Filters in lanes 0, 1 and 4 give 1 * 3
  // + 1 = 4, two pairs; a single filter in lane 2 gives 2 * 3 + 0 = 6, a quad and an idle group.
  // Filling a group's first two lanes first therefore saves work.
  auto modeOf = [](uint32_t bits) { return bits == 0 ? kIdle : (bits & 12u) == 0 ? kPair : kQuad; };
  switch (modeOf(loadedMask_ & 15u) * 3 + modeOf(loadedMask_ >> 4)) {
    case kIdle * 3 + kIdle: break;
    case kIdle * 3 + kPair: runGroups<kIdle, kPair>(); break;
    case kIdle * 3 + kQuad: runGroups<kIdle, kQuad>(); break;
    case kPair * 3 + kIdle: runGroups<kPair, kIdle>(); break;
    case kPair * 3 + kPair: runGroups<kPair, kPair>(); break;
    case kPair * 3 + kQuad: runGroups<kPair, kQuad>(); break;
    case kQuad * 3 + kIdle: runGroups<kQuad, kIdle>(); break;
    case kQuad * 3 + kPair: runGroups<kQuad, kPair>(); break;
    default: runGroups<kQuad, kQuad>(); break;
  }
}

}  // namespace ulk
