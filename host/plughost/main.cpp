// plughost: a command-line music host for the stand-in platform.
//   plughost info BUNDLE [--api vst2|au]
//   plughost render BUNDLE [--api ...] [--in IN.wav | --signal KIND] [--midi IN.mid] --out OUT.wav
//            [--rate HZ] [--block N] [--seconds S] [--param ID=VALUE ...] [--automation FILE]
//            [--program N] [--state-in FILE] [--state-out FILE] [--tempo BPM] [--play]
//   plughost validate BUNDLE [--api ...] [--level 1..10] [--seed N] [--group NAME]... [--trace N]
//                    [--check-timeout S] [--call-timeout S]
//   plughost editor BUNDLE [--api ...] --png OUT.png [--events FILE]
// Errors are printed as "plughost: ..." with exit status 1 (2 for bad usage).
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <iostream>

#include "host/lib/EditorScript.h"
#include "host/lib/PluginLoader.h"
#include "host/lib/PluginReport.h"
#include "host/lib/RenderCommand.h"
#include "host/alloccount/AllocationCounter.h"
#include "host/lib/Validator.h"

namespace {

// An absent --api stays empty, which leaves the choice of interface to the loader; other text goes
// through parseApi, inside main's second try block, so that an error it throws is printed like the
// rest.
std::optional<host::Api> apiOption(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return host::parseApi(text);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"plughost: loads an audio plug-in bundle, describes, renders and validates it"};
    // Exactly one subcommand must be given, so the branches after parsing exclude each other and
    // their order does not matter.
    app.require_subcommand(1);

    // Shared by all four subcommands: each binds its own options to these same two variables,
    // which is harmless because only one subcommand is parsed in a run. The parser keeps
    // references to them, so they must outlive app.parse, as must the option structs below.
    std::string bundle, api;
    auto addCommon = [&](CLI::App* command) {
        command->add_option("bundle", bundle, "the plug-in: NAME.bundle or a .so")->required();
        command->add_option("--api", api, "the interface to use: vst2 or au");
    };

    CLI::App* info = app.add_subcommand("info", "print the plug-in's description as JSON");
    addCommon(info);

    host::RenderOptions render;
    // Plain variables stand in for the optional fields of the render options. They are copied over
    // only when the option was really given, so that "--program 0" selects program 0 while leaving
    // the option out selects nothing.
    double seconds = 0.0;
    int program = 0;
    CLI::App* renderCommand = app.add_subcommand("render", "render audio through the plug-in");
    addCommon(renderCommand);
    renderCommand->add_option("--in", render.inputPath, "input audio file");
    renderCommand->add_option("--signal", render.signal,
                              "built-in input: sine:HZ, sweep:HZ1:HZ2, noise or impulse");
    renderCommand->add_option("--midi", render.midiPath, "MIDI file to play");
    renderCommand->add_option("--out", render.outputPath, "output WAV file (32-bit float, stereo)")
        ->required();
    renderCommand->add_option("--rate", render.sampleRate, "sample rate in Hz (44100)");
    renderCommand->add_option("--block", render.blockSize, "block size in frames (512)");
    CLI::Option* secondsOption =
        renderCommand->add_option("--seconds", seconds, "length (input's, MIDI's + 1 s, or 2 s)");
    renderCommand->add_option("--param", render.parameters, "parameter ID=VALUE before the render");
    renderCommand->add_option("--automation", render.automationPath,
                              "automation file: FRAME ID VALUE a line");
    CLI::Option* programOption = renderCommand->add_option("--program", program, "program to select");
    renderCommand->add_option("--state-in", render.stateIn, "state file to load before the render");
    renderCommand->add_option("--state-out", render.stateOut, "state file to save after the render");
    renderCommand->add_option("--tempo", render.tempo, "transport tempo in BPM (120)");
    renderCommand->add_flag("--play", render.play, "transport playing (default stopped)");

    host::ValidationOptions validation;
    // Handled like seconds and program: the option's count, not the value, tells whether a seed
    // was given, so "--seed 0" replays seed 0.
    uint32_t seed = 0;
    CLI::App* validate = app.add_subcommand("validate", "run the validator's checks");
    addCommon(validate);
    validate->add_option("--level", validation.level, "strictness 1..10 (5)");
    // The help text takes the names from the registry itself, so a newly registered group appears
    // here without a change. The list is built at each start, whichever subcommand runs.
    validate->add_option("--group", validation.groups,
                         "run only this check group (repeatable): " + host::checkGroupList());
    validate->add_option("--check-timeout", validation.checkSeconds,
                         "seconds a check may take before the run fails and ends (1800)");
    validate->add_option("--call-timeout", validation.callSeconds,
                         "seconds one call into the plug-in may take before the run fails and ends (30)");
    CLI::Option* seedOption = validate->add_option("--seed", seed, "random seed, to replay a run");
    int traceCount = 0;
    validate->add_option("--trace", traceCount,
                         "print a stack trace for the first N allocations or locks counted on the "
                         "render thread (sanitizer builds)");

    host::EditorCommand editor;
    CLI::App* editorCommand =
        app.add_subcommand("editor", "open the editor, play an event script, write a screenshot");
    addCommon(editorCommand);
    editorCommand->add_option("--png", editor.pngPath, "the final screenshot (PNG)")->required();
    editorCommand->add_option("--events", editor.eventsPath, "event script: one action a line");

    // Parsing has a try block of its own because CLI11's errors are standard exceptions too: in
    // the block below, bad usage would end with status 1 instead of 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives as a ParseError. app.exit prints the right text and
        // returns 0 for help, which is kept; its various non-zero codes all become 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    // Values that parse but are refused later end up in this block's handler: "--level 11" is a
    // valid integer, so validatePlugin rejects it and the status is 1, not 2.
    try {
        if (info->parsed()) {
            std::unique_ptr<host::Plugin> plugin = host::loadPlugin(bundle, apiOption(api));
            std::cout << host::describePlugin(*plugin).dump(2) << std::endl;
            return 0;
        }
        if (renderCommand->parsed()) {
            render.bundle = bundle;
            render.api = apiOption(api);
            if (secondsOption->count()) render.seconds = seconds;
            if (programOption->count()) render.program = program;
            // Progress is wanted only when a person watches the terminal; with standard error sent
            // to a file or a pipe it stays off.
            render.progress = ::isatty(STDERR_FILENO) == 1;
            const host::RenderResult result = host::streamRender(render);
            if (!result.programSent.empty())
                std::cerr << "plughost: --program " << program << ": sent " << result.programSent
                          << " before the first block" << std::endl;
            // Messages about the render go to standard error, which keeps standard output free of
            // them.
            std::cerr << "plughost: wrote " << render.outputPath << " (" << result.frames
                      << " frames at " << result.sampleRate << " Hz)" << std::endl;
            return 0;
        }
        if (editorCommand->parsed()) {
            editor.bundle = bundle;
            editor.api = apiOption(api);
            // The command's own return value becomes the exit status unchanged.
            return host::runEditorCommand(editor, std::cout, std::cerr);
        }
        if (validate->parsed()) {
            // The real-time checks count allocations and locks on the render thread.
            host::alloccount::install();
            // Set up before validatePlugin, which opens the plug-in and runs the checks that read
            // the counts.
            host::alloccount::setTraceCount(traceCount);
            validation.bundle = bundle;
            validation.api = apiOption(api);
            if (seedOption->count()) validation.seed = seed;
            host::ValidationResult result = host::validatePlugin(validation, std::cout);
            // Called last, when the counts are final, because its clock starts here and has to
            // cover what follows: the return from main and the static destructors. If those
            // outlast the bound, the process ends with status 1 even when the line below returned
            // 0.
            host::boundExit(validation, result, std::cout);
            // Skipped checks count as neither passed nor failed, so a run with skips and no
            // failure still returns 0.
            return result.failed == 0 ? 0 : 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "plughost: " << e.what() << std::endl;
        return 1;
    }
    // Not expected to be reached, as parsing demands a subcommand and each one returns above; a
    // subcommand added without a branch would end here as bad usage.
    return 2;
}
