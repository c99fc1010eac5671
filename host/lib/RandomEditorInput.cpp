/*
 * Builds a random script of editor actions: mouse, wheel, keys, typed text and waits, with answers
 * queued for pop-ups. Each round first may queue answers, then draws one kind of action by weight
 * and appends its steps to a shared list, which is handed over at the end. All draws come from the
 * caller's random engine, so adding, removing or reordering one changes what follows for a given
 * seed.
 */
#include "host/lib/RandomEditorInput.h"

#include <Carbon/Carbon.h>

#include <algorithm>

#include "platform/Desktop.h"

namespace host {

namespace {

// The keys an editor's fields and lists answer most, then the rest of the named keys.
const char* const kMainKeys[] = {"tab", "return", "escape", "left", "right", "up", "down"};
const char* const kOtherKeys[] = {"enter", "space", "backspace", "delete", "home", "end", "pageup", "pagedown"};
// What typed text is made of: what a name or a number field sees, and pieces of paths.
const char kTextCharacters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-+_/()%#:;'!?*=&@";

// Holds the engine and the space by reference, so both must outlive it. Width and height must be
// at least 1, as coordinates are drawn from 0 to size - 1.
class Generator {
public:
    Generator(std::mt19937& random, const RandomInputSpace& space) : random_(random), space_(space) {}

    void action() {
        answers();
        // The weights add up to 100, so they read as percentages, and their order must match the
        // cases: 28 is key(), the last 6 the wait.
        switch (pick({22, 8, 16, 4, 10, 28, 6, 6})) {
        case 0: click(1); break;
        case 1: click(2); break;
        case 2: drag(); break;
        case 3: pointer(EditorAction::Move, x(), y(), mods()); break;
        case 4: wheel(); break;
        case 5: key(); break;
        case 6: text(); break;
        default: wait(between(10, 400)); break;
        }
    }
    std::vector<EditorAction> take() { return std::move(actions_); }

private:
    // Both ends are included, and lo must not exceed hi.
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    size_t pick(std::initializer_list<double> weights) {
        std::discrete_distribution<size_t> d(weights);
        return d(random_);
    }
    // A coordinate inside the window, now and then on its edge.
    double coordinate(int size) {
        // 8 times in 100 the result is an edge: for a size of 400, 0 or 399.
        if (chance(0.08)) return chance(0.5) ? 0.0 : size - 1;
        return between(0, size - 1);
    }
    double x() { return coordinate(space_.width); }
    double y() { return coordinate(space_.height); }
    // No modifier half of the time, else any of the others.
    unsigned mods() {
        if (chance(0.5)) return 0;
        const unsigned all[] = {shiftKey, optionKey, controlKey, cmdKey};
        unsigned m = 0;
        // Draws again while no bit was set (1 time in 16), so the modified half never yields an
        // empty set.
        while (m == 0)
            for (unsigned bit : all)
                if (chance(0.5)) m |= bit;
        return m;
    }

    void push(EditorAction a) { actions_.push_back(std::move(a)); }
    void pointer(EditorAction::Verb verb, double px, double py, unsigned m, int button = 1, int clicks = 1) {
        EditorAction a;
        a.verb = verb;
        a.x = px;
        a.y = py;
        a.mods = m;
        a.button = button;
        a.clicks = clicks;
        push(a);
    }
    void wait(int ms) {
        EditorAction a;
        a.verb = EditorAction::Wait;
        a.ms = ms;
        push(a);
    }

    // An answer for what the next action may open; answers left over go to later pop-ups.
    void answers() {
        if (chance(0.3)) {
            EditorAction a;
            a.verb = EditorAction::Menu;
            // About one menu answer in eight keeps an empty path. The others pick an entry, mostly
            // among the first 8, and 30% add a second level.
            if (!chance(0.12)) {
                a.path.push_back(chance(0.6) ? between(1, 8) : between(1, 48));
                if (chance(0.3)) a.path.push_back(between(1, 12));
            }
            push(a);
        }
        if (chance(0.15)) {
            EditorAction a;
            a.verb = EditorAction::Alert;
            a.id = between(1, 3);
            push(a);
        }
        if (chance(0.15)) {
            EditorAction a;
            a.verb = EditorAction::Dialog;
            // The empty check also guards the next line, where an empty list would ask between()
            // for the range 0 to -1.
            a.cancelled = space_.dialogPaths.empty() || chance(0.2);
            if (!a.cancelled) a.text = space_.dialogPaths[size_t(between(0, int(space_.dialogPaths.size()) - 1))];
            push(a);
        }
    }

    void click(int clicks) {
        const double px = x(), py = y();
        // A double click uses button 1; a single one draws button 1, 2 or 3 at 60, 25 and 15
        // percent.
        const int button = clicks == 2 ? 1 : int(pick({60, 25, 15})) + 1;
        const unsigned m = mods();
        pointer(EditorAction::Down, px, py, m, button);
        if (chance(0.3)) wait(between(0, 150));
        pointer(EditorAction::Up, px, py, m);
        if (clicks == 2) {
            pointer(EditorAction::Down, px, py, m, button, 2);
            pointer(EditorAction::Up, px, py, m);
        }
    }
    void drag() {
        double px = x(), py = y();
        const unsigned m = mods();
        pointer(EditorAction::Down, px, py, m, int(pick({80, 12, 8})) + 1, chance(0.1) ? 2 : 1);
        for (int i = between(1, 8); i > 0; --i) {
            // Clamped so that the drag stays in the window: at 390 in a width of 400, a step of
            // +60 ends at 399.
            px = std::clamp(px + between(-60, 60), 0.0, double(space_.width - 1));
            py = std::clamp(py + between(-60, 60), 0.0, double(space_.height - 1));
            pointer(EditorAction::Drag, px, py, m);
            if (chance(0.2)) wait(between(0, 100));
        }
        pointer(EditorAction::Up, px, py, m);
    }
    void wheel() {
        EditorAction a;
        a.verb = EditorAction::Wheel;
        a.x = x();
        a.y = y();
        // One to five steps either way, never 0.
        a.delta = between(1, 5) * (chance(0.5) ? 1 : -1);
        a.horizontal = chance(0.2);
        a.mods = mods();
        push(a);
    }
    void key() {
        EditorAction a;
        a.verb = EditorAction::Key;
        a.mods = mods();
        const size_t kind = pick({45, 15, 40});
        if (kind == 0) {
            a.keyCode = editorKeyCode(kMainKeys[between(0, int(std::size(kMainKeys)) - 1)]);
        } else if (kind == 1) {
            a.keyCode = editorKeyCode(kOtherKeys[between(0, int(std::size(kOtherKeys)) - 1)]);
        } else {
            const char* letters = "abcdefghijklmnopqrstuvwxyz0123456789";
            uint16_t code = 0;
            UInt32 needed = 0;
            platform::desktop::keyCodeFor(letters[between(0, 35)], code, needed);
            a.keyCode = code;
            // Adds the modifiers the character needs to those already drawn.
            a.mods |= needed;
        }
        push(a);
    }
    void text() {
        // Half of the texts are short, 35% medium and 15% long; the long range needs
        // kMaxRandomText to be at least 61.
        const size_t kinds = pick({50, 35, 15});
        const int length = kinds == 0 ? between(1, 12) : kinds == 1 ? between(13, 60) : between(61, int(kMaxRandomText));
        EditorAction a;
        a.verb = EditorAction::Text;
        // The last index is sizeof - 2 because sizeof counts the terminating zero. A "../" can
        // overshoot by up to two characters, which the resize cuts off: at 4 of 5 characters it
        // leaves just ".".
        while (a.text.size() < size_t(length)) {
            if (chance(0.04)) a.text += "../";
            else a.text.push_back(kTextCharacters[between(0, int(sizeof kTextCharacters) - 2)]);
        }
        a.text.resize(size_t(length));
        push(a);
    }

    std::mt19937& random_;
    const RandomInputSpace& space_;
    std::vector<EditorAction> actions_;
};

}  // namespace

// Here actions counts rounds, not entries: a round adds between 1 entry and 21, the latter a drag
// of 8 moves with a wait after each and three answers before it. Zero or less gives an empty
// script.
std::vector<EditorAction> randomEditorScript(std::mt19937& random, const RandomInputSpace& space, int actions) {
    Generator generator(random, space);
    for (int i = 0; i < actions; ++i) generator.action();
    return generator.take();
}

}  // namespace host
