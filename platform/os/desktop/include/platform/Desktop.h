// The headless desktop: windows as BGRA surfaces, a scripted user and a log of what was shown.
// Tests and plughost drive editors through this API; plug-in code never calls it. Main thread,
// except the log, which any thread may read and write.
#pragma once

#include <Carbon/Carbon.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A window's pixels: BGRA, 4 bytes a pixel, rows top to bottom.
struct Surface {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t rowBytes = 0;
};

Surface windowSurface(WindowRef window);

// What a draw event's context draws into: the window surface, the context's origin in surface
// pixels and its clip rectangle (surface pixels, right and bottom exclusive).
struct ContextTarget {
    Surface surface;
    int originX = 0;
    int originY = 0;
    int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
};
bool contextTarget(CGContextRef context, ContextTarget& out);

namespace desktop {

// A window with its content at (x, y) on the screen, w by h pixels; composited or not.
WindowRef createWindow(int x, int y, int w, int h, bool composited);

// Pointer and keys. Coordinates are window content pixels. button: 1 primary, 2 secondary,
// 3 tertiary. mods: Carbon modifier masks (cmdKey, shiftKey, optionKey, controlKey).
OSStatus mouseDown(WindowRef w, double x, double y, int button = 1, UInt32 mods = 0, int clickCount = 1);
OSStatus mouseDrag(WindowRef w, double x, double y, UInt32 mods = 0);
OSStatus mouseMove(WindowRef w, double x, double y, UInt32 mods = 0);
OSStatus mouseUp(WindowRef w, double x, double y, UInt32 mods = 0);
OSStatus wheel(WindowRef w, double x, double y, int axis, int delta, UInt32 mods = 0);
// A key press: text input to the window, then (when not taken) a raw key down to the
// keyboard-focus control, else the window.
OSStatus keyDown(WindowRef w, uint16_t macKeyCode, UInt32 mods = 0);
// Types UTF-8 text key by key on the US layout (characters it lacks are sent as text only).
void typeText(WindowRef w, const std::string& text);
// The US layout's key for a character, with the modifiers it needs (Shift for capitals and the
// upper row); false for characters the layout lacks.
bool keyCodeFor(char c, uint16_t& macKeyCode, UInt32& mods);

// Time. Switches to the fake clock when needed, then runs the event loop for `ms` milliseconds:
// timers fire at their periods and pending draws are pumped.
void advanceMs(double ms);
// Sends draw events for every invalid area of every window.
void pumpDraws();
// Writes the window surface as an RGB PNG with alpha forced opaque.
bool screenshot(WindowRef w, const std::string& pngPath);

// The scripted user's answers, used in order. Menu: item numbers from 1, a path into sub-menus,
// an empty path to dismiss. Alert: button number from 1. Dialog: a path, or cancel.
void answerMenu(const std::vector<int>& path);
void answerAlert(int button);
void answerDialog(const std::string& path);
void answerDialogCancel();

// What was shown: one line per menu (its items), alert (its texts and the button taken), file
// dialog, cursor change, and open request ("open URL" or "open folder PATH").
std::vector<std::string> log();
void clearLog();
void addLog(const std::string& line);

// Forgets the answers not yet used and the log.
void reset();

// The answers, taken by the modal UI (false: none left).
bool nextMenuAnswer(std::vector<int>& path);
bool nextAlertAnswer(int& button);
bool nextDialogAnswer(std::string& path, bool& cancelled);

}  // namespace desktop

}  // namespace platform
