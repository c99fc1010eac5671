// A random user for an open editor: a seeded script of presses with each button and modifier,
// double clicks, drags, pointer moves, wheel steps, keys (Tab, the arrows, Return, Escape,
// letters, ...), typed text of up to 300 characters and short waits, with an answer queued for
// the menu, alert or file dialog an action may open. The script plays through runEditorScript.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "host/lib/EditorScript.h"

namespace host {

constexpr size_t kMaxRandomText = 300;

struct RandomInputSpace {
    int width = 1;   // the editor's size in its own pixels
    int height = 1;
    // What a file dialog may be answered with (files and folders to choose, paths to save to);
    // empty: dialogs are cancelled.
    std::vector<std::string> dialogPaths;
};

// `actions` user actions (a drag, with its moves, counts as one), each preceded now and then by
// a queued answer.
std::vector<EditorAction> randomEditorScript(std::mt19937& random, const RandomInputSpace& space, int actions);

}  // namespace host
