// The Carbon Audio Unit view of Pravex1Demo ('auvw'/'prv1'/'OSTR'): it creates one CSynthEditor
// for the instance it shows, opens it in the host's window, embeds the editor's frame in its
// pane and idles the editor on an event-loop timer. Main thread only.
#pragma once

#include "platform/sdk/au/AUCarbonViewBase.h"

namespace VSTGUI {
class CSynthEditor;
}

namespace OSTDIG {

class VSTGUIAUView : public AUCarbonViewBase {
public:
    explicit VSTGUIAUView(AudioUnitCarbonView instance);
    ~VSTGUIAUView() override;

    OSStatus CreateUI(Float32 xOffset, Float32 yOffset) override;
    void RespondToEventTimer(EventLoopTimerRef timer) override;

    VSTGUI::CSynthEditor* Editor() const { return mEditor; }

private:
    VSTGUI::CSynthEditor* mEditor = nullptr;
};

}  // namespace OSTDIG
