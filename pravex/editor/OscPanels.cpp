/*
 * Lays out one part's controls from tables of bitmaps, positions and tags, so a single constructor
 * serves both parts. The part number picks a row of each tag table, and the oscillator number adds
 * a tag base and a horizontal shift. Each control comes from a panelkit helper, which has already
 * added it to the container, and its pointer is kept in a public member. The two derived views
 * only choose part 0 or 1.
 */
#include "pravex/editor/OscPanels.h"

#include "pravex/editor/PanelKit.h"

namespace VSTGUI {

using namespace panelkit;

namespace {

constexpr long kFineKnobBitmap = 10002;
constexpr long kFaderHandleBitmap = 10004;
constexpr long kNoteBitmap = 10005;
constexpr long kOctaveBitmap = 10006;
constexpr long kSwitchBitmap = 10007;
constexpr long kWaveBitmap = 10008;
constexpr long kKnobBitmap = 10009;
constexpr long kVoicesBitmap = 10010;
constexpr long kPartBBitmap = 10019;
constexpr long kCopyBitmap = 10058;
constexpr long kPasteBitmap = 10059;

constexpr CCoord kOsc2Shift = 506;  // oscillator 2 sits this far right of oscillator 1
constexpr float kDragRangeStepped = 120.f;

// Parameter offsets within an oscillator's twelve parameters (alphabetical by name).
enum { kDetune, kFine, kInvert, kNote, kOctave, kPan, kPhase, kRetrig, kStereo, kVoices, kVolume, kWave };

// The first parameter of oscillators A1, A2, B1, B2, and the envelope tags of parts A and B in the
// order Attack, Decay, Sustain, Release.
constexpr long kOscFirst[2][2] = {{81, 93}, {105, 117}};
// Tag 3 comes before tag 2 because the faders stand in the order of the columns, while the tags
// number Release ahead of Sustain.
constexpr long kEnvelopeTags[2][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}};
// Copy oscillator 1, oscillator 2 and the envelope, then paste in the same order.
constexpr long kArrowTags[2][6] = {{1015, 1016, 1023, 1019, 1020, 1027}, {1017, 1018, 1024, 1021, 1022, 1028}};

// Gives the knobs with few positions one drag range and mode. Note's 15 frames and octave's 7 have
// a middle one to reset to; wave and voices keep the double-click setting they were made with.
void Stepped(CGuiKnob* knob, bool resetToMiddle)
{
    if (resetToMiddle)
        knob->SetDoubleClickReset(true, 0.5f);
    knob->SetDragRange(kDragRangeStepped);
    knob->SetKnobMode(1);
}

}  // namespace

// part indexes the tag tables unchecked, so it must be 0 or 1.
COscPanel::COscPanel(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background, int part)
    : CViewContainer(size, frame, background)
{
    if (part == 0) {
        setTransparency(true);
    } else {
        // Replaces the background handed to the base class. setBackground takes its own reference,
        // so forget releases just the one from new.
        CBitmap* art = new CBitmap(kPartBBitmap);
        setBackground(art);
        art->forget();
    }
    Oscillator* oscs[2] = {&osc1, &osc2};
    // For part 1, oscillator 2 (o = 1), kNote gives 117 + 3 = 120. Reordering the enum would tie
    // the knobs to other parameters.
    auto tag = [&](int o, int offset) { return kOscFirst[part][o] + offset; };
    auto x = [&](int o, CCoord x1) { return x1 + o * kOsc2Shift; };

    // One bitmap serves several controls, each holding its own reference; the forget after the
    // loop drops only the constructor's.
    CBitmap* bitmap = new CBitmap(kSwitchBitmap);
    for (int o = 0; o < 2; ++o) {
        oscs[o]->invert = AddSwitch(this, listener, tag(o, kInvert), bitmap, x(o, 85), 74);
        oscs[o]->retrig = AddSwitch(this, listener, tag(o, kRetrig), bitmap, x(o, 302), 74);
    }
    bitmap->forget();

    bitmap = new CBitmap(kKnobBitmap);
    for (int o = 0; o < 2; ++o) {
        Oscillator& osc = *oscs[o];
        osc.volume = AddKnob(this, listener, tag(o, kVolume), bitmap, 63, x(o, 103), 27);
        osc.phase = AddKnob(this, listener, tag(o, kPhase), bitmap, 63, x(o, 148), 27);
        osc.phase->SetDoubleClickReset(true, 0.5f);
        osc.detune = AddKnob(this, listener, tag(o, kDetune), bitmap, 63, x(o, 193), 27);
        osc.stereo = AddKnob(this, listener, tag(o, kStereo), bitmap, 63, x(o, 238), 27);
        osc.stereo->SetDoubleClickReset(true, 0.5f);
        osc.pan = AddKnob(this, listener, tag(o, kPan), bitmap, 63, x(o, 283), 27);
        osc.pan->SetDoubleClickReset(true, 0.5f);
    }
    bitmap->forget();

    bitmap = new CBitmap(kFineKnobBitmap);
    for (int o = 0; o < 2; ++o) {
        oscs[o]->fine = AddKnob(this, listener, tag(o, kFine), bitmap, 63, x(o, 37), 75);
        oscs[o]->fine->SetDoubleClickReset(true, 0.5f);
    }
    bitmap->forget();

    const struct {
        long bitmap;
        int frames;
        CCoord x, y;
        int offset;
        bool resetToMiddle;
        CGuiKnob* Oscillator::*field;
    } stepped[] = {
        {kNoteBitmap, 15, 48, 45, kNote, true, &Oscillator::note},
        {kOctaveBitmap, 7, 48, 26, kOctave, true, &Oscillator::octave},
        {kWaveBitmap, 8, 147, 78, kWave, false, &Oscillator::wave},
        {kVoicesBitmap, 9, 225, 76, kVoices, false, &Oscillator::voices},
    };
    // The member pointer lets one row fill the same field in both oscillators: the kNote row sets
    // osc1.note at x 48 and osc2.note at 48 + 506 = 554.
    for (const auto& s : stepped) {
        bitmap = new CBitmap(s.bitmap);
        for (int o = 0; o < 2; ++o) {
            CGuiKnob* knob = AddKnob(this, listener, tag(o, s.offset), bitmap, s.frames, x(o, s.x), s.y);
            Stepped(knob, s.resetToMiddle);
            oscs[o]->*s.field = knob;
        }
        bitmap->forget();
    }

    bitmap = new CBitmap(kFaderHandleBitmap);
    CVSlider** faders[4] = {&attack, &decay, &sustain, &release};
    for (int i = 0; i < 4; ++i)
        *faders[i] = AddFader(this, listener, kEnvelopeTags[part][i], bitmap, 373 + 26 * i, 29, 79);
    bitmap->forget();

    // Each pair of arrows sits at the right end of its section's title.
    const CCoord arrowX[3] = {308, 817, 469};
    CNoteButton** copies[3] = {&copyOsc1, &copyOsc2, &copyEnvelope};
    CNoteButton** pastes[3] = {&pasteOsc1, &pasteOsc2, &pasteEnvelope};
    // Affects only the sequence in which the buttons join the panel; i picks tag, position and
    // member together.
    const int order[3] = {0, 2, 1};  // oscillator 1, the envelope, oscillator 2
    bitmap = new CBitmap(kCopyBitmap);
    for (int i : order)
        *copies[i] = AddNoteButton(this, listener, kArrowTags[part][i], bitmap, arrowX[i], 4);
    bitmap->forget();
    bitmap = new CBitmap(kPasteBitmap);
    // Paste tags are the second half of the row: part 0's envelope (i = 2) takes entry 5, tag
    // 1027, at x 469 + 12 = 481.
    for (int i : order)
        *pastes[i] = AddNoteButton(this, listener, kArrowTags[part][3 + i], bitmap, arrowX[i] + 12, 4);
    bitmap->forget();
}

COscAView::COscAView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : COscPanel(size, frame, listener, background, 0)
{
}

COscBView::COscBView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : COscPanel(size, frame, listener, background, 1)
{
}

}  // namespace VSTGUI
