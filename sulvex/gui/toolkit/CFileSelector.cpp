#include "sulvex/gui/toolkit/CFileSelector.h"

#include <Carbon/Carbon.h>
#include <LaunchServices/LaunchServices.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace Tenro {

namespace {

const char* defaultTitle(int32_t command)
{
    switch (command) {
    case TenrosaFileSelect::kSave: return "Select a Destination";
    case TenrosaFileSelect::kFolder: return "Select Directory";
    case TenrosaFileSelect::kOpenOne: return "Select a File to Open";
    default: return "Select Files to Open";
    }
}

bool itemRef(const AEDescList* list, long index, FSRef& ref)
{
    AEKeyword keyword = 0;
    DescType type = 0;
    Size size = 0;
    return AEGetNthPtr(list, index, typeFSRef, &keyword, &type, &ref, sizeof ref, &size) == noErr;
}

// The typed save name must name one entry of the chosen folder.
bool isOneComponent(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

} // namespace

CFileSelector::CFileSelector(void* window) : m_window(window) {}

CFileSelector::~CFileSelector()
{
    releaseOwn();
}

void CFileSelector::releaseOwn()
{
    if (!m_request)
        return;
    if (m_request->selectorAllocated == 1) {
        delete[] m_request->returnPath;
        m_request->returnPath = nullptr;
        m_request->returnPathSize = 0;
        m_request->selectorAllocated = 0;
    }
    if (m_request->returnMultiplePaths) {
        for (int32_t i = 0; i < m_request->nbReturnPath; ++i)
            delete[] m_request->returnMultiplePaths[i];
        delete[] m_request->returnMultiplePaths;
        m_request->returnMultiplePaths = nullptr;
    }
}

unsigned char CFileSelector::navObjectFilterProc(void* item, void* info, void* selector, short)
{
    auto* fileInfo = static_cast<NavFileOrFolderInfo*>(info);
    auto* self = static_cast<CFileSelector*>(selector);
    if (fileInfo && fileInfo->isFolder)
        return true;
    const TenrosaFileSelect* request = self ? self->m_request : nullptr;
    if (!request || request->nbFileTypes <= 0 || !request->fileTypes)
        return true;
    FSRef ref;
    if (!itemRef(static_cast<AEDesc*>(item), 1, ref))
        return false;
    LSItemInfoRecord record = {};
    if (LSCopyItemInfoForRef(&ref, kLSRequestExtension | kLSRequestTypeCreator, &record) != noErr)
        return false;
    if (!record.extension)
        return false;
    bool show = false;
    for (int32_t i = 0; i < request->nbFileTypes && !show; ++i) {
        for (const char* candidate : {request->fileTypes[i].secondExtension, request->fileTypes[i].extension}) {
            if (!candidate[0])
                continue;
            CFStringRef s = CFStringCreateWithCString(nullptr, candidate, kCFStringEncodingUTF8);
            if (s && CFStringCompare(record.extension, s, kCFCompareCaseInsensitive) == kCFCompareEqualTo)
                show = true;
            if (s)
                CFRelease(s);
            if (show)
                break;
        }
    }
    CFRelease(record.extension);
    return show;
}

long CFileSelector::run(TenrosaFileSelect* request)
{
    m_request = request;
    if (!request)
        return 0;
    request->nbReturnPath = 0;
    if (request->returnPath && request->returnPathSize > 0)
        request->returnPath[0] = 0;
    // Only POSIX paths are supported here; FSSpec results are refused.
    if (request->pathMode != 1)
        return 0;

    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    const char* title = request->title[0] ? request->title : defaultTitle(request->command);
    std::string titleText(title, strnlen(title, sizeof request->title));
    options.windowTitle = CFStringCreateWithCString(nullptr, titleText.c_str(), kCFStringEncodingUTF8);

    std::string initial = request->initialPath ? request->initialPath : "";
    CFStringRef proposed = nullptr;
    NavDialogRef dialog = nullptr;
    OSStatus err;
    if (request->command == TenrosaFileSelect::kSave) {
        const size_t slash = initial.rfind('/');
        std::string name;
        if (slash == std::string::npos) {
            name = initial;
            initial.clear();
        } else {
            name = initial.substr(slash + 1);
            initial.resize(slash);
        }
        if (!name.empty()) {
            proposed = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
            options.saveFileName = proposed;
            options.optionFlags |= kNavPreserveSaveFileExtension;
        }
        err = NavCreatePutFileDialog(&options, 0, 0x2A2A2A2A /* '****' */, nullptr, this, &dialog);
    } else if (request->command == TenrosaFileSelect::kFolder) {
        err = NavCreateChooseFolderDialog(&options, nullptr, nullptr, this, &dialog);
    } else {
        if (request->command == TenrosaFileSelect::kOpenOne)
            options.optionFlags &= ~NavDialogOptionFlags(kNavAllowMultipleFiles);
        else
            options.optionFlags |= kNavAllowMultipleFiles;
        err = NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr,
                                     reinterpret_cast<NavObjectFilterUPP>(&CFileSelector::navObjectFilterProc), this,
                                     &dialog);
    }
    const auto finish = [&](long result) {
        if (proposed)
            CFRelease(proposed);
        if (options.windowTitle)
            CFRelease(options.windowTitle);
        if (dialog)
            NavDialogDispose(dialog);
        return result;
    };
    if (err != noErr || !dialog)
        return finish(0);

    AEDesc location = {};
    bool haveLocation = false;
    if (!initial.empty()) {
        FSRef ref;
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(initial.c_str()), &ref, nullptr) == noErr &&
            AECreateDesc(typeFSRef, &ref, sizeof ref, &location) == noErr) {
            haveLocation = true;
            NavCustomControl(dialog, kNavCtlSetLocation, &location);
        }
    }
    NavDialogRun(dialog);
    if (haveLocation)
        AEDisposeDesc(&location);
    NavReplyRecord reply = {};
    if (NavDialogGetReply(dialog, &reply) != noErr || !reply.validRecord) {
        if (reply.validRecord)
            NavDisposeReply(&reply);
        return finish(0);
    }

    long count = 0;
    const auto ownReturnPath = [&]() {
        if (!request->returnPath || request->returnPathSize < TenrosaFileSelect::kPathSize) {
            request->returnPath = new char[TenrosaFileSelect::kPathSize]();
            request->returnPathSize = TenrosaFileSelect::kPathSize;
            request->selectorAllocated = 1;
        }
    };
    const auto failReturnPath = [&]() {
        if (request->selectorAllocated == 1) {
            delete[] request->returnPath;
            request->returnPath = nullptr;
            request->returnPathSize = 0;
            request->selectorAllocated = 0;
        } else if (request->returnPath) {
            request->returnPath[0] = 0;
        }
    };
    FSRef ref;
    if (request->command == TenrosaFileSelect::kOpenOne || request->command == TenrosaFileSelect::kFolder ||
        request->command == TenrosaFileSelect::kSave) {
        if (itemRef(&reply.selection, 1, ref)) {
            ownReturnPath();
            char path[TenrosaFileSelect::kPathSize];
            bool ok = FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), sizeof path) == noErr;
            if (ok && request->command == TenrosaFileSelect::kSave) {
                char name[TenrosaFileSelect::kPathSize] = {};
                ok = reply.saveFileName &&
                     CFStringGetCString(reply.saveFileName, name, sizeof name, kCFStringEncodingUTF8) &&
                     isOneComponent(name);
                if (ok) {
                    const std::string joined = std::string(path) + "/" + name;
                    ok = joined.size() < TenrosaFileSelect::kPathSize;
                    if (ok)
                        std::snprintf(path, sizeof path, "%s", joined.c_str());
                }
            }
            if (ok) {
                std::snprintf(request->returnPath, size_t(request->returnPathSize), "%s", path);
                count = 1;
            } else {
                failReturnPath();
            }
        }
    } else {
        long items = 0;
        AECountItems(&reply.selection, &items);
        if (items > 0 && items <= 65536) {
            releaseOwn();
            request->returnMultiplePaths = new char*[size_t(items)]();
            long made = 0;
            for (long i = 1; i <= items; ++i) {
                char* buffer = new char[TenrosaFileSelect::kPathSize]();
                request->returnMultiplePaths[made++] = buffer;
                if (!itemRef(&reply.selection, i, ref) ||
                    FSRefMakePath(&ref, reinterpret_cast<UInt8*>(buffer), TenrosaFileSelect::kPathSize) != noErr) {
                    made = -1;
                    break;
                }
            }
            request->nbReturnPath = static_cast<int32_t>(items);
            if (made < 0) {
                releaseOwn();
                items = 0;
            }
            count = items;
        }
    }
    request->nbReturnPath = static_cast<int32_t>(count);
    if (count > 0)
        request->pathMode = 0;
    NavDisposeReply(&reply);
    return finish(count);
}

} // namespace Tenro
