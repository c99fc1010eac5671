// The calls into a plug-in in flight, for a watchdog that bounds how long one may take. A driver
// marks each call for as long as it runs (CallMark); any thread may ask which marked call has run
// longest. Marking takes no lock and allocates nothing: render calls are marked too.
#pragma once

namespace host {

class CallMark {
public:
    // `call` names the call for a report ("render", "state load"); it must outlive the mark (a
    // string literal).
    explicit CallMark(const char* call) noexcept;
    ~CallMark();
    CallMark(const CallMark&) = delete;
    CallMark& operator=(const CallMark&) = delete;

private:
    int slot_;
};

struct RunningCall {
    const char* call = nullptr;  // none runs when null
    double seconds = 0.0;        // how long it has run
};

// The marked call that has run longest. Calls beyond the number of marks kept at once (far more
// than the threads a host runs) go unmarked.
RunningCall longestCall();

}  // namespace host
