#include "pravex/editor/VSTGUIAUView.h"

#include "pravex/editor/CSynthEditor.h"

namespace OSTDIG {

namespace {
// The editor's idle timer: first after a second, then 24 times a second.
constexpr Float32 kFirstIdle = 1.0f;
constexpr Float32 kIdleInterval = 1.0f / 24.0f;
}  // namespace

VSTGUIAUView::VSTGUIAUView(AudioUnitCarbonView instance) : AUCarbonViewBase(instance) {}

VSTGUIAUView::~VSTGUIAUView()
{
    RemoveEventLoopTimer();
    if (mEditor) {
        mEditor->close();
        delete mEditor;
        mEditor = nullptr;
    }
}

// The kit has placed the view's pane already, so the offsets are not used.
OSStatus VSTGUIAUView::CreateUI(Float32, Float32)
{
    if (!GetEditAudioUnit())
        return noErr;
    mEditor = new VSTGUI::CSynthEditor(GetEditAudioUnit());
    mEditor->open(GetCarbonWindow());
    VSTGUI::CFrame* frame = mEditor->getFrame();
    ControlRef control = frame ? frame->getPlatformControl() : nullptr;
    if (!control)
        return noErr;
    EmbedControl(control);
    VSTGUI::CRect size;
    frame->getViewSize(size);
    SizeControl(static_cast<SInt16>(size.width()), static_cast<SInt16>(size.height()));
    CreateEventLoopTimer(kFirstIdle, kIdleInterval);
    HIViewSetVisible(control, true);
    frame->invalid();
    return noErr;
}

void VSTGUIAUView::RespondToEventTimer(EventLoopTimerRef)
{
    if (mEditor)
        mEditor->doIdleStuff();
}

}  // namespace OSTDIG

