// Editor scripts and `plughost editor`: a script is one action a line, played into an open editor
// on the desktop's fake clock.
//   wait MS                       run the event loop (timers, redraws) for MS milliseconds
//   down X Y [right|middle] [shift] [alt] [ctrl] [cmd] [double]
//   move X Y [mods] | drag X Y [mods] | up X Y [mods]  pointer moved (no button), dragged (button
//                                  held), released; mods as for down
//   wheel X Y DELTA [horizontal]  DELTA whole wheel steps
//   key NAME|CHAR [shift] [alt] [ctrl] [cmd]   NAME: tab, return, enter, escape, space,
//                                 backspace, delete, left, right, up, down, home, end, pageup,
//                                 pagedown, help, f1..f12
//   text "..."                    typed key by key ("\"" and "\\" inside)
//   menu N[/N...]                 answer to the next pop-up menu (items from 1; 0 dismisses)
//   alert N                       answer to the next alert (button from 1)
//   dialog PATH|cancel            answer to the next file dialog
//   shot FILE.png                 a screenshot now
//   param ID                      prints "param ID = VALUE \"TEXT\"" (the interface's own units)
//   host                          prints what the plug-in told the host since the last host
//                                 line, in order, one a line: "host begin ID", "host automate ID
//                                 VALUE" (the value as the host sees it), "host end ID"
// Coordinates are the editor's own pixels and must lie inside the window. "#" starts a comment.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/lib/EditorHost.h"
#include "host/lib/Plugin.h"

namespace host {

// A script that cannot run: names its file and line ("events.txt:3: unknown verb \"jump\"").
class ScriptError : public HostError {
public:
    using HostError::HostError;
};

struct EditorAction {
    enum Verb { Wait, Down, Move, Drag, Up, Wheel, Key, Text, Menu, Alert, Dialog, Shot, Param, Host };
    Verb verb = Wait;
    int line = 0;
    double x = 0, y = 0;
    double ms = 0;
    int button = 1;        // 1 primary, 2 secondary, 3 tertiary
    unsigned mods = 0;     // Carbon modifier masks
    int clicks = 1;
    int delta = 0;
    bool horizontal = false;
    int keyCode = 0;       // Mac virtual key code
    int id = 0;            // parameter (param), button (alert)
    std::vector<int> path; // menu answer; empty dismisses
    std::string text;      // typed text, dialog path ("" with cancelled), shot file
    bool cancelled = false;
};

// The Mac virtual key code of a key name of the script (tab, return, left, f1, ...), or -1.
int editorKeyCode(const std::string& name);

// Parses a whole script; coordinates are checked against width x height. ScriptError on the
// first bad line.
std::vector<EditorAction> parseEditorScript(const std::string& text, const std::string& name,
                                            int width, int height);

// Plays the actions into the open editor; param and host lines are printed to out.
void runEditorScript(const std::vector<EditorAction>& actions, const std::string& name,
                     EditorSession& session, Plugin& plugin, std::ostream& out);

struct EditorCommand {
    std::string bundle;
    std::optional<Api> api;
    std::string pngPath;
    std::string eventsPath;  // empty: no script
};

// `plughost editor`: switches the desktop to the fake clock, loads the plug-in, opens its editor,
// plays the script and writes the final screenshot. Exit status: 0, 1 for a plug-in without
// editor or another failure, 2 for a script error; messages go to err.
int runEditorCommand(const EditorCommand& command, std::ostream& out, std::ostream& err);

}  // namespace host
