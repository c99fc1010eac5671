// Shared helpers of the kit's tests, compiled once per face: a desktop window with a frame, a
// listener that records what it hears, and bitmaps written as bundle resources.
#pragma once

#include "vstgui.h"

#include "platform/Clock.h"
#include "platform/Desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#define KIT_CAT2(a, b) a##b
#define KIT_CAT(a, b) KIT_CAT2(a, b)
// One test suite per face: Kit300, Kit350, Kit360.
#define KIT_TEST(suite, name) TEST(KIT_CAT(suite, VSTGUI_FACE), name)

namespace kittest {
inline namespace VSTGUI_FACE_NAMESPACE {

struct Listener : public CControlListener {
    std::vector<float> values;  // value at each valueChanged
    std::vector<long> tags;
    int begins = 0, ends = 0;
#if VSTGUI_FACE == 300
    void valueChanged(CDrawContext*, CControl* c) override {
#else
    void valueChanged(CControl* c) override {
#endif
        values.push_back(c->getValue());
        tags.push_back(c->getTag());
    }
#if VSTGUI_FACE >= 350
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
#endif
};

// An editor interface that counts the gestures and answers a knob mode.
struct Editor : public VSTGUIEditorInterface {
    int32_t mode = kLinearMode;
    std::vector<long> began, ended;
    int idles = 0;
    int32_t getKnobMode() const override { return mode; }
    void beginEdit(long index) override { began.push_back(index); }
    void endEdit(long index) override { ended.push_back(index); }
    void doIdleStuff() override { ++idles; }
};

// A 300 x 200 desktop window with a frame over all of it.
struct Window {
    WindowRef window = nullptr;
    CFrame* frame = nullptr;
    Editor editor;
    explicit Window(int w = 300, int h = 200, bool composited = true) {
        platform::desktop::reset();
        window = platform::desktop::createWindow(40, 60, w, h, composited);
        frame = new CFrame(CRect(0, 0, w, h), window, &editor);
        frame->setBackgroundColor(kBlackCColor);
    }
    ~Window() {
        delete frame;
        DisposeWindow(window);
        platform::desktop::reset();
    }
    // The pixel at (x, y) of the window surface as {r, g, b}.
    std::vector<int> pixel(int x, int y) const {
        platform::Surface s = platform::windowSurface(window);
        const uint8_t* p = s.pixels + static_cast<size_t>(y) * s.rowBytes + static_cast<size_t>(x) * 4;
        return {p[2], p[1], p[0]};
    }
    void draw() {
        frame->setDirty(true);
        frame->idle();
    }
};

// A bundle folder in a temporary directory whose Resources hold the bitmaps tests write; it
// becomes gBundleRef while it lives.
struct ResourceBundle {
    std::string root;
    std::string resources;
    ResourceBundle();
    ~ResourceBundle();
    // Writes Resources/bmp%05d.png from straight RGBA pixels.
    void writeBitmap(long id, int w, int h, const std::vector<uint8_t>& rgba) const;
    // A strip of `frames` frames, each w x h, frame i filled with grey level 10 * i (opaque).
    void writeStrip(long id, int w, int h, int frames) const;
};

}  // namespace VSTGUI_FACE_NAMESPACE
}  // namespace kittest
