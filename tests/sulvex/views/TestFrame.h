#pragma once
// A stand-in root for view tests: a container that plays the frame and records what the views
// ask of it.

#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CViewContainer.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <vector>

namespace Tenro {

class CFrame : public CViewContainer
{
public:
    explicit CFrame(const CRect& size) : CViewContainer(size, nullptr, nullptr)
    {
        m_parentFrame = this;
        m_attached = true;
        setDirty(false);
    }
    // The children leave while the records below still exist.
    ~CFrame() override { removeAll(true); }
    void invalidRect(CRect rect) override { invalidated.push_back(rect); }

    std::vector<CRect> invalidated;
    std::vector<CView*> removedViews;
    CView* focusView = nullptr;
    std::vector<long> edits; // +tag for a begin, -tag - 1000 for an end
    long ticks = 1000;
    CPoint mouse;
    int idleCalls = 0;
    int contextsMade = 0;
};

} // namespace Tenro
