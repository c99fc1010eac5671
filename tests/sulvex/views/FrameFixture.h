#pragma once
// A real frame for view tests, in a desktop window of its own size, with an editor that records
// what the views ask of it. The frame also records the invalidations and removed views it sees.

#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFrame.h"

#include "platform/Clock.h"
#include "platform/Desktop.h"

#include <functional>
#include <vector>

namespace views_test {

struct RecordingEditor : Tenro::VSTGUIEditorInterface
{
    void doIdleStuff() override
    {
        ++idleCalls;
        if (onIdle)
            onIdle();
    }
    long getKnobMode() const override { return knobMode; }
    void beginEdit(long index) override { edits.push_back(index); }
    void endEdit(long index) override { edits.push_back(-index - 1000); }

    std::vector<long> edits; // +tag for a begin, -tag - 1000 for an end
    int idleCalls = 0;
    long knobMode = 0;
    std::function<void()> onIdle; // runs at every idle call, e.g. to move the pointer in a poll

};

// Made before the frame, destroyed after it.
struct FrameWindow
{
    FrameWindow(const Tenro::CRect& size, bool composited)
        : window(platform::desktop::createWindow(40, 30, int(size.width()), int(size.height()), composited))
    {
    }
    ~FrameWindow() { DisposeWindow(window); }
    WindowRef window;
    RecordingEditor editor;
};

class RecordingFrame : public FrameWindow, public Tenro::CFrame
{
public:
    explicit RecordingFrame(const Tenro::CRect& size, bool composited = true)
        : FrameWindow(size, composited), CFrame(size, window, &editor)
    {
        setDirty(false);
    }
    // The children leave while the records below still exist.
    ~RecordingFrame() override { removeAll(true); }

    void invalidRect(Tenro::CRect rect) override
    {
        invalidated.push_back(rect);
        CFrame::invalidRect(rect);
    }
    void onViewRemoved(Tenro::CView* view) override
    {
        removedViews.push_back(view);
        CFrame::onViewRemoved(view);
    }

    // The frame's millisecond clock reads ms (rounded down to the 60 Hz tick).
    static void setTicks(long ms) { platform::useFakeClock((double(ms) * 60.0 / 1000.0 + 0.5) / 60.0); }
    // The pointer over the frame's window at where.
    void setMouse(const Tenro::CPoint& where) { platform::desktop::mouseMove(window, where.x, where.y); }

    std::vector<Tenro::CRect> invalidated;
    std::vector<Tenro::CView*> removedViews;
};

} // namespace views_test
