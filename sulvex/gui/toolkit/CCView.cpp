/*
 * Holds one reference on a view, or none for null, from construction to destruction.
 */
#include "sulvex/gui/toolkit/CCView.h"

#include "sulvex/gui/toolkit/CView.h"

namespace Tenro {

CCView::CCView(CView* view) : pView(view)
{
    if (pView)
        pView->remember();
}

CCView::~CCView()
{
    if (pView)
        pView->forget();
}

} // namespace Tenro
