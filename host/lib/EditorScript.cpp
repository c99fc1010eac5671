/*
 * Runs an editor from a text script and ends with a screenshot. parseEditorScript turns each line
 * into an EditorAction, with LineParser walking the words and raising errors that name the file
 * and line. runEditorScript then sends the actions to the desktop in order and prints what param
 * and host lines ask for. runEditorCommand ties these together: clock, plug-in, editor, script,
 * picture, exit status. The script is parsed only once the editor is open, because coordinates are
 * checked against the window's size.
 */
#include "host/lib/EditorScript.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "host/lib/PluginLoader.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"

namespace host {

namespace {

// A script waits at most this long in one line (a typo of a few zeros should not hang a run).
constexpr double kMaxWaitMs = 600000.0;
// 16 shifted left by 20 bits is 16,777,216 bytes, or 16 MiB.
constexpr size_t kMaxScriptBytes = 16u << 20;

// Built on first use and shared afterwards. Two names may give one code (escape and esc are both
// 53), while return and enter are separate keys, as are backspace and delete.
const std::map<std::string, int>& keyNames() {
    static const std::map<std::string, int> names = {
        {"tab", 48},     {"return", 36},   {"enter", 76},  {"escape", 53}, {"esc", 53},
        {"space", 49},   {"backspace", 51}, {"delete", 117}, {"left", 123}, {"right", 124},
        {"up", 126},     {"down", 125},    {"home", 115},  {"end", 119},   {"pageup", 116},
        {"pagedown", 121}, {"help", 114},  {"f1", 122},    {"f2", 120},    {"f3", 99},
        {"f4", 118},     {"f5", 96},       {"f6", 97},     {"f7", 98},     {"f8", 100},
        {"f9", 101},     {"f10", 109},     {"f11", 103},   {"f12", 111}};
    return names;
}

// Adds to the mask rather than setting it, so "shift cmd" gives both bits. A word it does not know
// leaves the mask unchanged, and the caller decides whether that is an error.
bool modifier(const std::string& word, unsigned& mods) {
    if (word == "shift") mods |= shiftKey;
    else if (word == "alt") mods |= optionKey;
    else if (word == "ctrl") mods |= controlKey;
    else if (word == "cmd") mods |= cmdKey;
    else return false;
    return true;
}

// A cursor over one line: each reader skips leading space, takes its piece and leaves the position
// just after it. Calls must therefore follow the order of the words in the line.
class LineParser {
public:
    LineParser(const std::string& name, int line, const std::string& text)
        : name_(name), line_(line), text_(text) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw ScriptError(name_ + ":" + std::to_string(line_) + ": " + what);
    }

    // The next word; empty at the end of the line.
    std::string word() {
        skipSpace();
        size_t start = pos_;
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // Moves past blanks as a side effect, which does no harm because every reader skips them
    // anyway.
    bool atEnd() {
        skipSpace();
        return pos_ >= text_.size();
    }
    double number(const char* what) {
        const std::string w = word();
        if (w.empty()) fail(std::string("missing ") + what);
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(w.c_str(), &end);
        // The whole word must convert, so "12px" fails at the "p". The words "nan" and "inf"
        // convert but are refused as not finite.
        if (*end != 0 || errno == ERANGE || !std::isfinite(v)) fail("bad number \"" + w + "\" for " + what);
        return v;
    }
    int integer(const char* what, long lo, long hi) {
        const std::string w = word();
        if (w.empty()) fail(std::string("missing ") + what);
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(w.c_str(), &end, 10);
        // The range is checked while the value is still a long, so the cast to int below loses
        // nothing as long as the caller's bounds fit an int.
        if (*end != 0 || errno == ERANGE || v < lo || v > hi) fail("bad number \"" + w + "\" for " + what);
        return static_cast<int>(v);
    }
    // A double-quoted text with \" and \\ escapes.
    std::string quoted() {
        skipSpace();
        if (pos_ >= text_.size() || text_[pos_] != '"') fail("text must be in double quotes");
        std::string out;
        // Starts after the opening quote and stops just past the closing one, so that end() can
        // catch anything written behind the text.
        for (++pos_; pos_ < text_.size(); ++pos_) {
            char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            // A backslash makes the next character literal, whatever it is: a\"b gives a"b, and \n
            // gives a plain n, not a line break.
            if (c == '\\' && pos_ + 1 < text_.size()) c = text_[++pos_];
            out.push_back(c);
        }
        // Since fail never returns, no value is needed after it.
        fail("text without its closing quote");
    }
    void end() {
        if (!atEnd()) fail("unexpected \"" + word() + "\"");
    }

private:
    // A carriage return counts as space, so scripts with CRLF line ends parse like those with
    // plain line feeds.
    void skipSpace() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    // Only a reference, so the name must outlive the parser; the text below is a copy because
    // callers pass temporaries.
    const std::string& name_;
    int line_;
    std::string text_;
    size_t pos_ = 0;
};

// Drops a comment that is not inside quotes.
std::string withoutComment(const std::string& line) {
    // Tracks whether the scan is inside quotes: text "a#b" # note keeps its first # and is cut at
    // the second.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // Skips the escaped character too, so that \" inside a text does not look like its end.
        if (line[i] == '\\' && quoted) {
            ++i;
            continue;
        }
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == '#' && !quoted) return line.substr(0, i);
    }
    return line;
}

void point(LineParser& p, EditorAction& a, int width, int height) {
    a.x = p.number("X");
    a.y = p.number("Y");
    // The far edges are outside: in a window 400 wide, X may be 399.5 but not 400.
    if (a.x < 0 || a.y < 0 || a.x >= width || a.y >= height) {
        std::ostringstream what;
        what << "(" << a.x << ", " << a.y << ") is outside the window (" << width << " x " << height << ")";
        p.fail(what.str());
    }
}

std::string formatValue(double v) {
    char text[64];
    // Six significant digits, so 0.12345678 prints as 0.123457 and 0.5 stays 0.5.
    std::snprintf(text, sizeof(text), "%.6g", v);
    return text;
}

}  // namespace

int editorKeyCode(const std::string& name) {
    auto named = keyNames().find(name);
    return named == keyNames().end() ? -1 : named->second;
}

std::vector<EditorAction> parseEditorScript(const std::string& text, const std::string& name, int width,
                                            int height) {
    std::vector<EditorAction> actions;
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines are counted as well, so that error messages match the line
        // numbers of an editor.
        ++lineNumber;
        LineParser p(name, lineNumber, withoutComment(raw));
        if (p.atEnd()) continue;
        EditorAction a;
        a.line = lineNumber;
        const std::string verb = p.word();
        if (verb == "wait") {
            a.verb = EditorAction::Wait;
            a.ms = p.number("MS");
            if (a.ms < 0 || a.ms > kMaxWaitMs) p.fail("wait must be 0 to 600000 ms");
        } else if (verb == "down") {
            a.verb = EditorAction::Down;
            point(p, a, width, height);
            // The extra words may come in any order: "down 10 20 double right shift" gives two
            // clicks of button 2 with the Shift mask. When two buttons are named, the last one
            // wins.
            for (std::string w = p.word(); !w.empty(); w = p.word()) {
                if (w == "right") a.button = 2;
                else if (w == "middle") a.button = 3;
                else if (w == "double") a.clicks = 2;
                else if (!modifier(w, a.mods)) p.fail("unknown word \"" + w + "\" for down");
            }
        } else if (verb == "move" || verb == "drag" || verb == "up") {
            a.verb = verb == "move" ? EditorAction::Move : verb == "drag" ? EditorAction::Drag : EditorAction::Up;
            point(p, a, width, height);
            // Modifiers held while dragging or at the release (a Shift-drop).
            for (std::string w = p.word(); !w.empty(); w = p.word())
                if (!modifier(w, a.mods)) p.fail("unexpected \"" + w + "\"");
        } else if (verb == "wheel") {
            a.verb = EditorAction::Wheel;
            point(p, a, width, height);
            a.delta = p.integer("DELTA", -10000, 10000);
            // At most one word may follow the delta; end() below refuses a second.
            const std::string w = p.word();
            if (w == "horizontal") a.horizontal = true;
            else if (!w.empty()) p.fail("unknown word \"" + w + "\" for wheel");
            p.end();
        } else if (verb == "key") {
            a.verb = EditorAction::Key;
            const std::string k = p.word();
            if (k.empty()) p.fail("missing key");
            // Key names are tried first. None is a single character, so a name can never hide a
            // character.
            if (const int code = editorKeyCode(k); code >= 0) {
                a.keyCode = code;
            } else if (k.size() == 1) {
                uint16_t code = 0;
                UInt32 mods = 0;
                if (!platform::desktop::keyCodeFor(k[0], code, mods)) p.fail("no key types \"" + k + "\"");
                a.keyCode = code;
                // The modifiers needed to type the character are set here, and the loop below adds
                // the written ones on top. Swapping the two would lose the written ones.
                a.mods = mods;
            } else {
                p.fail("unknown key \"" + k + "\"");
            }
            for (std::string w = p.word(); !w.empty(); w = p.word())
                if (!modifier(w, a.mods)) p.fail("unknown modifier \"" + w + "\"");
        } else if (verb == "text") {
            a.verb = EditorAction::Text;
            a.text = p.quoted();
            p.end();
        } else if (verb == "menu") {
            a.verb = EditorAction::Menu;
            const std::string w = p.word();
            if (w.empty()) p.fail("missing menu item");
            std::istringstream items(w);
            std::string item;
            while (std::getline(items, item, '/')) {
                // Each item gets a parser of its own so that it has the usual number checks and
                // error position. "2/3" becomes the path 2, 3, while "2//3" fails on its empty
                // item.
                LineParser number(name, lineNumber, item);
                a.path.push_back(number.integer("menu item", 0, 32767));
            }
            if (a.path.empty()) p.fail("missing menu item");
            // A lone 0 becomes the empty path, which stands for dismissing the menu; a 0 within a
            // longer path such as "0/2" is an error.
            if (a.path.size() == 1 && a.path[0] == 0) {
                a.path.clear();
            } else {
                for (int n : a.path)
                    if (n < 1) p.fail("menu items count from 1 (0 alone dismisses)");
            }
            p.end();
        } else if (verb == "alert") {
            a.verb = EditorAction::Alert;
            a.id = p.integer("button", 1, 3);
            p.end();
        } else if (verb == "dialog") {
            a.verb = EditorAction::Dialog;
            a.text = p.word();
            if (a.text.empty()) p.fail("missing dialog answer (a path or cancel)");
            // The word cancel is reserved, so a file of exactly that name needs a longer path,
            // such as ./cancel. The answer is a single word, so a path cannot contain spaces.
            a.cancelled = a.text == "cancel";
            if (a.cancelled) a.text.clear();
            p.end();
        } else if (verb == "shot") {
            a.verb = EditorAction::Shot;
            a.text = p.word();
            if (a.text.empty()) p.fail("missing file name");
            p.end();
        } else if (verb == "param") {
            a.verb = EditorAction::Param;
            a.id = p.integer("ID", INT32_MIN, INT32_MAX);
            p.end();
        } else if (verb == "host") {
            a.verb = EditorAction::Host;
            p.end();
        } else {
            p.fail("unknown verb \"" + verb + "\"");
        }
        // Reached only when the whole line was accepted, because every failure above throws.
        actions.push_back(a);
    }
    return actions;
}

void runEditorScript(const std::vector<EditorAction>& actions, const std::string& name,
                     EditorSession& session, Plugin& plugin, std::ostream& out) {
    namespace desk = platform::desktop;
    WindowRef w = session.window();
    // The host's records since the last host line (a param line takes them from the plug-in too).
    std::vector<HostRecord> told;
    // Taking the records removes them from the plug-in, so they are gathered in told until a host
    // line prints them. Only edit begins, value changes and edit ends are kept; other kinds are
    // dropped.
    const auto take = [&] {
        for (const HostRecord& r : plugin.takeHostRecords())
            if (r.kind == HostRecord::BeginEdit || r.kind == HostRecord::Automate || r.kind == HostRecord::EndEdit)
                told.push_back(r);
    };
    for (const EditorAction& a : actions) {
        switch (a.verb) {
        case EditorAction::Wait:
            desk::advanceMs(a.ms);
            break;
        case EditorAction::Down:
            desk::mouseDown(w, a.x, a.y, a.button, a.mods, a.clicks);
            break;
        case EditorAction::Move:
            desk::mouseMove(w, a.x, a.y, a.mods);
            break;
        case EditorAction::Drag:
            desk::mouseDrag(w, a.x, a.y, a.mods);
            break;
        case EditorAction::Up:
            desk::mouseUp(w, a.x, a.y, a.mods);
            break;
        case EditorAction::Wheel:
            // The script has one delta for both directions; the flag only picks the axis it is
            // sent on.
            desk::wheel(w, a.x, a.y, a.horizontal ? kEventMouseWheelAxisX : kEventMouseWheelAxisY, a.delta, a.mods);
            break;
        case EditorAction::Key:
            desk::keyDown(w, static_cast<uint16_t>(a.keyCode), a.mods);
            break;
        case EditorAction::Text:
            desk::typeText(w, a.text);
            break;
        case EditorAction::Menu:
            desk::answerMenu(a.path);
            break;
        case EditorAction::Alert:
            desk::answerAlert(a.id);
            break;
        case EditorAction::Dialog:
            if (a.cancelled) desk::answerDialogCancel();
            else desk::answerDialog(a.text);
            break;
        case EditorAction::Shot:
            // Redraws still pending are carried out first, so the picture shows the effect of the
            // actions before it.
            desk::pumpDraws();
            if (!desk::screenshot(w, a.text))
                throw HostError(name + ":" + std::to_string(a.line) + ": cannot write " + a.text);
            break;
        case EditorAction::Param: {
            // Edits the editor reported reach the host through its listeners first.
            take();
            std::optional<ParameterInfo> p = plugin.parameter(a.id);
            // Whether an ID exists is known only with the plug-in loaded, so this script error
            // appears while playing, after earlier actions have already had their effect.
            if (!p) throw ScriptError(name + ":" + std::to_string(a.line) + ": no parameter " + std::to_string(a.id));
            out << "param " << a.id << " = " << formatValue(p->value) << " \"" << p->text << "\"" << std::endl;
            break;
        }
        case EditorAction::Host:
            take();
            // Records come out in the order they were taken: a value change of parameter 3 to 0.5
            // prints "host automate 3 0.5".
            for (const HostRecord& r : told) {
                if (r.kind == HostRecord::BeginEdit) out << "host begin " << r.index << std::endl;
                else if (r.kind == HostRecord::Automate)
                    out << "host automate " << r.index << " " << formatValue(r.value) << std::endl;
                else out << "host end " << r.index << std::endl;
            }
            // The next host line starts from here and does not repeat these records.
            told.clear();
            break;
        }
    }
}

int runEditorCommand(const EditorCommand& command, std::ostream& out, std::ostream& err) {
    // Before the bundle loads, so that the timers it installs run on the same clock.
    platform::useFakeClock(0.0);
    std::string script;
    // Without a script the text stays empty and parses to no actions, so the command just opens
    // the editor and takes its picture.
    if (!command.eventsPath.empty()) {
        std::ifstream in(command.eventsPath, std::ios::binary);
        if (!in) {
            err << "plughost: cannot read " << command.eventsPath << std::endl;
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        script = text.str();
        if (script.size() > kMaxScriptBytes) {
            err << "plughost: " << command.eventsPath << " is too large for an event script" << std::endl;
            return 1;
        }
    }
    try {
        std::unique_ptr<Plugin> plugin = loadPlugin(command.bundle, command.api);
        plugin->prepare(44100.0, 512);
        int status = 0;
        {
            // This scope ends the session before release() below, so the editor closes while the
            // plug-in is still prepared.
            std::unique_ptr<EditorSession> session;
            try {
                session = openEditor(*plugin);
            } catch (const NoEditorError& e) {
                // Caught apart from other failures so that the message names the bundle.
                err << "plughost: " << command.bundle << ": " << e.what() << std::endl;
                return 1;
            }
            platform::desktop::advanceMs(50);  // the first idle and draw
            try {
                // The whole script is parsed before its first action plays, so a typo in the last
                // line stops the run with nothing clicked.
                const auto actions =
                    parseEditorScript(script, command.eventsPath, session->width(), session->height());
                runEditorScript(actions, command.eventsPath, *session, *plugin, out);
            } catch (const ScriptError& e) {
                err << "plughost: " << e.what() << std::endl;
                // Only script errors give status 2. Other exceptions, such as a shot that cannot
                // be written, pass on to the outer handler and give 1.
                status = 2;
            }
            // A failed script leaves no final picture, though shot lines played before the failure
            // have already written theirs.
            if (status == 0) {
                platform::desktop::pumpDraws();
                if (!platform::desktop::screenshot(session->window(), command.pngPath)) {
                    err << "plughost: cannot write " << command.pngPath << std::endl;
                    status = 1;
                } else {
                    // Even the success message goes to err, which leaves out with nothing but the
                    // param and host lines for a caller to read.
                    err << "plughost: wrote " << command.pngPath << " (" << session->width() << " x "
                        << session->height() << ")" << std::endl;
                }
            }
        }
        plugin->release();
        return status;
    } catch (const std::exception& e) {
        // Loading, preparing and opening failures end here too, each reported as one line.
        err << "plughost: " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace host
