// A periodic timer on the main event loop: every fireTime milliseconds it sends
// notify(timer, CVSTGUITimer::kMsgTimer) to its receiver. Tooltips are accepted and not shown.
#pragma once

#include "VSTGUIBase.h"

#include <Carbon/Carbon.h>

BEGIN_NAMESPACE_VSTGUI

class CVSTGUITimer : public CBaseObject {
public:
    static IdStringPtr kMsgTimer;

    // receiver is not owned; fireTime in milliseconds (at least 1).
    CVSTGUITimer(CBaseObject* receiver, int fireTime = 100);
    ~CVSTGUITimer() override;

    bool start();
    bool stop();
    bool isRunning() const { return timer != nullptr; }
    // Takes effect at the next start (and restarts a running timer).
    bool setFireTime(int newFireTime);
    int getFireTime() const { return fireTime; }

private:
    static void fired(EventLoopTimerRef, void* data);

    CBaseObject* receiver;
    int fireTime;
    EventLoopTimerRef timer = nullptr;
};

// Takes the frame and delay a tooltip would need; nothing is kept, as nothing is shown.
class CTooltipSupport : public CBaseObject {
public:
    explicit CTooltipSupport(CFrame* frame, int delay = 1000) {}
};

END_NAMESPACE_VSTGUI
