/*
 * Shows one Navigation Services dialog for a request and writes the user's choice back into that
 * request. run picks the dialog from the command, sets its title and starting folder, and turns
 * the reply into path strings or FSSpec records according to pathMode. A single result goes to
 * returnPath and a multiple selection to returnMultiplePaths; the return value is the number of
 * results, 0 when the user cancels or a step fails. Buffers allocated here are freed by the
 * destructor, so the request must outlive the selector and results must be read or copied before
 * the selector goes.
 */
#include "sulvex/gui/toolkit/CFileSelector.h"

#include <Carbon/Carbon.h>
#include <LaunchServices/LaunchServices.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Tenro {

// Specs are copied byte for byte into result buffers of kSpecSize, so the two sizes must agree.
static_assert(sizeof(FSSpec) == TenrosaFileSelect::kSpecSize, "an FSSpec result is 70 bytes");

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
    // The index counts from 1, and the item is coerced to an FSRef whatever type the list holds.
    // On false the reference must not be used.
    return AEGetNthPtr(list, index, typeFSRef, &keyword, &type, &ref, sizeof ref, &size) == noErr;
}

// The typed save name must name one entry of the chosen folder.
bool isOneComponent(const std::string& name)
{
    // A slash would lead into another folder, and "." or ".." would name the folder itself or its
    // parent. "take.mid" passes, "a/take.mid" does not.
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

} // namespace

CFileSelector::CFileSelector(void* window) {}

CFileSelector::~CFileSelector()
{
    releaseOwn();
}

void CFileSelector::releaseOwn()
{
    if (!m_request)
        return;
    // The flag marks a returnPath allocated by this class; a buffer supplied by the caller is left
    // alone. Pointer, size and flag are reset together so that a second call cannot delete the
    // buffer twice.
    if (m_request->selectorAllocated == 1) {
        delete[] m_request->returnPath;
        m_request->returnPath = nullptr;
        m_request->returnPathSize = 0;
        m_request->selectorAllocated = 0;
    }
    if (m_request->returnMultiplePaths) {
        // nbReturnPath must still hold the length of the array at this point, or entries would be
        // missed or read past the end.
        for (int32_t i = 0; i < m_request->nbReturnPath; ++i)
            delete[] m_request->returnMultiplePaths[i];
        delete[] m_request->returnMultiplePaths;
        m_request->returnMultiplePaths = nullptr;
    }
}

void CFileSelector::navEventProc(int32_t, ::NavCBRec*, void*) {}

// Decides whether the open dialog shows an item. Folders stay visible so the user can move through
// them, and without a list of file types everything is shown. Otherwise an item whose information
// or extension cannot be read is hidden, and the rest need a matching extension.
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
        // Either extension of a type is enough, empty ones are skipped and case is ignored, so
        // "MID" matches "mid".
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
    // Launch Services hands over ownership of the extension string, so it is released once the
    // comparisons are done.
    CFRelease(record.extension);
    return show;
}

long CFileSelector::run(TenrosaFileSelect* request)
{
    // Kept for the filter procedure, which reads the file types while the dialog is open, and for
    // the later release of buffers.
    m_request = request;
    if (!request)
        return 0;
    // The results are cleared first so that a cancelled or failed dialog does not leave those of
    // an earlier run looking current.
    request->nbReturnPath = 0;
    if (request->returnPath && request->returnPathSize > 0)
        request->returnPath[0] = 0;
    const bool pathMode = request->pathMode == 1;

    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    const char* title = request->title[0] ? request->title : defaultTitle(request->command);
    // The bounded length keeps a title that fills its field without a terminator from being read
    // past the end.
    std::string titleText(title, strnlen(title, sizeof request->title));
    options.windowTitle = CFStringCreateWithCString(nullptr, titleText.c_str(), kCFStringEncodingUTF8);

    // Where the dialog starts: a folder path, or the folder an FSSpec names (its own name is the
    // proposed save name, kept out of the start location).
    std::string initial;
    FSSpec initialSpec = {};
    bool haveInitialSpec = false;
    // The same field holds text in path mode and the bytes of an FSSpec otherwise. A spec with
    // volume or parent 0 gives no starting folder.
    if (request->initialPath) {
        if (pathMode) {
            initial = request->initialPath;
        } else {
            std::memcpy(&initialSpec, request->initialPath, sizeof initialSpec);
            haveInitialSpec = initialSpec.vRefNum != 0 && initialSpec.parID != 0;
        }
    }
    CFStringRef proposed = nullptr;
    NavDialogRef dialog = nullptr;
    OSStatus err;
    if (request->command == TenrosaFileSelect::kSave) {
        std::string name;
        if (pathMode) {
            // The last slash separates folder and file: "/Music/Songs/a.mid" starts in
            // "/Music/Songs" and proposes "a.mid". Text without a slash is only a proposed name
            // and sets no starting folder.
            const size_t slash = initial.rfind('/');
            if (slash == std::string::npos) {
                name = initial;
                initial.clear();
            } else {
                name = initial.substr(slash + 1);
                initial.resize(slash);
            }
        } else if (request->initialPath) {
            // The spec's name is a Pascal string with its length in the first byte, limited here
            // to the 63 characters the field can hold. Emptying it afterwards leaves a spec that
            // names just the parent folder.
            name.assign(reinterpret_cast<const char*>(initialSpec.name + 1),
                        std::min<size_t>(initialSpec.name[0], sizeof initialSpec.name - 1));
            initialSpec.name[0] = 0;
        }
        if (!name.empty()) {
            proposed = CFStringCreateWithCString(nullptr, name.c_str(),
                                                 pathMode ? kCFStringEncodingUTF8 : kCFStringEncodingASCII);
            options.saveFileName = proposed;
            options.optionFlags |= kNavPreserveSaveFileExtension;
        }
        err = NavCreatePutFileDialog(&options, 0, 0x2A2A2A2A /* '****' */, NewNavEventUPP(&CFileSelector::navEventProc), this,
                                     &dialog);
    } else if (request->command == TenrosaFileSelect::kFolder) {
        err = NavCreateChooseFolderDialog(&options, NewNavEventUPP(&CFileSelector::navEventProc), nullptr, this, &dialog);
    } else {
        if (request->command == TenrosaFileSelect::kOpenOne)
            options.optionFlags &= ~NavDialogOptionFlags(kNavAllowMultipleFiles);
        else
            options.optionFlags |= kNavAllowMultipleFiles;
        err = NavCreateGetFileDialog(&options, nullptr, NewNavEventUPP(&CFileSelector::navEventProc), nullptr,
                                     reinterpret_cast<NavObjectFilterUPP>(&CFileSelector::navObjectFilterProc), this,
                                     &dialog);
    }
    // Each exit from here on goes through this cleanup, which releases the strings the options
    // refer to and disposes of the dialog. The reply record is not covered and has to be disposed
    // of before it.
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
    // A starting folder that cannot be resolved is no error; the dialog then opens without one
    // being set.
    if (pathMode && !initial.empty()) {
        FSRef ref;
        haveLocation = FSPathMakeRef(reinterpret_cast<const UInt8*>(initial.c_str()), &ref, nullptr) == noErr &&
                       AECreateDesc(typeFSRef, &ref, sizeof ref, &location) == noErr;
    } else if (haveInitialSpec) {
        haveLocation = AECreateDesc(typeFSS, &initialSpec, sizeof initialSpec, &location) == noErr;
    }
    if (haveLocation)
        NavCustomControl(dialog, kNavCtlSetLocation, &location);
    NavDialogRun(dialog);
    if (haveLocation)
        AEDisposeDesc(&location);
    NavReplyRecord reply = {};
    if (NavDialogGetReply(dialog, &reply) != noErr || !reply.validRecord) {
        if (reply.validRecord)
            NavDisposeReply(&reply);
        return finish(0);
    }

    // Result buffers: 1,024-byte path strings or 70-byte FSSpec records.
    const int32_t resultSize = pathMode ? TenrosaFileSelect::kPathSize : TenrosaFileSelect::kSpecSize;
    long count = 0;
    const auto ownReturnPath = [&]() {
        // The caller's buffer is used when it is large enough; a 256-byte one in path mode is
        // replaced by a new one of 1,024. The request's pointer is then overwritten, so the caller
        // must keep its own copy to free the old buffer.
        if (!request->returnPath || request->returnPathSize < resultSize) {
            request->returnPath = new char[size_t(resultSize)]();
            request->returnPathSize = resultSize;
            request->selectorAllocated = 1;
        }
    };
    const auto failReturnPath = [&]() {
        // Takes back a buffer made here, or leaves an empty string in the caller's.
        if (request->selectorAllocated == 1) {
            delete[] request->returnPath;
            request->returnPath = nullptr;
            request->returnPathSize = 0;
            request->selectorAllocated = 0;
        } else if (request->returnPath && request->returnPathSize > 0) {
            request->returnPath[0] = 0;
        }
    };
    // One item as a path or an FSSpec, into a buffer of resultSize bytes.
    const auto itemResult = [&](const FSRef& ref, char* out) {
        if (pathMode)
            return FSRefMakePath(&ref, reinterpret_cast<UInt8*>(out), UInt32(resultSize)) == noErr;
        FSSpec spec;
        if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr)
            return false;
        std::memcpy(out, &spec, sizeof spec);
        return true;
    };
    // The chosen folder and the typed name, as a path or as an FSSpec inside that folder.
    const auto saveResult = [&](const FSRef& folderRef, char* out) {
        // For a save the selection holds the folder and the name comes separately, since the file
        // need not exist yet.
        if (!reply.saveFileName)
            return false;
        if (pathMode) {
            char path[TenrosaFileSelect::kPathSize];
            char name[TenrosaFileSelect::kPathSize] = {};
            if (FSRefMakePath(&folderRef, reinterpret_cast<UInt8*>(path), sizeof path) != noErr ||
                !CFStringGetCString(reply.saveFileName, name, sizeof name, kCFStringEncodingUTF8) ||
                !isOneComponent(name))
                return false;
            const std::string joined = std::string(path) + "/" + name;
            // At most 1,023 bytes fit beside the terminator; a longer path is refused, not cut
            // short.
            if (joined.size() >= TenrosaFileSelect::kPathSize)
                return false;
            std::snprintf(out, size_t(resultSize), "%s", joined.c_str());
            return true;
        }
        FSSpec folder;
        char name[64] = {};
        if (FSGetCatalogInfo(&folderRef, kFSCatInfoNone, nullptr, nullptr, &folder, nullptr) != noErr ||
            !CFStringGetCString(reply.saveFileName, name, sizeof name, kCFStringEncodingASCII) ||
            !isOneComponent(name))
            return false;
        // The folder's spec holds its parent's directory ID, but a spec for a file inside needs
        // the folder's own. With index 0 the call looks the folder up by name and replaces
        // ioDrDirID with that ID, which becomes parID below.
        CInfoPBRec pb;
        std::memset(&pb, 0, sizeof pb);
        pb.dirInfo.ioNamePtr = folder.name;
        pb.dirInfo.ioVRefNum = folder.vRefNum;
        pb.dirInfo.ioDrDirID = folder.parID;
        pb.dirInfo.ioFDirIndex = 0;
        if (PBGetCatInfoSync(&pb) != noErr)
            return false;
        FSSpec spec;
        std::memset(&spec, 0, sizeof spec);
        spec.vRefNum = folder.vRefNum;
        spec.parID = pb.dirInfo.ioDrDirID;
        // The 64-byte name buffer limits the text to 63 characters, so it fits behind the length
        // byte.
        const size_t length = std::strlen(name);
        spec.name[0] = static_cast<unsigned char>(length);
        std::memcpy(spec.name + 1, name, length);
        std::memcpy(out, &spec, sizeof spec);
        return true;
    };

    FSRef ref;
    if (request->command == TenrosaFileSelect::kOpenOne || request->command == TenrosaFileSelect::kFolder ||
        request->command == TenrosaFileSelect::kSave) {
        if (itemRef(&reply.selection, 1, ref)) {
            ownReturnPath();
            // The result is built in a scratch buffer, so a failure halfway leaves no partial path
            // or spec in the request.
            std::vector<char> result(size_t(resultSize), 0);
            const bool ok = request->command == TenrosaFileSelect::kSave ? saveResult(ref, result.data())
                                                                         : itemResult(ref, result.data());
            if (ok) {
                std::memcpy(request->returnPath, result.data(), size_t(resultSize));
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
            // The count is set before the buffers exist so that releaseOwn can free a partly
            // filled array; entries not yet reached are null, which delete[] accepts.
            request->nbReturnPath = static_cast<int32_t>(items);
            bool ok = true;
            // One item that fails drops the whole selection. List items count from 1 and the array
            // from 0.
            for (long i = 1; i <= items && ok; ++i) {
                char* buffer = new char[size_t(resultSize)]();
                request->returnMultiplePaths[i - 1] = buffer;
                ok = itemRef(&reply.selection, i, ref) && itemResult(ref, buffer);
            }
            if (!ok) {
                releaseOwn();
                items = 0;
            }
            count = items;
        }
    }
    // Also brings the count back to 0 after a failed multiple selection, whose array is already
    // gone.
    request->nbReturnPath = static_cast<int32_t>(count);
    // Success clears the request's path mode, so a caller that reuses the request for paths must
    // set it to 1 again.
    if (count > 0 && pathMode)
        request->pathMode = 0;
    NavDisposeReply(&reply);
    return finish(count);
}

} // namespace Tenro
