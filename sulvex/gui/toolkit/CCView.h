#pragma once
// One node of a container's child list; it holds one reference on its view.

namespace Tenro {

class CView;

class CCView
{
public:
    explicit CCView(CView* view);
    ~CCView();
    CCView(const CCView&) = delete;
    CCView& operator=(const CCView&) = delete;

    CView* pView;
    CCView* pNext = nullptr;
    CCView* pPrevious = nullptr;
};

} // namespace Tenro
