/*
 * Builds and tears down the bitmap panel. open loads the pictures, creates the frame and places
 * the controls through the set helpers, which record each one in controls_ under its tag.
 * setParameter then finds a control by index to show a value, and the user's changes arrive in
 * valueChanged. close undoes all this, and open and the destructor both call it.
 */
#include "ulk/editor/UlkVstEditor.h"

namespace ulk {

namespace {

// Bitmap resource numbers, in the order open loads them.
constexpr long kPictureIds[] = {128, 129, 130, 138, 131, 132, 133, 134, 135, 136, 137};

// A menu's value is the index of its entry, so the order here is tied to the parameter: value 2
// shows saw.
const char* const kWaveformItems[] = {"sin", "tri", "saw", "rec", "noise"};
const char* const kClockItems[] = {"----", "1/16", "1/8",  "1/4",  "1/2",  "1/1", "2/1",
                                   "1/16T", "1/8T", "1/4T", "1/2T", "1/1T", "2/1T"};
// Entry i stands for 6 - i voices. UlkView multiplies the engine's value by 5 to get the entry, so
// 0.4 becomes entry 2, which reads 4.
const char* const kVoiceItems[] = {"6", "5", "4", "3", "2", "1"};

// Parameters whose controls follow setParameter: 1 to 29, 31 to 36, 42 and 43.
bool followsParameter(long index) {
  // Tags 37 and 46 have controls but are left out, so setParameter never moves them. Every index
  // accepted here lies inside controls_, which lets setParameter use it without a range check.
  return (index >= 1 && index <= 29) || (index >= 31 && index <= 36) || index == 42 || index == 43;
}

CColor colour(unsigned char r, unsigned char g, unsigned char b) { return CColor{r, g, b, 255}; }

}  // namespace

// The background is loaded here just for its size, so that rect is filled in before open. ERect
// runs top, left, bottom, right, hence height before width.
UlkVstEditor::UlkVstEditor(void* instance) : AEffGUIEditor(instance) {
  auto* background = new CBitmap(128);
  rect = ERect{0, 0, static_cast<VstInt16>(background->getHeight()), static_cast<VstInt16>(background->getWidth())};
  background->forget();
}

UlkVstEditor::~UlkVstEditor() { close(); }

CControl* UlkVstEditor::control(long tag) const {
  return tag >= 0 && tag <= kLastTag ? controls_[tag] : nullptr;
}

// The frame owns the control from here on; controls_ keeps a plain pointer. A second control with
// the same tag would replace the first one there.
CControl* UlkVstEditor::add(CFrame* f, CControl* control) {
  f->addView(control);
  const long tag = control->getTag();
  if (tag >= 0 && tag <= kLastTag) controls_[tag] = control;
  return control;
}

// The strip is read as 51 stacked images of 33 pixels, so the control takes the strip's width but
// the height of one image.
CControl* UlkVstEditor::setKnob(CFrame* f, long x, long y, long tag) {
  CBitmap* strip = pictures_[kKnob];
  auto* knob = new CAnimKnob(CRect(x, y, x + strip->getWidth(), y + 33), this, tag, 51, 33, strip);
  knob->setTransparency(true);
  return add(f, knob);
}

// The handle's travel is given in frame coordinates, not relative to the slider: with y = 107 its
// end positions are 108 and 176.
CControl* UlkVstEditor::setVerticalSlider(CFrame* f, long x, long y, long tag) {
  CBitmap* body = pictures_[kSliderBody];
  auto* slider = new CVerticalSlider(CRect(x, y, x + body->getWidth(), y + body->getHeight()), this, tag, y + 1,
                                     y + 69, pictures_[kSliderHandle], body, CPoint(0, 0), kBottom | kVertical);
  slider->setTransparency(false);
  slider->setMin(0.f);
  slider->setMax(1.f);
  return add(f, slider);
}

// The bitmap holds the two states one above the other, so the button is half as high as its
// picture.
CControl* UlkVstEditor::setMetalOnOffButton(CFrame* f, long x, long y, long tag) {
  CBitmap* b = pictures_[kMetalButton];
  return add(f, new COnOffButton(CRect(x, y, x + b->getWidth(), y + b->getHeight() / 2), this, tag, b));
}

CControl* UlkVstEditor::setColorOnOffButton(CFrame* f, long x, long y, long tag, int which) {
  CBitmap* b = pictures_[which == 0 ? kColourButton0 : which == 1 ? kColourButton1 : kColourButton2];
  auto* button = new COnOffButton(CRect(x, y, x + b->getWidth(), y + b->getHeight() / 2), this, tag, b);
  button->setTransparency(true);
  return add(f, button);
}

CControl* UlkVstEditor::setKickButton(CFrame* f, long x, long y, long tag) {
  CBitmap* b = pictures_[kColourButton0];
  auto* button =
      new CKickButton(CRect(x, y, x + b->getWidth(), y + b->getHeight() / 2), this, tag, b->getHeight() / 2, b);
  button->setTransparency(true);
  return add(f, button);
}

CControl* UlkVstEditor::setMidiLearnOnOffButton(CFrame* f, long x, long y, long tag) {
  CBitmap* b = pictures_[kMidiLearn];
  return add(f, new COnOffButton(CRect(x, y, x + b->getWidth(), y + b->getHeight() / 2), this, tag, b));
}

// The width comes from the other learn button's picture, so both buttons are equally wide whatever
// this bitmap measures.
CControl* UlkVstEditor::setGMidiLearnOnOffButton(CFrame* f, long x, long y, long tag) {
  CBitmap* b = pictures_[kGMidiLearn];
  const long width = pictures_[kMidiLearn]->getWidth();
  return add(f, new COnOffButton(CRect(x, y, x + width, y + b->getHeight() / 2), this, tag, b));
}

// The bitmap is cut into four images for four switch positions, despite the 3 in the name.
CControl* UlkVstEditor::setHorizontalSwitch3(CFrame* f, long x, long y, long tag) {
  CBitmap* b = pictures_[kSwitch];
  const CCoord h = b->getHeight() / 4;
  auto* sw = new CHorizontalSwitch(CRect(x, y, x + b->getWidth(), y + h), this, tag, 4, h, 4, b);
  sw->setTransparency(true);
  return add(f, sw);
}

COptionMenu* UlkVstEditor::setOptionMenu(long x, long y, long width, long height, long tag) {
  auto* menu = new COptionMenu(CRect(x, y, x + width, y + height), this, tag, nullptr, nullptr, 0);
  menu->setFontColor(colour(60, 60, 70));
  menu->setBackColor(colour(25, 20, 36));
  auto* scheme = new COptionMenuScheme;
  scheme->setColors(colour(25, 20, 36), colour(25, 25, 25), colour(60, 60, 70), kWhiteCColor, colour(25, 20, 36));
  menu->setScheme(scheme);
  // The menu holds its own reference to the scheme; this drops the one from new.
  scheme->forget();
  add(frame, menu);
  return menu;
}

bool UlkVstEditor::open(void* window) {
  close();
  AEffGUIEditor::open(window);
  // The Picture enum indexes this table, so both must keep the same order: kGMidiLearn is 3 and
  // loads resource 138.
  for (int i = 0; i < kNumPictures; ++i) pictures_[i] = new CBitmap(kPictureIds[i]);
  pictures_[kKnob]->setTransparentColor(kBlackCColor);
  pictures_[kColourButton0]->setTransparentColor(kBlackCColor);
  pictures_[kColourButton1]->setTransparentColor(kBlackCColor);
  pictures_[kColourButton2]->setTransparentColor(kBlackCColor);
  pictures_[kSwitch]->setTransparentColor(colour(13, 10, 19));

  CBitmap* background = pictures_[kBackground];
  frame = new CFrame(CRect(0, 0, background->getWidth(), background->getHeight()), window, this);
  frame->setBackground(background);
  CFrame* f = frame;

  setKnob(f, 173, 258, 1);
  setKnob(f, 128, 258, 2);
  setVerticalSlider(f, 368, 107, 10);
  setVerticalSlider(f, 395, 107, 9);
  setMetalOnOffButton(f, 433, 119, 8);
  setColorOnOffButton(f, 468, 111, 7, 0);
  setColorOnOffButton(f, 491, 111, 3, 1);
  setColorOnOffButton(f, 514, 111, 4, 2);
  setVerticalSlider(f, 561, 107, 5);
  setVerticalSlider(f, 612, 107, 6);
  setVerticalSlider(f, 243, 248, 11);
  setVerticalSlider(f, 284, 248, 12);
  setVerticalSlider(f, 311, 248, 13);
  setMetalOnOffButton(f, 338, 269, 14);
  setVerticalSlider(f, 361, 248, 15);
  setVerticalSlider(f, 388, 248, 16);
  setVerticalSlider(f, 415, 248, 17);
  setMetalOnOffButton(f, 453, 269, 18);
  setVerticalSlider(f, 484, 248, 19);
  setVerticalSlider(f, 530, 248, 20);
  setVerticalSlider(f, 557, 248, 21);
  setVerticalSlider(f, 584, 248, 22);
  setVerticalSlider(f, 611, 248, 23);
  setVerticalSlider(f, 243, 107, 24);
  setVerticalSlider(f, 270, 107, 25);
  setMetalOnOffButton(f, 314, 119, 26);
  COptionMenu* waveform = setOptionMenu(300, 169, 27, 13, 27);
  for (const char* item : kWaveformItems) waveform->addEntry(item);
  COptionMenu* clock = setOptionMenu(329, 169, 27, 13, 28);
  for (const char* item : kClockItems) clock->addEntry(item);
  COptionMenu* voices = setOptionMenu(110, 107, 27, 13, 42);
  for (const char* item : kVoiceItems) voices->addEntry(item);
  setVerticalSlider(f, 62, 107, 29);
  setMetalOnOffButton(f, 433, 155, 36);
  setColorOnOffButton(f, 169, 111, 34, 1);
  setColorOnOffButton(f, 192, 111, 35, 2);
  setKickButton(f, 110, 140, 43);
  setVerticalSlider(f, 65, 248, 31);
  setVerticalSlider(f, 92, 248, 32);
  setHorizontalSwitch3(f, 138, 300, 33);
  setMidiLearnOnOffButton(f, 135, 320, 46);
  setGMidiLearnOnOffButton(f, 166, 320, 37);
  return true;
}

void UlkVstEditor::releasePictures() {
  for (CBitmap*& picture : pictures_) {
    if (picture) picture->forget();
    picture = nullptr;
  }
}

void UlkVstEditor::close() {
  // The frame goes first because its controls draw with the pictures. Deleting it destroys the
  // controls, so the pointers in controls_ must be cleared as well.
  delete frame;
  frame = nullptr;
  for (CControl*& c : controls_) c = nullptr;
  releasePictures();
  AEffGUIEditor::close();
}

void UlkVstEditor::idle() { AEffGUIEditor::idle(); }

void UlkVstEditor::setParameter(long index, float value) {
  if (!frame || !followsParameter(index) || !controls_[index]) return;
  // setValue moves the control without calling valueChanged, so a value that came from the unit is
  // not sent back to it.
  controls_[index]->setValue(value);
}

void UlkVstEditor::valueChanged(CDrawContext*, CControl* control) {
  if (control->getTag() <= kLastTag) control->setDirty(true);
}

}  // namespace ulk
