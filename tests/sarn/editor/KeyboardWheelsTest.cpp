// The on-screen keyboard (hit maths, the notes it plays and the sound they make) and the wheels.
#include "EditorFixture.h"
#include "PitchMeasure.h"

using namespace sarnedtest;
using namespace sarnparam;

namespace {

// Pointer positions become keys, velocities and notes, and wheel movements become parameter
// values. Tests send events through the frame, or call the editor as the engine would, then look
// at three places in turn: the control, the synth's parameter and the rendered sound or engine
// state. The last changes only when a block is rendered, hence the render calls between an action
// and its check.
class KeyboardTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        keyboard = editor->add(347, new CKeyboardCtrl(CRect(147, 504, 813, 609), editor.get(), 347));
    }
    CKeyboardCtrl* keyboard = nullptr;
};

} // namespace

// getHoverKey also updates the velocity, which is read straight after it. The order of the cases
// matters: the point at x 813 expects the 0 left by the case before it. On white keys the expected
// velocity rises by about 1.24 per pixel from y 501 (510 gives 11, 600 gives 123) and stops at
// 127; black keys climb faster, with 125 already at y 568.
TEST_F(KeyboardTest, KeyAndVelocityUnderThePointer)
{
    struct Case {
        CCoord x, y;
        int key, velocity;
    } cases[] = {
        {150, 600, 0, 123}, {150, 510, 0, 11},  {161, 520, 1, 35},  {161, 580, 0, 98},
        {200, 520, 4, 23},  {146, 502, 0, 1},   {146, 501, 0, 0},
        {813, 560, 59, 0}, // beyond the keys: the highest, velocity as before
        {805, 608, 59, 127}, {146 + 133 + 13, 568, 13, 125},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyboard->getHoverKey(CPoint(c.x, c.y)), c.key) << c.x << ", " << c.y;
        EXPECT_EQ(keyboard->velocity(), c.velocity) << c.x << ", " << c.y;
    }
}

TEST_F(KeyboardTest, ClickPlaysTheNoteInTheNextBlock)
{
    // The Init Patch with its effect units off: one plain voice.
    for (int i = 0; i < kNumPatchParams; ++i)
        synth->setParameter(i, initpatch.param[i]);
    // Must follow the patch copy, which would otherwise set these switches again.
    for (int i = kPhaserOn; i <= kEq2On; ++i)
        synth->setParameter(i, 0.0f);
    synth->setParameter(kArpOn, 0.0f);
    render(512);
    render(512);
    for (float v : left)
        ASSERT_EQ(v, 0.0f);

    CPoint p(150, 600);
    frame()->onMouseDown(p, kLButton);
    EXPECT_TRUE(editor->keyHeld(0));
    render(512);
    double energy = 0.0;
    for (float v : left)
        energy += static_cast<double>(v) * v;
    EXPECT_GT(energy, 0.0) << "the note sounds in the first block after the click";

    std::vector<float> tone;
    // 40 blocks are 20,480 samples, about 0.46 s or 15 periods of this low note. Note 24 is 440 *
    // 2^((24 - 69) / 12) = 32.70 Hz, and the tolerance is about a tenth of a semitone.
    for (int b = 0; b < 40; ++b) {
        render(512);
        tone.insert(tone.end(), left.begin(), left.end());
    }
    EXPECT_NEAR(pitchHz(tone, 44100.0), 32.70, 0.2) << "note 24, C1";

    CPoint q(150, 600);
    frame()->onMouseUp(q, kLButton);
    EXPECT_FALSE(editor->keyHeld(0));
    EXPECT_TRUE(editor->keyRedraw(0));
}

// Key k stands for note 24 + k, so 24 and 83 are the first and last keys, while 23 and 84 fall
// just outside and must leave no mark.
TEST_F(KeyboardTest, MidiNotesMarkOnlyTheKeysShown)
{
    editor->PressKeyFromEngine(24, true);
    editor->PressKeyFromEngine(83, true);
    editor->PressKeyFromEngine(23, true);
    editor->PressKeyFromEngine(84, true);
    EXPECT_TRUE(editor->keyHeld(0));
    EXPECT_TRUE(editor->keyHeld(59));
    int held = 0;
    for (int k = 0; k < SarnEditorActions::kNumKeys; ++k)
        held += editor->keyHeld(k);
    EXPECT_EQ(held, 2);
    editor->PressKeyFromEngine(24, false);
    EXPECT_FALSE(editor->keyHeld(0));
}

TEST_F(EditorTest, WheelsStepAndThePitchWheelSpringsBack)
{
    auto* mod = editor->add(kModWheel, new CKeyboardWheel(CRect(40, 500, 58, 574), editor.get(), kModWheel, nullptr, false));
    auto* pitch = editor->add(kPitchWheel, new CKeyboardWheel(CRect(80, 500, 98, 574), editor.get(), kPitchWheel, nullptr, true));
    mod->setWheelInc(0.01f);
    pitch->setWheelInc(0.01f);
    pitch->setValue(0.5f);
    synth->setParameter(kModWheel, 0.0f);
    mod->setValue(0.0f);

    // Three wheel steps up.
    for (int k = 0; k < 3; ++k)
        frame()->onWheel(CPoint(45, 520), kMouseWheelAxisY, 1.0f, 0);
    EXPECT_NEAR(mod->getValue(), 0.03f, 1e-6);
    EXPECT_NEAR(synth->getParameter(kModWheel), 0.03f, 1e-6);

    // The modulation wheel keeps a dragged value; the pitch wheel returns to the centre.
    CPoint a(45, 540), b(45, 500);
    frame()->onMouseDown(a, kLButton);
    frame()->onMouseMoved(b, kLButton);
    frame()->onMouseUp(b, kLButton);
    const float dragged = mod->getValue();
    // Dragging is relative: 40 pixels up add 0.20 to the 0.03 left by the wheel steps, or 0.005
    // per pixel.
    EXPECT_NEAR(dragged, 0.23f, 1e-5);
    EXPECT_NEAR(synth->getParameter(kModWheel), dragged, 1e-6);

    // The drag ends above the wheel's top edge at y 500 and still counts.
    CPoint c(85, 540), d(85, 480);
    frame()->onMouseDown(c, kLButton);
    frame()->onMouseMoved(d, kLButton);
    EXPECT_GT(pitch->getValue(), 0.7f);
    render(64);
    EXPECT_GT(synth->engine().m_dPitchWheel, 0.4);
    frame()->onMouseUp(d, kLButton);
    EXPECT_EQ(pitch->getValue(), 0.5f);
    render(64);
    EXPECT_EQ(synth->engine().m_dPitchWheel, 0.0) << "the centre value reached the engine";

    EXPECT_EQ(CKeyboardWheel::frameOffset(1.0f), 0);
    // The picture is a strip of 91 frames, each 74 pixels high like the wheel itself, with the
    // highest value at the top; 0.5 selects frame 45.
    EXPECT_EQ(CKeyboardWheel::frameOffset(0.0f), 90 * 74);
    EXPECT_EQ(CKeyboardWheel::frameOffset(0.5f), 45 * 74);
}
