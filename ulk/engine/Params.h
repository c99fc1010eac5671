// The engine's parameter block: 47 floats indexed like the instrument's parameters. The instrument
// writes it on the main thread (and on the audio thread for learned controllers); the engine, the
// voices, the chorus and the view read it. Every access is a relaxed atomic load or store, so a
// reader sees either the old or the new value of a float, never a torn one.
#pragma once

namespace ulk {

constexpr int kNumParams = 47;

class Params {
 public:
  Params() {
    for (float& v : values_) v = 0.0f;
  }

  // Any thread.
  float get(int index) const {
    float v;
    __atomic_load(&values_[index], &v, __ATOMIC_RELAXED);
    return v;
  }
  void set(int index, float value) { __atomic_store(&values_[index], &value, __ATOMIC_RELAXED); }

  float operator[](int index) const { return get(index); }

 private:
  float values_[kNumParams];
};

}  // namespace ulk
