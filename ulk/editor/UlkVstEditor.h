// UlkVstEditor: UlkPoly's panel, one fixed layout of bitmaps (resources 128 to 138 of the bundle)
// with one control per parameter it shows: knobs, vertical sliders, on/off buttons, the PANIC
// kick button, the transpose switch and three option menus. A control's tag is its parameter's
// index. It draws and shows values only; UlkVstEditorAU binds it to the Audio Unit. Main thread.
#pragma once

#include "aeffguieditor.h"

namespace ulk {

class UlkVstEditor : public AEffGUIEditor, public CControlListener {
 public:
  // Highest tag the editor hands on (the instrument's last parameter).
  static constexpr long kLastTag = 46;

  explicit UlkVstEditor(void* instance);
  ~UlkVstEditor() override;

  bool open(void* window) override;
  void close() override;
  void idle() override;
  // Moves the control of the index to the value (the parameter's own units); indices without a
  // control, and the two MIDI learn buttons, are left alone.
  void setParameter(long index, float value) override;
  void valueChanged(CDrawContext* context, CControl* control) override;

  // The control of a tag, or null (for tests and the view).
  CControl* control(long tag) const;

 protected:
  enum Picture {
    kBackground, kKnob, kMidiLearn, kGMidiLearn, kSliderHandle, kSliderBody, kMetalButton,
    kColourButton0, kColourButton1, kColourButton2, kSwitch, kNumPictures
  };

 private:
  CControl* add(CFrame* frame, CControl* control);
  CControl* setKnob(CFrame* frame, long x, long y, long tag);
  CControl* setVerticalSlider(CFrame* frame, long x, long y, long tag);
  CControl* setMetalOnOffButton(CFrame* frame, long x, long y, long tag);
  CControl* setColorOnOffButton(CFrame* frame, long x, long y, long tag, int colour);
  CControl* setKickButton(CFrame* frame, long x, long y, long tag);
  CControl* setMidiLearnOnOffButton(CFrame* frame, long x, long y, long tag);
  CControl* setGMidiLearnOnOffButton(CFrame* frame, long x, long y, long tag);
  CControl* setHorizontalSwitch3(CFrame* frame, long x, long y, long tag);
  COptionMenu* setOptionMenu(long x, long y, long width, long height, long tag);
  void releasePictures();

  CBitmap* pictures_[kNumPictures] = {};
  CControl* controls_[kLastTag + 1] = {};
};

}  // namespace ulk
