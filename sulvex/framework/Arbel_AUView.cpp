/*
 * Keeps a process-wide set of the views that exist, so that a unit being disposed of can make the
 * views that edit it let go first. CreateUI fetches the instance from the unit, opens the
 * instance's editor in the Carbon window and embeds its control; unitDisposed or the destructor
 * closes that editor again. After detach both pointers are null, which turns registerView and the
 * editor part of the destructor into no-ops.
 */
#include "sulvex/framework/Arbel_AUView.h"

#include <Carbon/Carbon.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "sulvex/framework/ArbelAU.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/editor/CTenrosaEditor.h"

extern "C" OSStatus Arbel_AUViewEntry(ComponentParameters* params, Arbel_AUView* obj) {
    return ComponentEntryPoint<Arbel_AUView>::Dispatch(params, obj);
}

namespace {

// The views that exist now, so that a unit going away finds those that edit it.
std::mutex& liveMutex() {
    // Allocated once and not freed, so the mutex, like the set below, still exists for a view
    // destroyed while static objects are torn down at exit.
    static std::mutex* m = new std::mutex;
    return *m;
}
std::set<Arbel_AUView*>& liveViews() {
    static auto* views = new std::set<Arbel_AUView*>;
    return *views;
}

}  // namespace

Arbel_AUView::Arbel_AUView(AudioUnitCarbonView instance) : AUCarbonViewBase(instance, 0.1f) {
    std::lock_guard<std::mutex> lock(liveMutex());
    liveViews().insert(this);
}

void Arbel_AUView::unitDisposed(AudioUnit unit, const Arbel::ArbelOS* instance) {
    std::vector<Arbel_AUView*> editing;
    {
        std::lock_guard<std::mutex> lock(liveMutex());
        // Each argument is tested for null first: a view that is detached or not yet opened holds
        // null pointers and would otherwise match a null argument.
        for (Arbel_AUView* view : liveViews())
            if ((unit && view->mEditAudioUnit == unit) || (instance && view->m_instance == instance))
                editing.push_back(view);
    }
    // Outside the lock: closing the editor may run code that opens or closes views.
    for (Arbel_AUView* view : editing) view->detach();
}

void Arbel_AUView::detach() {
    if (m_instance)
        if (CTenrosaEditor* editor = m_instance->getEditor()) editor->close();
    // With both pointers cleared, the destructor calls neither the unit nor the instance, which
    // may be gone by then.
    m_instance = nullptr;
    mEditAudioUnit = nullptr;
    RemoveEventLoopTimer();
}

Arbel_AUView::~Arbel_AUView() {
    {
        // Leaving the set comes first, so that unitDisposed no longer picks up a view that is
        // being destroyed.
        std::lock_guard<std::mutex> lock(liveMutex());
        liveViews().erase(this);
    }
    registerView(nullptr);
    if (m_instance)
        if (CTenrosaEditor* editor = m_instance->getEditor()) editor->close();
    if (m_bundle) CFRelease(m_bundle);
    m_bundle = nullptr;
}

// The unit keeps the view's pointer itself (a pointer-sized value).
void Arbel_AUView::registerView(void* view) {
    if (mEditAudioUnit)
        AudioUnitSetProperty(mEditAudioUnit, Arbel::ArbelAU::kPropertyView, kAudioUnitScope_Input, 0, &view,
                             sizeof(view));
}

OSStatus Arbel_AUView::CreateUI(Float32 xOffset, Float32 yOffset) {
    if (!m_instance) {
        void* instance = nullptr;
        UInt32 size = sizeof(instance);
        // The property carries a raw pointer, so an answer of another size is refused. The
        // instance then stays null and the editor test below ends the call with an error.
        if (AudioUnitGetProperty(mEditAudioUnit, Arbel::ArbelAU::kPropertyInstance, kAudioUnitScope_Input, 0,
                                 &instance, &size) == noErr &&
            size == sizeof(instance))
            m_instance = static_cast<Arbel::ArbelOS*>(instance);
    }
    registerView(this);
    if (!m_bundle) {
        if (!Tenro::gBundleRef) {
            std::fprintf(stderr, "ERROR opening the bundle!\n");
            return kAudioUnitErr_FailedInitialization;
        }
        m_bundle = Tenro::gBundleRef;
        // Balances the CFRelease in the destructor; the null test above keeps a second CreateUI
        // from retaining again.
        CFRetain(m_bundle);
    }
    CTenrosaEditor* editor = m_instance ? m_instance->getEditor() : nullptr;
    // An instance without an editor has nothing to show.
    if (!editor) return kAudioUnitErr_FailedInitialization;

    // The bundle's resource map stays open while the editor opens. Opening it can change the
    // current resource file, so the old one is remembered here and put back before the map is
    // closed.
    const SInt16 resources = CurResFile();
    const CFBundleRefNum map = CFBundleOpenBundleResourceMap(m_bundle);
    editor->open(GetCarbonWindow());
    ERect* rect = nullptr;
    editor->getRect(&rect);
    if (rect) {
        m_width = rect->right - rect->left;
        m_height = rect->bottom - rect->top;
    }
    if (Tenro::CFrame* frame = editor->getFrame())
        if (ControlRef control = frame->getPlatformControl()) {
            // Whole pixels only: an offset of 10.7 moves the control by 10.
            HIViewMoveBy(control, std::trunc(xOffset), std::trunc(yOffset));
            EmbedControl(control);
        }
    SizeControl(static_cast<SInt16>(m_width), static_cast<SInt16>(m_height));
    UseResFile(resources);
    CFBundleCloseBundleResourceMap(m_bundle, map);
    return noErr;
}
