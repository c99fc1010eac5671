/*
 * Gives tests a view that fills its rectangle with one colour and writes what happens to it into a
 * list of strings held by the test. Drawing, mouse and invalidation calls go through note(), which
 * joins the view's name and the event; a wheel turn only leaves its distance in a field. A copy
 * from newCopy() keeps the pointer and so writes to the same list.
 */
#pragma once
// A view for tests: fills its size with one colour and records the events it receives.

#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CView.h"

#include <string>
#include <vector>

namespace views_test {

struct RecordingView : Tenro::CView
{
    RecordingView(const Tenro::CRect& size, Tenro::CColor c = {255, 0, 0, 255}, std::vector<std::string>* log = nullptr,
                  const char* name = "")
        : CView(size), colour(c), log(log), name(name)
    {
    }
    ~RecordingView() override { ++destroyed(); }

    Tenro::CView* newCopy() const override { return new RecordingView(*this); }
    void draw(Tenro::CDrawContext* context) override
    {
        context->setFillColor(colour);
        context->drawRect(m_size, Tenro::kDrawFilled);
        note("draw");
        setDirty(false);
    }
    long onMouseDown(Tenro::CPoint& where, const long&) override
    {
        lastPoint = where;
        note("down");
        return downResult;
    }
    long onMouseUp(Tenro::CPoint& where, const long&) override
    {
        lastPoint = where;
        note("up");
        return 1;
    }
    void mouse(Tenro::CDrawContext*, Tenro::CPoint&, long) override { note("mouse"); }
    bool onWheel(const Tenro::CPoint&, const float& distance, const long&) override
    {
        wheel = distance;
        return true;
    }
    void invalidRect(Tenro::CRect rect) override
    {
        // Noted before the base class decides, so a call on a detached or hidden view is recorded
        // too.
        note("invalidRect");
        CView::invalidRect(rect);
    }
    void note(const char* what)
    {
        if (log)
            log->push_back(name + ":" + what);
    }
    static int& destroyed()
    {
        static int count = 0;
        return count;
    }

    Tenro::CColor colour;
    // Not owned: null turns recording off, otherwise the list must outlive the view.
    std::vector<std::string>* log;
    std::string name;
    long downResult = 1;
    Tenro::CPoint lastPoint;
    float wheel = 0;
};

} // namespace views_test
