// Files, folders, paths, yes/no questions and opening things with the system, for the framework
// and the preset folder of the editor.
//
// Main thread only: the path functions keep their results in buffers of their own, which the next
// call of the same function overwrites; copy a result to keep it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace Arbel {

// --- paths ---
// '/' and '\' both separate components; a text whose second character is ':' starts with a
// two-character drive; the text considered ends at its first ':' after the drive.

// The last component without its extension ("My Preset" for ".../My Preset.fxp").
const char* getFileName(const char* path);
// From the last '.' of the last component to the end, dot included; "" when it has no dot.
const char* getFileExt(const char* path);
// The drive (when there is one) and everything up to and including the last separator.
const char* getFilePath(const char* path);
// True when ext occurs anywhere in path (a substring test).
bool checkFileExtention(const char* path, const char* ext);

// --- files and folders ---

// The number of bytes from the file's current position to its end; the position is restored.
long fsize(FILE* file);
// Creates, from left to right, every folder of path that ends in a separator ("a/b/c" makes a/
// and a/b/), with the permission bits 0744; existing folders are passed over. A path longer than
// kMaxMkDirPath characters is refused.
constexpr size_t kMaxMkDirPath = 1024;
void mkDir_(const char* path);

// --- questions (modal alerts) ---

// Formats the message (at most 255 bytes; a longer one is cut) and shows it as the main text of a
// movable note alert with the default button "Yes" and the cancel button "No". True when the user
// chose "Yes". The title is not displayed. Outside text belongs in the arguments, never in format.
bool showMessageBox_YES_NO(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same alert with the single button "OK", for reporting a failure.
void showMessageBox_OK(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True without asking when no file can be opened at path; otherwise asks whether to overwrite it.
bool askForOverwrite(const char* path, bool withPath);
// Asks whether to delete the file at path.
bool askForDelete(const char* path, bool withPath);
// The messages the two questions show (at most 1,278 bytes), composed before the alert sees them,
// so a '%' in a name is shown as it is.
std::string overwriteQuestion(const char* path, bool withPath);
std::string deleteQuestion(const char* path, bool withPath);

// --- opening things ---

// Opens a URL (UTF-8) with the system's default handler; a text that is no valid URL is ignored.
void showURL(const char* url);
// Accepts only "open " followed by a path, which it opens with the system's file browser through
// Launch Services; no shell and no process is ever started. Returns 0.
int runProcess(const char* command);

}  // namespace Arbel
