// A stand-in for the SarnWyx editor around its control actions: a desktop window with a frame,
// the control table as an array the test fills, a small layout table, and a real plug-in.
#pragma once

#include "sarn/editor/FxBoxes.h"
#include "sarn/editor/MenuButtons.h"
#include "sarn/editor/SarnEditorActions.h"
#include "sarn/editor/SarnKeyboard.h"
#include "sarn/editor/Wheels.h"
#include "sarn/engine/Patch.h"
#include "sarn/plugin/VstSynth.h"

#include "platform/Desktop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace sarnedtest {

namespace fs = std::filesystem;

// Each test drives real controls through a real frame and reads the outcome from a real synth.
// Mouse events enter at the frame, reach a control, and come back to the editor as its listener,
// which writes parameters to the synth; the synth hands them to its engine when a block is
// rendered. The editor subclass answers lookups from plain arrays and records the calls that would
// change the view, so tests can compare them. The fixture builds synth, window, editor and frame
// in that order, and a test adds its controls afterwards.
inline VstIntPtr fakeHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The frame asks this for the knob mode (linear, as the editor sets it) and the gestures.
struct FrameEditor : public VSTGUIEditorInterface {
    int32_t getKnobMode() const override { return kLinearMode; }
    std::vector<long> began, ended;
    void beginEdit(long index) override { began.push_back(index); }
    void endEdit(long index) override { ended.push_back(index); }
};

class FakeEditor : public SarnEditorActions {
public:
    explicit FakeEditor(VstSynth* plugin) : SarnEditorActions(plugin) {}
    // Rows the test has not filled give null just like rows out of range, so the editor's actions
    // run here with most of their controls absent.
    CControl* control(int row) const override { return row >= 0 && row < kNumCtlRows ? controls[row] : nullptr; }
    CFrame* editorFrame() const override { return frame; }
    void layoutRow(int row, int32_t out[4]) const override
    {
        for (int k = 0; k < 4; ++k)
            out[k] = layout[row][k];
    }
    // Records the rectangle without moving a control, which lets a test check the placement of a
    // row that has no control.
    void setControlRect(int row, const int32_t r[4]) override
    {
        for (int k = 0; k < 4; ++k)
            rects[row][k] = r[k];
    }
    CBitmap* picture(int) const override { return nullptr; }
    void changeTVView(int p) override { panes.push_back(p); }
    void changeFxKbView(int v) override { views.push_back(v); }

    // Puts a control into the table and onto the frame.
    template <class T>
    T* add(int row, T* c)
    {
        // The frame owns the control from here on and deletes it with itself, so the table and the
        // returned pointer must not be used after that.
        controls[row] = c;
        frame->addView(c);
        return c;
    }

    std::array<CControl*, kNumCtlRows> controls{};
    std::array<std::array<int32_t, 4>, kNumCtlRows> layout{};
    std::array<std::array<int32_t, 4>, kNumCtlRows> rects{};
    CFrame* frame = nullptr;
    std::vector<int> panes, views;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep tests that run in parallel processes out of each other's
        // directories.
        root = fs::temp_directory_path() / ("sarn-editor-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // Set before the synth is built, so that whatever reads it during construction already
        // sees the scratch directory.
        setenv("PLUGIN_FS_ROOT", root.c_str(), 1);
        platform::desktop::reset();
        synth = std::make_unique<VstSynth>(&fakeHost);
        synth->setSampleRate(44100.0f);
        synth->setBlockSize(512);
        synth->setProgram(0);
        window = platform::desktop::createWindow(0, 40, 839, 609, true);
        editor = std::make_unique<FakeEditor>(synth.get());
        editor->frame = new CFrame(CRect(0, 0, 839, 609), window, &frameEditor);
    }
    void TearDown() override
    {
        // Teardown goes from user to used: the controls die with the frame while their listener,
        // the editor, still exists, and the synth outlives the editor that was given a pointer to
        // it.
        editor->releaseLearnMenu();
        delete editor->frame;
        editor.reset();
        DisposeWindow(window);
        synth.reset();
        platform::desktop::reset();
        fs::remove_all(root);
        unsetenv("PLUGIN_FS_ROOT");
    }

    CFrame* frame() { return editor->frame; }
    void click(CCoord x, CCoord y, long buttons = kLButton)
    {
        CPoint p(x, y);
        frame()->onMouseDown(p, buttons);
        // A fresh point, because the frame takes the first by reference and could have altered it.
        CPoint q(x, y);
        frame()->onMouseUp(q, buttons);
    }
    void render(int n)
    {
        // Filled with ones, so silence in the result shows that the synth wrote the buffer.
        left.assign(static_cast<size_t>(n), 1.0f);
        right.assign(static_cast<size_t>(n), 1.0f);
        float* out[2] = {left.data(), right.data()};
        synth->processReplacing(nullptr, out, n);
    }

    fs::path root;
    std::unique_ptr<VstSynth> synth;
    WindowRef window = nullptr;
    FrameEditor frameEditor;
    std::unique_ptr<FakeEditor> editor;
    std::vector<float> left, right;
};

// Power of one frequency in a signal (Goertzel, Hann window).
inline double tonePower(const std::vector<float>& x, double hz, double fs)
{
    const double w = 2.0 * M_PI * hz / fs;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) {
        // Needs at least two samples: with one, the division is 0/0.
        const double win = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
        const double s0 = x[i] * win + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Not normalised: a full-scale sine at hz gives about (n/4) squared, some 16,000 for 512
    // samples, so only signals of equal length compare directly.
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

} // namespace sarnedtest
