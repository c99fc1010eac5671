// What `plughost info` costs per bundle and interface: the CPU time (user and system) of the
// whole process, which loads the bundle, makes one instance, reports it and closes it again.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

double cpuSeconds(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

// Runs plughost info with its output thrown away; the child's CPU seconds, or a negative value
// when it failed.
double infoCpuSeconds(const std::string& bundle, const char* api) {
    const std::string plughost = std::string(PLUGINS_BINARY_DIR) + "/bin/plughost";
    std::vector<std::string> args = {plughost, "info", bundle, "--api", api};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return cpuSeconds(usage);
}

void PlughostInfo(benchmark::State& state, const char* bundle, const char* api) {
    const std::string path = std::string(PLUGINS_BUNDLE_DIR) + "/" + bundle + ".bundle";
    for (auto _ : state) {
        const double seconds = infoCpuSeconds(path, api);
        if (seconds < 0.0) {
            state.SkipWithError("plughost info failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

struct Case {
    const char* bundle;
    const char* api;
};
constexpr Case kCases[] = {
    {"Sulvex", "vst2"},         {"Sulvex", "au"},       {"Pravex1Demo", "au"},  {"SarnWyx", "vst2"},
    {"SarnWyx", "au"},          {"UlkPoly", "au"},      {"TestGain", "vst2"},   {"TestGainAU", "au"},
    {"TestSynth", "au"},        {"TestSynthVST", "vst2"}, {"TestSynthVST35", "vst2"},
};

const bool kRegistered = [] {
    for (const Case& c : kCases)
        benchmark::RegisterBenchmark((std::string("PlughostInfo/") + c.bundle + "/" + c.api).c_str(),
                                     PlughostInfo, c.bundle, c.api)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    return true;
}();

}  // namespace
