/*
 * Wraps a repeating Carbon event loop timer that calls the receiver's notify; a non-null timer
 * reference means it is running.
 */
#include "CVSTGUITimer.h"

BEGIN_NAMESPACE_VSTGUI

IdStringPtr CVSTGUITimer::kMsgTimer = "timer fired";

CVSTGUITimer::CVSTGUITimer(CBaseObject* receiver, int fireTime)
    : receiver(receiver), fireTime(fireTime < 1 ? 1 : fireTime) {}

// Stopping here keeps the event loop from calling fired with a deleted object.
CVSTGUITimer::~CVSTGUITimer() { stop(); }

bool CVSTGUITimer::start() {
    if (timer) return true;
    // Carbon takes seconds: 100 ms becomes 0.1, used for both the first delay and the interval.
    double period = fireTime / 1000.0;
    return InstallEventLoopTimer(GetMainEventLoop(), period, period, fired, this, &timer) == noErr;
}

bool CVSTGUITimer::stop() {
    if (!timer) return false;
    RemoveEventLoopTimer(timer);
    timer = nullptr;
    return true;
}

bool CVSTGUITimer::setFireTime(int newFireTime) {
    fireTime = newFireTime < 1 ? 1 : newFireTime;
    // start leaves a running timer alone, so the new period needs a stop first.
    if (timer) {
        stop();
        start();
    }
    return true;
}

void CVSTGUITimer::fired(EventLoopTimerRef, void* data) {
    auto* t = static_cast<CVSTGUITimer*>(data);
    if (t->receiver) {
        t->remember();  // the receiver may release the timer
        t->receiver->notify(t, kMsgTimer);
        t->forget();
    }
}

END_NAMESPACE_VSTGUI
