#include "host/validate/Check.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "host/lib/CallWatch.h"
#include "host/lib/PluginLoader.h"

namespace host::validate {

Context::Context(std::string bundle, std::optional<Api> api, int level, uint32_t seed)
    : bundle_(std::move(bundle)), api_(api), level_(level), seed_(seed) {}

void Context::setPlugin(std::unique_ptr<Plugin> plugin) {
    plugin_ = std::move(plugin);
    if (plugin_) info_ = plugin_->info();
}

std::unique_ptr<Plugin> Context::open() const {
    return loadPlugin(bundle_, plugin_ ? std::optional<Api>(plugin_->api()) : api_);
}

std::mt19937 Context::random(const std::string& check) const {
    // FNV-1a of the name, mixed with the seed.
    uint32_t h = 2166136261u;
    for (unsigned char c : check) h = (h ^ c) * 16777619u;
    std::seed_seq sequence{seed_, h};
    return std::mt19937(sequence);
}

int Context::scaled(int n) const { return std::max(1, n * level_ / kDefaultLevel); }

void skip(const std::string& why) { throw Skipped(why); }

namespace {

// Now plus the bound; a bound longer than any run (an infinite one too) waits 10^9 s, which the
// clock's nanoseconds still hold.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::duration<double> bound) {
    const std::chrono::duration<double> longest(1e9);
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::min(bound, longest));
}

// How often the watchdog looks at the calls in flight.
constexpr std::chrono::milliseconds kCallPoll(100);

std::string formatSeconds(std::chrono::duration<double> seconds) {
    std::ostringstream text;
    text.precision(4);
    text << seconds.count();
    return text.str();
}

}  // namespace

Report::Report(std::ostream& out, std::chrono::duration<double> bound, std::chrono::duration<double> callBound)
    : out_(out),
      bound_(bound),
      callBound_(callBound),
      between_("the start"),
      running_(between_),
      deadline_(deadlineAfter(bound)),
      watchdog_([this] { watch(); }) {}

Report::~Report() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    watchdog_.join();
}

void Report::arm(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock_);
    running_ = what;
    deadline_ = deadlineAfter(bound_);
    ++armed_;
    changed_.notify_all();
}

std::string Report::overdue() const {
    if (std::chrono::steady_clock::now() >= deadline_) return "did not return within " + formatSeconds(bound_) + " s";
    const RunningCall call = longestCall();
    if (call.call && call.seconds > callBound_.count())
        return std::string("the plug-in's ") + call.call + " did not return within " + formatSeconds(callBound_) + " s";
    return {};
}

void Report::watch() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        // Calls are polled; the check's deadline is waited for.
        changed_.wait_until(hold, std::min(deadline_, std::chrono::steady_clock::now() + kCallPoll));
        if (stopping_ || overdue().empty()) continue;
        // Look again a moment later: the check (or the call) may just have returned, its line
        // waiting for this lock.
        const uint64_t armed = armed_;
        hold.unlock();
        std::this_thread::sleep_for(kCallPoll);
        hold.lock();
        const std::string why = overdue();
        if (stopping_ || armed_ != armed || why.empty()) continue;
        // The call cannot be joined or abandoned: the process ends here, its lines complete.
        out_ << "FAIL " << running_ << ": " << why << "\n"
             << passed_ << " passed, " << failed_ + 1 << " failed\n";
        out_.flush();
        std::_Exit(1);
    }
}

void Report::during(const std::string& what) {
    between_ = what;
    arm(what);
}

void Report::line(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    out_ << text << "\n";
    out_.flush();
}

void Report::check(const std::string& name, const std::function<void()>& body) {
    arm(name);
    std::string result;
    try {
        body();
        result = "PASS " + name;
    } catch (const Skipped& e) {
        result = "SKIP " + name + ": " + e.what();
    } catch (const std::exception& e) {
        result = "FAIL " + name + ": " + e.what();
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (result[0] == 'P') ++passed_;
        if (result[0] == 'F') ++failed_;
        out_ << result << "\n";
        out_.flush();
    }
    arm(between_);
}

void Report::finish() {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    out_ << passed_ << " passed, " << failed_ << " failed\n";
    out_.flush();
    changed_.notify_all();
}

}  // namespace host::validate
