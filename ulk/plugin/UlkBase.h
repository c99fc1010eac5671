// UlkBase: the Audio Unit music device of UlkPoly. It owns the sound engine, the MIDI queue with
// the learned controller map, and the factory preset list; it publishes 47 global parameters and
// the private engine property, and renders the host's buffer one frame at a time, handing the
// MIDI events that fall due to the engine before each frame.
//
// Threads: the host's main thread sets parameters, properties, presets, state and formats; the
// audio thread renders and sets parameters through learned controllers. MIDI may come from any
// thread (hosts usually deliver it on the audio thread, just before the render call): the entry
// points only push into the dispatcher's lock-free ring, which the render drains at its start.
// The engine's parameter block is atomic; "PANIC" set from outside the render is carried out by
// the next render. A state restore takes effect in the kit's scope at once (the host reads it
// back) and reaches the engine and the controller map as one record at the next render's start,
// before its MIDI; what the host sets after the restore stays in force.
// Where a render and the host write one parameter, the later write wins in the engine and in the
// kit's scope alike: a host set or a restore made while a render runs is later than all the
// render does (its scheduled values and its MIDI were given before it began), so the render
// writes that parameter no more; within a render, a learned controller and a scheduled value
// are ordered by their frames.
#pragma once

#include <atomic>
#include <memory>

#include <AudioToolbox/AudioUnitUtilities.h>
#include <CoreFoundation/CoreFoundation.h>

#include "platform/sdk/au/MusicDeviceBase.h"
#include "ulk/engine/MidiDispatcher.h"
#include "ulk/engine/SynthEngine.h"
#include "ulk/plugin/PendingRestore.h"
#include "ulk/plugin/UlkPreset.h"

namespace ulk {

// The private property that hands the engine's address to the view (same process only).
constexpr AudioUnitPropertyID kUlkEngineProperty = 65000;
// The state key of the learned controller map.
constexpr const char* kMidiMappingKey = "UlkMidiMappingString";

class UlkBase : public MusicDeviceBase {
 public:
  explicit UlkBase(AudioComponentInstance inComponentInstance);
  ~UlkBase() override;

  // ---- Main thread ----
  OSStatus Version() override { return 65536; }
  OSStatus Initialize() override;
  OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                           AudioUnitElement inElement, UInt32& outDataSize,
                           Boolean& outWritable) override;
  OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                       void* outData) override;
  OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                            AudioUnitParameterInfo& outParameterInfo) override;
  OSStatus SaveState(CFPropertyListRef* outData) override;
  OSStatus RestoreState(CFPropertyListRef inData) override;
  OSStatus GetPresets(CFArrayRef* outData) const override;
  OSStatus NewFactoryPresetSet(const AUPreset& inNewFactoryPreset) override;
  int GetNumCustomUIComponents() override { return 1; }
  void GetUIComponentDescs(ComponentDescription* inDescArray) override;
  Float64 GetLatency() override { return 0.0; }
  bool SupportsTail() override { return false; }
  bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element) override;
  UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;
  OSStatus ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                              const CAStreamBasicDescription& inPrevFormat,
                              const CAStreamBasicDescription& inNewFormat) override;

  // ---- Any thread ----
  OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                        AudioUnitElement inElement, AudioUnitParameterValue inValue,
                        UInt32 inBufferOffsetInFrames) override;
  // Keeps the events for the render, which applies each at its slice.
  OSStatus ScheduleParameter(const AudioUnitParameterEvent* inParameterEvent,
                             UInt32 inNumEvents) override;

  // ---- Audio thread ----
  OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                  UInt32 inNumberFrames) override;
  OSStatus ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                 UInt32 inSliceFramesToProcess, UInt32 inTotalBufferFrames) override;
  // The kit's walk stores a scheduled value unless a later write of the parameter stands.
  void SetScheduledParameterValue(AUElement& inElement, const AudioUnitParameterEvent& inEvent,
                                  AudioUnitParameterValue inValue, UInt32 inFrame) override;

  // ---- MIDI, any thread: queued for the next render ----
  OSStatus StartNote(MusicDeviceInstrumentID inInstrument, MusicDeviceGroupID inGroupID,
                     NoteInstanceID* outNoteInstanceID, UInt32 inOffsetSampleFrame,
                     const MusicDeviceNoteParams& inParams) override;
  OSStatus StopNote(MusicDeviceGroupID inGroupID, NoteInstanceID inNoteInstanceID,
                    UInt32 inOffsetSampleFrame) override;
  OSStatus HandleControlChange(UInt8 inChannel, UInt8 inController, UInt8 inValue,
                               UInt32 inStartFrame) override;
  OSStatus HandleResetAllControllers(UInt8 inChannel) override;
  OSStatus HandlePitchWheel(UInt8 inChannel, UInt8 inPitch1, UInt8 inPitch2,
                            UInt32 inStartFrame) override;

  // ---- Added by UlkBase ----
  // Applies a value to the engine's block and to the kit's global scope.
  virtual OSStatus SetUlkParameter(UInt32 index, float value);
  virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                      const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                      UInt32 inFramesToProcess);
  // Before every frame: hands the due MIDI events to the engine.
  virtual void ProcessMidiEventPerSample();
  virtual Float64 GetSampleRate();

  // For the view and tests.
  SynthEngine& engine() { return *engine_; }
  const MidiDispatcher& midi() const { return midi_; }
  ControllerMap& controllerMap() { return midi_.controllerMap(); }
  int lastTouchedParameter() const { return lastTouchedParameter_.load(std::memory_order_relaxed); }

 protected:
  // RestoreState's last step: the restored values stand for the host, and the restore is still
  // under way (a render that begins now counts as under way). Does nothing here; a subclass may
  // watch a restore at this point.
  virtual void RestoreFinishing() {}

 private:
  class LearnSink : public ControllerSink {
   public:
    explicit LearnSink(UlkBase& base) : base_(base) {}
    int lastTouchedParameter() const override { return base_.lastTouchedParameter(); }
    void setParameterFromController(int index, float value) override;

   private:
    UlkBase& base_;
  };

  // The engine's side of SetUlkParameter, and the kit's.
  void applyToEngine(UInt32 index, float value);
  OSStatus storeInScope(UInt32 index, float value);
  // The render's own write of a parameter, to the engine and the kit's scope: none once the host
  // has set the parameter since the render began.
  OSStatus renderSet(UInt32 index, float value);
  bool hostSetSinceRenderBegan(int index) const;
  // After a write of the render's own: while host sets counted past `seen` show up, the host's
  // latest value goes in again (a host set counted after the last look writes after it).
  void keepHostSets(int index, uint32_t seen);
  // Render start: the restored values and map, with values the host set since kept.
  void applyRestore(const RestoreRecord& record);
  void renderFrames(const AudioBufferList& inBuffer, AudioBufferList& outBuffer, UInt32 frames);
  void applyScheduledEvents(UInt32 sliceStart, bool pastTheEnd);

  AudioComponentInstance componentInstance_;
  std::unique_ptr<SynthEngine> engine_;
  MidiDispatcher midi_;
  LearnSink learnSink_;
  std::array<AUPreset, kNumFactoryPresets> presets_{};
  std::atomic<uint8_t> lastTouchedParameter_{0};
  std::atomic<bool> panicPending_{false};
  // Values set from outside the render (host sets and restores), with the sets per parameter
  // counted as they begin and as they are done: a render keeps out of a parameter whose count
  // moved since it began, and a restore records the counts so that the render keeps a value set
  // after it.
  std::array<std::atomic<float>, kNumParams> hostValues_{};
  std::array<std::atomic<uint32_t>, kNumParams> hostSetsBegun_{};
  std::array<std::atomic<uint32_t>, kNumParams> hostSetsDone_{};
  PendingRestore restore_;
  // The parameters of a restore that has raised their counts and not yet returned (bit i for
  // parameter i); 0 otherwise.
  std::atomic<uint64_t> restoring_{0};
  static_assert(kNumParams <= 64, "one bit per parameter");
  // Render thread: the mark when the render began. It keeps out of those parameters as of ones
  // the host set since it began.
  uint64_t restoringSeen_ = 0;
  // The render's writes of a parameter under way, from its look at the set counts to its last
  // store (a restore waits until none is).
  std::atomic<int> renderWrites_{0};
  struct RenderWrite {
    explicit RenderWrite(std::atomic<int>& count) : count_(count) { count_.fetch_add(1, std::memory_order_seq_cst); }
    ~RenderWrite() { count_.fetch_sub(1, std::memory_order_seq_cst); }
    RenderWrite(const RenderWrite&) = delete;
    RenderWrite& operator=(const RenderWrite&) = delete;
    std::atomic<int>& count_;
  };
  // Render thread: the host sets done when the render began.
  std::array<uint32_t, kNumParams> renderSetsSeen_{};
  // Render thread: when in this render a learned controller last set each parameter, as
  // 2 x frame + 1 (-1 for none), against a scheduled value's 2 x frame: the later one stands.
  std::array<int64_t, kNumParams> learnedStamp_{};
  // Render thread: SetUlkParameter is applying scheduled values; the frame a MIDI event is
  // handled at, and the first frame of the slice being rendered.
  bool applyingScheduled_ = false;
  UInt32 midiFrame_ = 0;
  UInt32 sliceStart_ = 0;
  // The buffer list of the render being sliced by scheduled parameter events.
  AudioBufferList* sliceList_ = nullptr;
  AudioUnitRenderActionFlags* sliceFlags_ = nullptr;
  OSStatus sliceResult_ = noErr;
  // The start of the slice before, -1 before the first.
  int64_t previousSliceStart_ = -1;
};

// The component entry's work: open creates a UlkBase, close deletes it, every other selector
// goes to the music-device dispatch. The bundle exports it as UlkBaseEntry.
OSStatus UlkBaseDispatch(ComponentParameters* params, UlkBase* object);

}  // namespace ulk
