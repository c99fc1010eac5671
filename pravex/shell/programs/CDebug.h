// Developer output of the synthesizer shell: a log file, an assertion alert, a message box and
// debugger text. Every message is formatted printf-style into 1,024 bytes (longer text is cut);
// the alert and the debugger text show at most 255 characters of it.
#pragma once

#include <string>

namespace OSTDIG {

class CDebug {
public:
    static void SetLogFileName(const std::string& name);
    // Appends the text (no line end added) to the log file; nothing while no name is set.
    static void LogMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // When condition is false, shows the message in a stop alert titled "Error". Returns it.
    static bool AssertMsg(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Shows the message in the same alert; the alert's result.
    static int MsgBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The message to the debugger output (standard error here).
    static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

    static const std::string& GetLogFileName() { return m_sLogFileName; }

private:
    static inline std::string m_sLogFileName;
};

}  // namespace OSTDIG
