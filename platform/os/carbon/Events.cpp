// The Carbon Event Manager: events, handler chains, the event loop and its timers, polled input.
#include "platform/Clock.h"
#include "platform/os/carbon/CarbonInternal.h"

#include <AudioToolbox/AudioToolboxStandIn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

// Dispatches events through per-target handler lists and drives the main run loop that timers
// depend on. SendEventToEventTarget copies a target's handlers into a context, runChain walks it,
// and a handler continues the same walk by passing that context to CallNextEventHandler; the
// target's standard handler comes last. One turn of RunCurrentEventLoop draws, delivers audio
// notifications, runs timers, waits out the timeout and draws again. The application target, main
// loop, quit flag, handler references and input state are process-wide and carry no locks.
struct OpaqueEventLoopRef {
    CFRunLoopRef runLoop;
};

// Its address is the run loop timer's info pointer, so it has to stay allocated until
// RemoveEventLoopTimer, even after a one-shot timer has fired.
struct OpaqueEventLoopTimerRef {
    CFRunLoopTimerRef timer;
    EventLoopTimerUPP proc;
    void* userData;
};

namespace carbon {

namespace {

// Lives on the stack of SendEventToEventTarget, so the call reference made from it is good only
// while that send is running. The shared pointers keep a handler's entry readable even if it is
// removed halfway through the dispatch.
struct DispatchContext {
    EventTargetRef target;
    std::vector<std::shared_ptr<HandlerEntry>> chain;
    size_t next;
};

// The removed flag matters because a running dispatch walks a copied chain that may still hold the
// entry. A handler installed with no types matches nothing.
bool wants(const HandlerEntry& h, EventRef e) {
    if (h.removed) return false;
    for (const EventTypeSpec& t : h.types)
        if (t.eventClass == e->eventClass && t.eventKind == e->kind) return true;
    return false;
}

OSStatus runChain(DispatchContext& ctx, EventRef e) {
    while (ctx.next < ctx.chain.size()) {
        // The index moves on before the call, so a nested CallNextEventHandler resumes at the
        // following handler instead of re-entering this one. With A, B and C installed in that
        // order the chain is C, B, A: C runs with next at 1, and its nested call takes B and
        // leaves next at 2.
        std::shared_ptr<HandlerEntry> h = ctx.chain[ctx.next++];
        if (!wants(*h, e)) continue;
        OSStatus r = h->proc(reinterpret_cast<EventHandlerCallRef>(&ctx), e, h->userData);
        // Only eventNotHandledErr passes the event on; another result, errors included, ends the
        // chain.
        if (r != eventNotHandledErr) return r;
    }
    return ctx.target->standard ? ctx.target->standard(ctx.target, e) : eventNotHandledErr;
}

OpaqueEventTargetRef& applicationTarget() {
    // Allocated once and not freed, so its destructor does not run at exit and it stays usable
    // from other static destructors.
    static OpaqueEventTargetRef* t = new OpaqueEventTargetRef;
    return *t;
}

OpaqueEventLoopRef& mainLoop() {
    static OpaqueEventLoopRef* l = new OpaqueEventLoopRef{CFRunLoopGetMain()};
    return *l;
}

bool& quitRequested() {
    static bool q = false;
    return q;
}

// Handler references handed out and not yet removed.
std::vector<OpaqueEventHandlerRef*>& handlerRefs() {
    // RemoveEventHandler looks references up here first, so one that was already removed gets
    // paramErr instead of being dereferenced.
    static auto* refs = new std::vector<OpaqueEventHandlerRef*>;
    return *refs;
}

// Nothing here reads t after the proc returns, which matters because the proc may delete it
// through RemoveEventLoopTimer.
void timerFired(CFRunLoopTimerRef, void* info) {
    auto* t = static_cast<OpaqueEventLoopTimerRef*>(info);
    if (t->proc) t->proc(t, t->userData);
}

}  // namespace

// The caller owns the new event's one reference and gives it up with ReleaseEvent.
EventRef makeEvent(UInt32 cls, UInt32 kind) {
    EventRef e = nullptr;
    CreateEvent(nullptr, cls, kind, GetCurrentEventTime(), 0, &e);
    return e;
}

InputState& input() {
    static InputState* s = new InputState;
    return *s;
}

}  // namespace carbon

// RemoveEventHandler tests this pointer before it touches the target's handler list. The
// references themselves stay allocated until they are removed.
OpaqueEventTargetRef::~OpaqueEventTargetRef() {
    for (OpaqueEventHandlerRef* ref : carbon::handlerRefs())
        if (ref->target == this) ref->target = nullptr;
}

extern "C" {

OSStatus CreateEvent(CFAllocatorRef, UInt32 inClassID, UInt32 kind, EventTime when, EventAttributes, EventRef* outEvent) {
    if (!outEvent) return paramErr;
    EventRef e = new OpaqueEventRef;
    e->eventClass = inClassID;
    e->kind = kind;
    // A time of zero or less means now.
    e->when = when > 0 ? when : GetCurrentEventTime();
    *outEvent = e;
    return noErr;
}

EventRef RetainEvent(EventRef inEvent) {
    if (inEvent) ++inEvent->refs;
    return inEvent;
}

void ReleaseEvent(EventRef inEvent) {
    if (inEvent && --inEvent->refs == 0) delete inEvent;
}

UInt32 GetEventClass(EventRef inEvent) { return inEvent ? inEvent->eventClass : 0; }
UInt32 GetEventKind(EventRef inEvent) { return inEvent ? inEvent->kind : 0; }
EventTime GetEventTime(EventRef inEvent) { return inEvent ? inEvent->when : 0; }

OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, ByteCount inSize,
                           const void* inDataPtr) {
    if (!inEvent || (inSize && !inDataPtr)) return paramErr;
    const uint8_t* p = static_cast<const uint8_t*>(inDataPtr);
    // Setting a name again replaces both the type and the bytes stored before.
    inEvent->params[inName] = {inType, std::vector<uint8_t>(p, p + inSize)};
    return noErr;
}

OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, ByteCount inBufferSize, ByteCount* outActualSize,
                           void* outData) {
    if (!inEvent) return paramErr;
    auto it = inEvent->params.find(inName);
    if (it == inEvent->params.end()) return eventParameterNotFoundErr;
    const auto& value = it->second;
    // No conversion between types is tried: the caller names the stored type or the wildcard.
    if (inDesiredType != typeWildCard && inDesiredType != value.first) return paramErr;
    if (outActualType) *outActualType = value.first;
    // This is the full stored size even when the copy below is cut short: 16 stored bytes read
    // into an 8-byte buffer copy 8, report 16 and return noErr. A null outData therefore works as
    // a size query.
    if (outActualSize) *outActualSize = value.second.size();
    if (outData && inBufferSize) std::memcpy(outData, value.second.data(), std::min<size_t>(inBufferSize, value.second.size()));
    return noErr;
}

EventTargetRef GetWindowEventTarget(WindowRef inWindow) {
    return carbon::isWindow(inWindow) ? &inWindow->target : nullptr;
}

EventTargetRef GetControlEventTarget(ControlRef inControl) {
    return carbon::isView(inControl) ? &inControl->target : nullptr;
}

EventTargetRef GetApplicationEventTarget(void) { return &carbon::applicationTarget(); }

OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, ItemCount inNumTypes,
                             const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef) {
    if (outRef) *outRef = nullptr;
    if (!inTarget || !inHandler || (inNumTypes && !inList)) return paramErr;
    auto entry = std::make_shared<HandlerEntry>();
    entry->proc = inHandler;
    entry->types.assign(inList, inList + inNumTypes);
    entry->userData = inUserData;
    // A dispatch already under way does not see the new handler, since it walks its own copy of
    // the list.
    inTarget->handlers.push_back(entry);
    if (outRef) {
        *outRef = new OpaqueEventHandlerRef{inTarget, entry};
        carbon::handlerRefs().push_back(*outRef);
    }
    // Without a reference the handler stays installed until its target goes away.
    return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef) {
    auto& refs = carbon::handlerRefs();
    auto it = std::find(refs.begin(), refs.end(), inHandlerRef);
    if (!inHandlerRef || it == refs.end()) return paramErr;
    refs.erase(it);
    // Erasing the entry from the target is not enough: a dispatch in progress holds its own copy
    // of the list and skips the entry by this flag.
    inHandlerRef->entry->removed = true;
    if (inHandlerRef->target) {
        auto& hs = inHandlerRef->target->handlers;
        hs.erase(std::remove(hs.begin(), hs.end(), inHandlerRef->entry), hs.end());
    }
    delete inHandlerRef;
    return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent) {
    if (!inCallRef || !inEvent) return paramErr;
    return carbon::runChain(*reinterpret_cast<carbon::DispatchContext*>(inCallRef), inEvent);
}

OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget) {
    if (!inEvent || !inTarget) return paramErr;
    // Reverse iterators put the newest handler first, and the copy lets handlers install or remove
    // others without disturbing this walk.
    carbon::DispatchContext ctx{inTarget, {inTarget->handlers.rbegin(), inTarget->handlers.rend()}, 0};
    return carbon::runChain(ctx, inEvent);
}

EventLoopRef GetCurrentEventLoop(void) { return &carbon::mainLoop(); }
EventLoopRef GetMainEventLoop(void) { return &carbon::mainLoop(); }

OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay, EventTimerInterval inInterval,
                               EventLoopTimerUPP inTimerProc, void* inTimerData, EventLoopTimerRef* outTimer) {
    if (outTimer) *outTimer = nullptr;
    if (!inEventLoop || !inTimerProc) return paramErr;
    auto* t = new OpaqueEventLoopTimerRef{nullptr, inTimerProc, inTimerData};
    // The null retain and release callbacks leave ownership of t with this code, not with the run
    // loop.
    CFRunLoopTimerContext ctx = {0, t, nullptr, nullptr, nullptr};
    // An interval of 0 makes a one-shot timer; negative delays and intervals are raised to 0.
    t->timer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + std::max(0.0, inFireDelay),
                                    std::max(0.0, inInterval), 0, 0, carbon::timerFired, &ctx);
    CFRunLoopAddTimer(inEventLoop->runLoop, t->timer, kCFRunLoopCommonModes);
    if (outTimer) *outTimer = t;
    return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer) {
    if (!inTimer) return paramErr;
    // Invalidating comes first so that the timer cannot fire with a pointer to the deleted object.
    CFRunLoopTimerInvalidate(inTimer->timer);
    CFRelease(inTimer->timer);
    delete inTimer;
    return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire) {
    if (!inTimer) return paramErr;
    CFRunLoopTimerSetNextFireDate(inTimer->timer, CFAbsoluteTimeGetCurrent() + std::max(0.0, inNextFire));
    return noErr;
}

OSStatus RunCurrentEventLoop(EventTimeout inTimeout) {
    carbon::pumpDraws();
    if (carbon::quitRequested()) {
        // The flag is cleared as it is reported, so one QuitEventLoop ends one run, even when it
        // came before the run began.
        carbon::quitRequested() = false;
        return eventLoopQuitErr;
    }
    double seconds = inTimeout < 0 ? 1.0 : inTimeout;  // "forever" is one second here: nothing else wakes a headless loop
    double start = platform::clockSeconds();
    // Audio Unit listener notifications queued since the last turn reach their listeners here,
    // on the main loop, before and after the loop's timers run.
    AUListenerDeliverPending(platform::clockSeconds());
    // Passing false keeps the loop going after a source is handled, instead of returning at the
    // first one.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false);
    // With no timers the run loop returns at once; the wait still takes its time.
    double end = start + seconds;
    if (platform::clockIsFake()) {
        platform::advanceFakeClockTo(end);
    } else {
        double left = end - platform::clockSeconds();
        if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 1.0)));
    }
    AUListenerDeliverPending(platform::clockSeconds());
    carbon::pumpDraws();
    if (carbon::quitRequested()) {
        carbon::quitRequested() = false;
        return eventLoopQuitErr;
    }
    return eventLoopTimedOutErr;
}

// Only raises a flag, which RunCurrentEventLoop reads on entry and again after its wait.
OSStatus QuitEventLoop(EventLoopRef) {
    carbon::quitRequested() = true;
    return noErr;
}

EventTime GetCurrentEventTime(void) { return platform::clockSeconds(); }

UInt32 TickCount(void) {
    // 60 ticks a second, wrapping at 2^32 like the system counter.
    double ticks = std::floor(platform::clockSeconds() * 60.0);
    // Going through 64 bits gives the wrap: a double too large for UInt32 has no defined direct
    // conversion, while 2^32 + 5 cast from uint64_t becomes 5.
    return static_cast<UInt32>(static_cast<uint64_t>(ticks));
}

// In ticks, so half a second at the 60 a second of TickCount.
UInt32 GetDblTime(void) { return 30; }

UInt32 GetCurrentButtonState(void) { return carbon::input().buttons; }
UInt32 GetCurrentKeyModifiers(void) { return carbon::input().modifiers; }
UInt32 GetCurrentEventKeyModifiers(void) { return carbon::input().modifiers; }
Boolean Button(void) { return carbon::input().buttons != 0; }
Boolean StillDown(void) { return (carbon::input().buttons & 1) != 0; }

OSErr Gestalt(OSType selector, SInt32* response) {
    if (!response) return paramErr;
    if (selector == gestaltSystemVersion) {
        *response = 0x1049;
        return noErr;
    }
    return -5551;  // gestaltUndefSelectorErr
}

}  // extern "C"
