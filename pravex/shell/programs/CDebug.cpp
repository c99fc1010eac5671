/*
 * Formats printf-style messages into a fixed stack buffer and passes the finished text to a log
 * file, a stop alert or standard error. The assertion and the message box share one alert routine,
 * and the log file name is the only state kept between calls.
 */
#include "pravex/shell/programs/CDebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <Carbon/Carbon.h>

namespace OSTDIG {

namespace {

constexpr size_t kMessageBytes = 1024;
constexpr size_t kSystemStringChars = 255;

void Format(char (&buffer)[kMessageBytes], const char* format, va_list args)
{
    // A null format leaves an empty message; otherwise vsnprintf terminates the text, so callers
    // can use it as a C string.
    buffer[0] = 0;
    if (format)
        std::vsnprintf(buffer, sizeof(buffer), format, args);
}

// What a length-prefixed system string can carry of the message.
void CutToSystemString(char* message)
{
    if (std::strlen(message) > kSystemStringChars)
        message[kSystemStringChars] = 0;
}

int ShowAlert(char* message)
{
    CutToSystemString(message);
    CFStringRef title = CFStringCreateWithCString(nullptr, "Error", kCFStringEncodingUTF8);
    CFStringRef text = CFStringCreateWithCString(nullptr, message, kCFStringEncodingUTF8);
    // The cut at 255 bytes can split a multi-byte character, and bytes that are not valid UTF-8
    // give no string. The same bytes are then read as Mac Roman.
    if (!text)
        text = CFStringCreateWithCString(nullptr, message, kCFStringEncodingMacRoman);
    DialogRef alert = nullptr;
    // Stays 0, and becomes the result, when the alert cannot be created.
    DialogItemIndex hit = 0;
    if (CreateStandardAlert(kAlertStopAlert, title, text, nullptr, &alert) == noErr && alert)
        RunStandardAlert(alert, nullptr, &hit);
    if (text)
        CFRelease(text);
    if (title)
        CFRelease(title);
    return int(hit);
}

}  // namespace

void CDebug::SetLogFileName(const std::string& name) { m_sLogFileName = name; }

void CDebug::LogMsg(const char* format, ...)
{
    char message[kMessageBytes];
    va_list args;
    va_start(args, format);
    Format(message, format, args);
    va_end(args);
    if (m_sLogFileName.empty())
        return;
    // Opened and closed for each message, so no text waits in a buffer between calls.
    FILE* f = std::fopen(m_sLogFileName.c_str(), "ab");
    if (!f)
        return;
    std::fputs(message, f);
    std::fclose(f);
}

bool CDebug::AssertMsg(bool condition, const char* format, ...)
{
    // A condition that holds costs no formatting.
    if (condition)
        return true;
    char message[kMessageBytes];
    va_list args;
    va_start(args, format);
    Format(message, format, args);
    va_end(args);
    ShowAlert(message);
    return false;
}

int CDebug::MsgBox(const char* format, ...)
{
    char message[kMessageBytes];
    va_list args;
    va_start(args, format);
    Format(message, format, args);
    va_end(args);
    return ShowAlert(message);
}

void CDebug::Print(const char* format, ...)
{
    char message[kMessageBytes];
    va_list args;
    va_start(args, format);
    Format(message, format, args);
    va_end(args);
    CutToSystemString(message);
    std::fprintf(stderr, "%s\n", message);
}

}  // namespace OSTDIG
