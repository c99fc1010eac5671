/*
 * Wraps Carbon alerts, Launch Services and the C file calls for the framework and the preset
 * folder. The path functions share one splitter and each copies its part into a static string of
 * its own, so a returned pointer lasts until the next call of the same function. Questions are
 * composed first, then formatted to a bounded length and shown by one alert routine, whose answer
 * is true only for the default button. Both ways of opening something end in one helper that takes
 * over the URL reference.
 */
#include "sulvex/framework/OSUtilities.h"

#include <Carbon/Carbon.h>
#include <CoreFoundation/CoreFoundation.h>
#include <LaunchServices/LaunchServices.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

namespace Arbel {

namespace {

// The parts of a path: [0, drive) the drive, [componentStart, dot) the name, [dot, end) the
// extension, [0, folderEnd) the drive and folder.
struct PathParts {
    // The fields are offsets into the caller's text, so they hold only while that text is
    // unchanged. In "C:\a\b.c.txt" drive is 2, componentStart and folderEnd are 5, dot is 8 and
    // end is 12: folder "C:\a\", name "b.c", extension ".txt".
    size_t drive = 0;
    size_t end = 0;
    size_t componentStart = 0;
    size_t dot = 0;
    size_t folderEnd = 0;
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

PathParts splitPath(const char* path) {
    PathParts p;
    const size_t length = std::strlen(path);
    p.drive = length >= 2 && path[1] == ':' ? 2 : 0;
    // The search starts behind the drive, so the drive's own ':' does not end the text.
    p.end = p.drive;
    while (p.end < length && path[p.end] != ':') ++p.end;
    p.componentStart = p.drive;
    // Each separator moves the start on, so the last one wins; a path that ends in a separator
    // leaves an empty name.
    for (size_t i = p.drive; i < p.end; ++i)
        if (isSeparator(path[i])) p.componentStart = i + 1;
    p.folderEnd = p.componentStart;
    // Without a dot the extension starts at the end and is empty, and the name takes the whole
    // component. Dots in folder names don't count, because the scan begins at the last component.
    p.dot = p.end;
    for (size_t i = p.componentStart; i < p.end; ++i)
        if (path[i] == '.') p.dot = i;
    return p;
}

// Formats into at most 'capacity' - 1 bytes; a cut never ends inside a UTF-8 sequence, so a long
// message still makes a valid string for the alert.
std::string formatBoundedV(size_t capacity, const char* format, va_list args) {
    std::unique_ptr<char[]> buffer(new char[capacity]);
    const int written = std::vsnprintf(buffer.get(), capacity, format, args);
    if (written < 0) return std::string();
    size_t length = std::strlen(buffer.get());
    // vsnprintf returns the length the full text would have had, so a larger number than the
    // buffer holds means that the text was cut.
    if (static_cast<size_t>(written) > length) {
        // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last sequence,
        // whose value tells how many bytes it needs. With 255 bytes kept and a two-byte lead as
        // the last one, 1 byte is there of 2, so length drops to 254; a complete sequence stays.
        size_t cut = length;
        while (cut > 0 && (static_cast<unsigned char>(buffer[cut - 1]) & 0xC0) == 0x80) --cut;
        if (cut > 0 && static_cast<unsigned char>(buffer[cut - 1]) >= 0xC0) {
            const unsigned char lead = static_cast<unsigned char>(buffer[cut - 1]);
            const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (length - (cut - 1) < need) length = cut - 1;
        }
    }
    return std::string(buffer.get(), length);
}

// Declared apart from the definition because GCC takes no attribute after the declarator of a
// definition. The attribute has the compiler check the arguments against the format.
std::string formatBounded(size_t capacity, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string formatBounded(size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = formatBoundedV(capacity, format, args);
    va_end(args);
    return s;
}

constexpr size_t kAlertTextSize = 256;     // 255 bytes and the terminator
// 1,278 bytes and the terminator.
constexpr size_t kQuestionTextSize = 1279;

enum class AlertButtons { yesNo, ok };

// Shows a movable note alert with the message as its main text; true when the default button was
// chosen. A message that is no valid UTF-8 is not shown and answers false, as does an alert that
// cannot be made.
bool runAlert(const std::string& message, AlertButtons buttons) {
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, message.c_str(), kCFStringEncodingUTF8);
    if (!text) return false;
    AlertStdCFStringAlertParamRec param;
    // Fills the whole record with defaults, so only the fields that differ are set below.
    GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    param.movable = true;
    param.defaultButton = kAlertStdAlertOKButton;
    if (buttons == AlertButtons::yesNo) {
        param.defaultText = CFSTR("Yes");
        param.cancelText = CFSTR("No");
        param.cancelButton = kAlertStdAlertCancelButton;
    } else {
        param.defaultText = CFSTR("OK");
        param.cancelText = nullptr;
        // 0 stands for no cancel button.
        param.cancelButton = 0;
    }
    DialogRef alert = nullptr;
    DialogItemIndex hit = 0;
    bool chosen = false;
    if (CreateStandardAlert(kAlertNoteAlert, text, nullptr, &param, &alert) == noErr && alert)
        chosen = RunStandardAlert(alert, nullptr, &hit) == noErr && hit == kAlertStdAlertOKButton;
    // The Create call made this reference ours to release; the CFSTR button texts are constants
    // and are not released.
    CFRelease(text);
    return chosen;
}

// Opens a URL through Launch Services; null (nothing done) when the text is no URL.
void openURL(CFURLRef url) {
    if (!url) return;
    LSOpenCFURLRef(url, nullptr);
    // Releases the reference that the caller's CFURLCreate call made, so callers must not use or
    // release the URL afterwards.
    CFRelease(url);
}

}  // namespace

// --- paths ---

const char* getFileName(const char* path) {
    static std::string result;
    // Also makes a null path answer "". The text is emptied before path is read, so path must not
    // be an earlier result of this same function.
    result.clear();
    if (path) {
        const PathParts p = splitPath(path);
        result.assign(path + p.componentStart, p.dot - p.componentStart);
    }
    return result.c_str();
}

const char* getFileExt(const char* path) {
    static std::string result;
    result.clear();
    if (path) {
        const PathParts p = splitPath(path);
        result.assign(path + p.dot, p.end - p.dot);
    }
    return result.c_str();
}

const char* getFilePath(const char* path) {
    static std::string result;
    result.clear();
    if (path) {
        const PathParts p = splitPath(path);
        result.assign(path, p.folderEnd);
    }
    return result.c_str();
}

// The comparison is case-sensitive, and the match may lie in a folder name.
bool checkFileExtention(const char* path, const char* ext) {
    return path && ext && std::strstr(path, ext) != nullptr;
}

// --- files and folders ---

long fsize(FILE* file) {
    if (!file) return 0;
    const long position = std::ftell(file);
    // A stream that cannot tell its position could not be put back after the count, so nothing is
    // read from it.
    if (position < 0) return 0;
    size_t blockSize = 32768;
    std::unique_ptr<char[]> block;
    // Halves the block from 32768 down to 1 byte until an allocation succeeds; at 0 the loop gives
    // up.
    while (!block && blockSize > 0) {
        block.reset(new (std::nothrow) char[blockSize]);
        if (!block) blockSize /= 2;
    }
    if (!block) return 0;
    long count = 0;
    size_t got;
    while ((got = std::fread(block.get(), 1, blockSize, file)) > 0) count += static_cast<long>(got);
    // Reading up to the end leaves the end-of-file flag set, and a failed read the error flag;
    // both are cleared so that the caller can go on reading from the restored position.
    std::clearerr(file);
    std::fseek(file, position, SEEK_SET);
    return count;
}

void mkDir_(const char* path) {
    if (!path) return;
    const size_t length = std::strlen(path);
    if (length > kMaxMkDirPath) return;
    std::string copy(path, length);
    // mkdir knows only '/' as a separator.
    for (char& c : copy)
        if (c == '\\') c = '/';
    // Starts at 1 so that a leading '/' does not ask for a folder with an empty name.
    for (size_t i = 1; i < copy.size(); ++i) {
        if (copy[i] != '/') continue;
        const std::string folder = copy.substr(0, i);
        // The result is ignored because a folder that exists already also makes mkdir fail, and
        // the walk must go on to the deeper ones.
        mkdir(folder.c_str(), 0744);
    }
}

// --- questions ---

bool showMessageBox_YES_NO(const char* /*title*/, const char* format, ...) {
    if (!format) return false;
    va_list args;
    va_start(args, format);
    const std::string message = formatBoundedV(kAlertTextSize, format, args);
    va_end(args);
    return runAlert(message, AlertButtons::yesNo);
}

void showMessageBox_OK(const char* /*title*/, const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    const std::string message = formatBoundedV(kAlertTextSize, format, args);
    va_end(args);
    runAlert(message, AlertButtons::ok);
}

std::string overwriteQuestion(const char* path, bool withPath) {
    if (!path) path = "";
    // Copied at once, since getFileName returns a pointer into its static buffer.
    const std::string name = getFileName(path);
    if (withPath)
        return formatBounded(kQuestionTextSize, "File \"%s\" alread Exists, overwrite ?\n(%s)", name.c_str(), path);
    return formatBounded(kQuestionTextSize, "Preset \"%s\" already exists, overwrite?", name.c_str());
}

std::string deleteQuestion(const char* path, bool withPath) {
    if (!path) path = "";
    const std::string name = getFileName(path);
    if (withPath)
        return formatBounded(kQuestionTextSize, "Do you really want to delete \"%s\" ?\n(%s)", name.c_str(), path);
    return formatBounded(kQuestionTextSize, "Do you really want to delete \"%s\" ?", name.c_str());
}

bool askForOverwrite(const char* path, bool withPath) {
    if (!path) return true;
    // Opening for reading serves only as the test for existence; the file is closed again before
    // the question appears.
    FILE* existing = std::fopen(path, "rb");
    if (!existing) return true;
    std::fclose(existing);
    // The finished question goes in as an argument of "%s", so a '%' in a file name is not taken
    // for a conversion. The alert shows its first 255 bytes.
    return showMessageBox_YES_NO("Preset Exists", "%s", overwriteQuestion(path, withPath).c_str());
}

bool askForDelete(const char* path, bool withPath) {
    return showMessageBox_YES_NO("Warning!", "%s", deleteQuestion(path, withPath).c_str());
}

// --- opening things ---

void showURL(const char* url) {
    if (!url || !*url) return;
    // A text that is no URL gives null here, which openURL passes over.
    openURL(CFURLCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(url),
                                 static_cast<CFIndex>(std::strlen(url)), kCFStringEncodingUTF8, nullptr));
}

int runProcess(const char* command) {
    static const char kOpen[] = "open ";
    // 5, the prefix without its terminator: "open /Music" leaves the path "/Music".
    constexpr size_t kOpenLength = sizeof kOpen - 1;
    if (!command || std::strncmp(command, kOpen, kOpenLength) != 0) return 0;
    const char* path = command + kOpenLength;
    const size_t length = std::strlen(path);
    if (length == 0) return 0;
    struct stat st;
    // The URL has to be told whether it names a directory; a path that stat cannot find counts as
    // a file.
    const bool isFolder = stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    openURL(CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path),
                                                    static_cast<CFIndex>(length), isFolder));
    return 0;
}

}  // namespace Arbel
