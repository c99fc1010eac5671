/*
 * Shows the wrapped plug-in's own editor inside a Carbon pane and keeps it idling. CreateUI
 * fetches the plug-in pointer from the unit, opens the editor, embeds its control and starts the
 * timer; the destructor and detach undo this. A process-wide set behind a mutex records the views
 * that exist, so a stored view address can be checked before it is used, and unitDisposed searches
 * the same set for the views that must let go of a unit.
 */
#include "sarn/auwrapper/AUVSTView.h"

#include "plugguieditor.h"
#include "sarn/auwrapper/Sarn.h"

#include <mutex>
#include <set>
#include <vector>

namespace {

// The views that exist, process-wide.
std::mutex& liveMutex()
{
    static std::mutex m;
    return m;
}

std::set<const void*>& liveViews()
{
    static std::set<const void*> s;
    return s;
}

constexpr Float32 kNotificationInterval = 0.1f;
constexpr EventTimerInterval kIdleInterval = 0.05;

} // namespace

AUVSTView::AUVSTView(AudioUnitCarbonView instance) : AUCarbonViewBase(instance, kNotificationInterval)
{
    std::lock_guard<std::mutex> lock(liveMutex());
    liveViews().insert(this);
}

// After detach the plug-in and unit pointers are null, so only the removal from the set is left to
// do here.
AUVSTView::~AUVSTView()
{
    if (m_pPlugin && m_bEditorOpen)
        dispatch(effEditClose, 0, 0, nullptr);
    m_bEditorOpen = false;
    if (AudioUnit unit = GetEditAudioUnit()) {
        // Null is the value that unregisters; the unit accepts it without asking whether the view
        // is live.
        void* none = nullptr;
        AudioUnitSetProperty(unit, Sarn::kPrivateView, kAudioUnitScope_Global, 0, &none, sizeof none);
    }
    if (m_timer)
        ::RemoveEventLoopTimer(m_timer);
    m_timer = nullptr;
    std::lock_guard<std::mutex> lock(liveMutex());
    liveViews().erase(this);
}

bool AUVSTView::isLive(const void* view)
{
    std::lock_guard<std::mutex> lock(liveMutex());
    return liveViews().count(view) != 0;
}

void AUVSTView::unitDisposed(AudioUnit unit, const AUVSTPlugin* plugin)
{
    std::vector<AUVSTView*> editing;
    {
        std::lock_guard<std::mutex> lock(liveMutex());
        for (const void* v : liveViews()) {
            auto* view = static_cast<AUVSTView*>(const_cast<void*>(v));
            // Either match is enough. The null tests keep a view that has not fetched its plug-in
            // yet from matching a null argument.
            if ((unit && view->GetEditAudioUnit() == unit) || (plugin && view->m_pPlugin == plugin))
                editing.push_back(view);
        }
    }
    // Outside the lock: closing the editor may ask whether a view is live.
    for (AUVSTView* view : editing)
        view->detach();
}

void AUVSTView::detach()
{
    if (m_pPlugin && m_bEditorOpen)
        dispatch(effEditClose, 0, 0, nullptr);
    m_bEditorOpen = false;
    // With both pointers null, dispatch returns 0, CreateUI stops at its unit check and the
    // destructor leaves the unit's property alone.
    m_pPlugin = nullptr;
    mEditAudioUnit = nullptr;
    if (m_timer)
        ::RemoveEventLoopTimer(m_timer);
    m_timer = nullptr;
}

VstIntPtr AUVSTView::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr)
{
    AEffect* effect = m_pPlugin ? m_pPlugin->getAeffect() : nullptr;
    return effect ? effect->dispatcher(effect, opcode, index, value, ptr, 0.0f) : 0;
}

OSStatus AUVSTView::CreateUI(Float32 xOffset, Float32 yOffset)
{
    AudioUnit unit = GetEditAudioUnit();
    if (!unit)
        return -1;
    if (!m_pPlugin) {
        void* p = nullptr;
        UInt32 size = sizeof p;
        if (AudioUnitGetProperty(unit, Sarn::kPrivatePlugin, kAudioUnitScope_Global, 0, &p, &size) != noErr ||
            size != sizeof p || !p)
            return -1;
        m_pPlugin = static_cast<AUVSTPlugin*>(p);
    }
    if (m_bEditorOpen) {
        dispatch(effEditClose, 0, 0, nullptr);
        m_bEditorOpen = false;
    }
    // Registered before the editor opens, so that a sizeWindow call made while it opens already
    // finds this view.
    void* self = this;
    AudioUnitSetProperty(unit, Sarn::kPrivateView, kAudioUnitScope_Global, 0, &self, sizeof self);
    dispatch(effEditOpen, 0, 0, GetCarbonWindow());
    m_bEditorOpen = true;

    auto* editor = dynamic_cast<VSTGUI::PluginGUIEditor*>(m_pPlugin->getEditor());
    VSTGUI::CFrame* frame = editor ? editor->getFrame() : nullptr;
    ControlRef control = frame ? frame->getPlatformControl() : nullptr;
    if (!control)
        return -1;
    ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect);
    // If the editor supplies no rectangle, the pane keeps the size it had.
    if (rect) {
        m_nWidth = rect->right - rect->left;
        m_nHeight = rect->bottom - rect->top;
    }
    HIViewMoveBy(control, static_cast<int>(xOffset), static_cast<int>(yOffset));
    EmbedControl(control);
    SizeControl(static_cast<SInt16>(m_nWidth), static_cast<SInt16>(m_nHeight));
    HIViewSetVisible(control, true);
    frame->setDirty(true);

    // A repeated CreateUI keeps the timer that is already running instead of installing a second
    // one.
    if (!m_timer)
        InstallEventLoopTimer(GetMainEventLoop(), 0.0, kIdleInterval, &AUVSTView::MyEventLoopTimerCallback, this,
                              &m_timer);
    return noErr;
}

void AUVSTView::setSize(int32_t width, int32_t height)
{
    // SizeControl takes 16-bit sizes: a width of 40000 would wrap to a negative number, so such
    // sizes are ignored and the old one stays.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return;
    m_nWidth = width;
    m_nHeight = height;
    SizeControl(static_cast<SInt16>(width), static_cast<SInt16>(height));
}

void AUVSTView::MyEventLoopTimerCallback(EventLoopTimerRef, void* user)
{
    auto* view = static_cast<AUVSTView*>(user);
    if (view && view->m_bEditorOpen)
        view->dispatch(effEditIdle, 0, 0, nullptr);
}

OSStatus AUVSTViewDispatch(ComponentParameters* params, AUVSTView* object)
{
    return ComponentEntryPoint<AUVSTView>::Dispatch(params, object);
}
