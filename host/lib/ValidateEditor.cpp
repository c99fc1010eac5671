/*
 * Exercises the plug-in's editor in two ways: opened and closed over and over, then torn down
 * while a background render is running. The calling thread does the editor work and also turns the
 * event loop by hand. Failures are thrown inside the check bodies and left to the runner to
 * report.
 */
#include "host/lib/ValidateEditor.h"

#include <chrono>
#include <memory>
#include <thread>

#include "host/lib/BackgroundRender.h"
#include "host/lib/EditorHost.h"

namespace host {

namespace {

constexpr int kEditorRounds = 50;
constexpr double kRenderSeconds = 1.0;  // wall time the editor stays open while rendering

// One event-loop turn without waiting (timers due fire, invalid areas draw).
void turn() { RunCurrentEventLoop(0.0); }

}  // namespace

void validateEditor(Plugin& plugin, uint32_t seed, const CheckRunner& check) {
    if (!plugin.info().hasEditor) return;

    check("editor open and close " + std::to_string(kEditorRounds) + " times", [&] {
        for (int i = 0; i < kEditorRounds; ++i) {
            std::unique_ptr<EditorSession> editor = openEditor(plugin, i % 2 == 0);
            if (editor->width() < 1 || editor->height() < 1) throw HostError("the editor has no size");
            turn();
        }
        // The last editor is gone by now; this turn runs what its closing may have left queued.
        turn();
    });

    check("editor closed while rendering with random automation", [&] {
        BackgroundRender render(plugin, seed);
        // Declared after the render, so that a throw destroys the editor first.
        std::unique_ptr<EditorSession> editor = openEditor(plugin);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kRenderSeconds);
        while (std::chrono::steady_clock::now() < until) {
            turn();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        editor.reset();  // the audio thread is still rendering
        for (int i = 0; i < 10; ++i) turn();
        if (render.blocks() == 0) throw HostError("nothing was rendered");
        render.stop();
    });
}

}  // namespace host
