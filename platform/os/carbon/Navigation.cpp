// Navigation Services dialogs with scripted answers, Apple Event descriptor lists of FSRefs, and
// the Unicode edit-text control.
#include "platform/Desktop.h"
#include "platform/os/carbon/CarbonInternal.h"
#include "platform/os/cf/CFStringObject.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

// Answers file dialogs from a script and edits text fields without any native widget. A NavCreate
// call stores its options in a heap record; NavDialogRun takes the next scripted answer, checks it
// against the file system and the caller's filter, and leaves an action and a path in that record.
// NavDialogGetReply then turns the record into an FSRef list, so the order is create, run, get the
// reply, dispose the reply and the dialog. The edit field keeps its UTF-16 text and selection in
// the control, where key events, tagged data calls and drawing all share them.
struct OpaqueAEDataStorage {
    // Each entry is a private copy of the bytes, so the source buffer may go away once the
    // descriptor is made.
    std::vector<std::vector<uint8_t>> items;  // one entry for a plain descriptor, several for a list
};

// One dialog from its creation until NavDialogDispose. The chosen fields are filled only by a
// successful run, and replies are built from them on demand, so a reply can be fetched more than
// once.
struct OpaqueNavDialogRef {
    // NavDialogRun uses these values as indexes into its table of log names, so a change of order
    // here must be made there too.
    enum Kind { getFile, putFile, chooseFolder } kind;
    std::string title, message, saveName;
    NavObjectFilterUPP filter = nullptr;
    void* clientData = nullptr;
    NavUserAction action = kNavUserActionNone;
    std::string chosenPath;  // open and choose: the item; save: the folder
    std::string chosenName;  // save only
};

namespace carbon {

namespace {

std::string text(CFStringRef s) { return cf::utf8(s); }

// Returns false for an empty path or one that stat cannot reach, and then leaves isDir untouched,
// so read isDir only after true. stat follows symbolic links: a link to a folder counts as a
// folder.
bool statPath(const std::string& p, bool& isDir) {
    struct stat st;
    if (p.empty() || stat(p.c_str(), &st) != 0) return false;
    isDir = S_ISDIR(st.st_mode);
    return true;
}

// Paths that FSPathMakeRef refuses are skipped, so the list can be shorter than the input or even
// empty. The caller owns the storage and gives it back through AEDisposeDesc.
AEDesc listOf(const std::vector<std::string>& paths) {
    AEDesc d{typeAEList, new OpaqueAEDataStorage};
    for (const std::string& p : paths) {
        FSRef ref;
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(p.c_str()), &ref, nullptr) != noErr) continue;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&ref);
        d.dataHandle->items.emplace_back(b, b + sizeof ref);
    }
    return d;
}

// Copies the option strings, so the options need not outlive the call; null options leave all
// three strings empty. The caller owns the record.
NavDialogRef makeDialog(OpaqueNavDialogRef::Kind kind, const NavDialogCreationOptions* o) {
    auto* d = new OpaqueNavDialogRef;
    d->kind = kind;
    if (o) {
        d->title = text(o->windowTitle);
        d->message = text(o->message);
        d->saveName = text(o->saveFileName);
    }
    return d;
}

// The field's face: white inside a grey border, and the caret (or selection) as a dark bar at
// its place in a row of fixed-width cells; the stand-in draws no glyphs.
void drawEditText(ControlRef c, CGContextRef ctx) {
    // A context whose window has left the window list draws nothing, and neither does a control
    // that belongs to no window.
    if (!ctx || !isWindow(ctx->window) || !c->window) return;
    WindowRef w = ctx->window;
    const HIPoint o = viewToWindow(c, HIPoint{0, 0});
    const int left = static_cast<int>(o.x), top = static_cast<int>(o.y);
    const int right = left + static_cast<int>(c->frame.size.width), bottom = top + static_cast<int>(c->frame.size.height);
    // The painted area is the overlap of the field, the context's clip and the surface, which
    // keeps the pixel index below inside the buffer. A field from x 10 to 110 under a clip from 50
    // to 200, in a window 300 wide, paints columns 50 to 109. With no overlap the loops do not
    // run.
    const int cl = std::max({left, static_cast<int>(ctx->clip.left), 0});
    const int ct = std::max({top, static_cast<int>(ctx->clip.top), 0});
    const int cr = std::min({right, static_cast<int>(ctx->clip.right), w->width()});
    const int cb = std::min({bottom, static_cast<int>(ctx->clip.bottom), w->height()});
    constexpr int kCell = 6;
    // The selection may be stored with its start after its end, so the two are put in order before
    // use.
    const int a = std::min(c->selStart, c->selEnd), b = std::max(c->selStart, c->selEnd);
    for (int y = ct; y < cb; ++y)
        for (int x = cl; x < cr; ++x) {
            uint8_t* p = &w->surface[(static_cast<size_t>(y) * static_cast<size_t>(w->width()) + static_cast<size_t>(x)) * 4];
            const bool border = x == left || y == top || x == right - 1 || y == bottom - 1;
            // Cells begin two pixels inside the left edge: with left at 10, x 25 gives (25 - 10 -
            // 2) / 6 = 2.
            const int cell = (x - left - 2) / kCell;
            // Integer division rounds toward zero, so the two columns before the first cell would
            // also count as cell 0; the x >= left + 2 test keeps them out. A caret at 3 is the
            // single column left + 20, while a selection from 1 to 3 fills cells 1 and 2, columns
            // left + 8 to left + 19.
            const bool marked = !border && y > top + 1 && y < bottom - 2 &&
                                (a == b ? x == left + 2 + a * kCell : (x >= left + 2 && cell >= a && cell < b));
            const uint8_t v = border ? 128 : marked ? 40 : 255;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
}

// Serves as the control's standard handler. A draw event without a context, and any event other
// than drawing or a key press, comes back as eventNotHandledErr.
OSStatus editTextHandler(EventTargetRef target, EventRef e) {
    ControlRef c = target->control;
    if (c && e->eventClass == kEventClassControl && e->kind == kEventControlDraw) {
        CGContextRef ctx = nullptr;
        if (GetEventParameter(e, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof ctx, nullptr, &ctx) != noErr)
            return eventNotHandledErr;
        drawEditText(c, ctx);
        return noErr;
    }
    if (!c || e->eventClass != kEventClassKeyboard || (e->kind != kEventRawKeyDown && e->kind != kEventRawKeyRepeat))
        return eventNotHandledErr;
    char ch = 0;
    if (GetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &ch) != noErr)
        return eventNotHandledErr;
    auto& t = c->text;
    // The stored selection is forced into the range 0 to the text length and then ordered, because
    // erase and replace throw when the start lies past the end of the string.
    size_t a = std::min<size_t>(static_cast<size_t>(std::max<SInt16>(0, c->selStart)), t.size());
    size_t b = std::min<size_t>(static_cast<size_t>(std::max<SInt16>(0, c->selEnd)), t.size());
    if (b < a) std::swap(a, b);
    unsigned char u = static_cast<unsigned char>(ch);
    if (u == 8) {  // Backspace: the selection, or the character before the caret
        // With a bare caret at 3 the range becomes 2 to 3 and one character goes. At position 0
        // the range is empty: nothing is erased, yet the key still counts as handled.
        if (a == b && a > 0) --a;
        t.erase(a, b - a);
    } else if (u == 28 || u == 29) {  // arrows move the caret
        // With a selection from 2 to 5, left puts the caret at 1 and right puts it at 6, or at the
        // end of the text if that comes first.
        a = u == 28 ? (a > 0 ? a - 1 : 0) : std::min(b + 1, t.size());
        b = a;
    } else if (u >= 0x20 && u != 0x7F && t.size() < 0x7FFF) {
        // One call serves both cases, since an empty range makes the replacement an insertion. In
        // "abcd" with 1 to 3 selected, typing x gives "axd" and the caret moves to 2.
        t.replace(a, b - a, 1, static_cast<char16_t>(u));
        ++a;
    } else {
        return eventNotHandledErr;  // Return, Enter, Tab and the like belong to the owner
    }
    c->selStart = c->selEnd = static_cast<SInt16>(std::min<size_t>(a, 0x7FFF));
    HIViewSetNeedsDisplay(c, true);
    return noErr;
}

}  // namespace

// The return value says whether the tag belongs to the edit field; result is set only when it is
// true. On false, SetControlData stores the bytes as ordinary tagged data.
bool editTextSetData(ControlRef c, ResType tag, Size size, const void* data, OSStatus& result) {
    if (tag == kControlEditTextCFStringTag) {
        CFStringRef s = nullptr;
        if (size < static_cast<Size>(sizeof s)) {
            result = paramErr;
            return true;
        }
        // memcpy reads the reference without requiring data to be aligned for it. The size test
        // above must come first.
        std::memcpy(&s, data, sizeof s);
        // A string of 40000 units is cut to 32767, so that the caret placed at its end fits in
        // SInt16.
        c->text = cf::utf16(s).substr(0, 0x7FFF);
        c->selStart = c->selEnd = static_cast<SInt16>(c->text.size());
        result = noErr;
        return true;
    }
    if (tag == kControlEditTextSelectionTag) {
        ControlEditTextSelectionRec sel;
        if (size < static_cast<Size>(sizeof sel)) {
            result = paramErr;
            return true;
        }
        std::memcpy(&sel, data, sizeof sel);
        SInt16 n = static_cast<SInt16>(c->text.size());
        // Each end is limited on its own and the pair is not sorted: with five characters, a
        // request for 7 and -2 is stored as 5 and 0. Readers of the selection must allow for a
        // start after the end.
        c->selStart = std::max<SInt16>(0, std::min(sel.selStart, n));
        c->selEnd = std::max<SInt16>(0, std::min(sel.selEnd, n));
        result = noErr;
        return true;
    }
    return false;
}

// Uses the same return convention as editTextSetData. A null buffer makes the call a size query
// that succeeds, and actualSize is filled in even when the buffer turns out to be too small.
bool editTextGetData(ControlRef c, ResType tag, Size bufferSize, void* buffer, Size* actualSize, OSStatus& result) {
    if (tag == kControlEditTextCFStringTag) {
        if (actualSize) *actualSize = sizeof(CFStringRef);
        result = noErr;
        if (!buffer) return true;
        if (bufferSize < static_cast<Size>(sizeof(CFStringRef))) {
            result = paramErr;
            return true;
        }
        // The string is created only after the buffer is known to hold the reference, so a failed
        // call or a size query creates none.
        CFStringRef s = cf::String::create(c->text, false);
        std::memcpy(buffer, &s, sizeof s);
        return true;
    }
    if (tag == kControlEditTextSelectionTag) {
        ControlEditTextSelectionRec sel{c->selStart, c->selEnd};
        if (actualSize) *actualSize = sizeof sel;
        result = noErr;
        if (!buffer) return true;
        if (bufferSize < static_cast<Size>(sizeof sel)) {
            result = paramErr;
            return true;
        }
        std::memcpy(buffer, &sel, sizeof sel);
        return true;
    }
    return false;
}

}  // namespace carbon

extern "C" {

// Copies the data into one item; a size of zero with a null pointer gives one empty item. Storage
// that result already holds is overwritten, not freed, so dispose of it first.
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result) {
    if (!result || dataSize < 0 || (dataSize && !dataPtr)) return paramErr;
    result->descriptorType = typeCode;
    result->dataHandle = new OpaqueAEDataStorage;
    const uint8_t* p = static_cast<const uint8_t*>(dataPtr);
    result->dataHandle->items.emplace_back(p, p + dataSize);
    return noErr;
}

// Frees the storage but not the AEDesc itself, which stays the caller's. The cleared handle makes
// a second call delete null, which does nothing.
OSErr AEDisposeDesc(AEDesc* theAEDesc) {
    if (!theAEDesc) return paramErr;
    delete theAEDesc->dataHandle;
    theAEDesc->dataHandle = nullptr;
    theAEDesc->descriptorType = typeNull;
    return noErr;
}

// Only a list descriptor is counted; a plain or disposed one reports 0 with noErr. AEGetNthPtr
// does not look at the descriptor type, so item 1 of a plain descriptor can still be read.
OSErr AECountItems(const AEDescList* theAEDescList, long* theCount) {
    if (!theAEDescList || !theCount) return paramErr;
    *theCount = theAEDescList->dataHandle && theAEDescList->descriptorType == typeAEList
                    ? static_cast<long>(theAEDescList->dataHandle->items.size())
                    : 0;
    return noErr;
}

OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
    if (!theAEDescList || !theAEDescList->dataHandle || maximumSize < 0) return paramErr;
    const auto& items = theAEDescList->dataHandle->items;
    // Indexes start at 1: with two items, 1 and 2 are valid, while 0 and 3 give errAEIllegalIndex.
    if (index < 1 || static_cast<size_t>(index) > items.size()) return errAEIllegalIndex;
    if (desiredType != typeFSRef && desiredType != typeWildCard) return errAECoercionFail;
    const auto& item = items[static_cast<size_t>(index) - 1];
    if (theAEKeyword) *theAEKeyword = MAC_FOURCC('-', '-', '-', '-');
    if (typeCode) *typeCode = typeFSRef;
    // Reports the full item size even if less is copied, so callers can detect truncation: an
    // 80-byte item read with maximumSize 16 copies 16 bytes and reports 80.
    if (actualSize) *actualSize = static_cast<Size>(item.size());
    if (dataPtr) std::memcpy(dataPtr, item.data(), std::min<size_t>(item.size(), static_cast<size_t>(maximumSize)));
    return noErr;
}

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions) {
    if (!outOptions) return paramErr;
    // Zeroing first leaves the strings null and gives a defined value to each field not set below.
    std::memset(outOptions, 0, sizeof *outOptions);
    outOptions->optionFlags = kNavDefaultNavDlogOptions;
    outOptions->location = Point{-1, -1};
    outOptions->modality = kWindowModalityAppModal;
    return noErr;
}

// Keeps only the filter and its client data; the type list and the event and preview callbacks are
// ignored. Nothing is asked or logged until NavDialogRun.
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* inOptions, NavTypeListHandle, NavEventUPP, NavPreviewUPP,
                                NavObjectFilterUPP inFilterProc, void* inClientData, NavDialogRef* outDialog) {
    if (!outDialog) return paramErr;
    *outDialog = carbon::makeDialog(OpaqueNavDialogRef::getFile, inOptions);
    (*outDialog)->filter = inFilterProc;
    (*outDialog)->clientData = inClientData;
    return noErr;
}

// Takes no filter, so the record's filter stays null, and both OSType arguments are ignored.
OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* inOptions, OSType, OSType, NavEventUPP, void* inClientData,
                                NavDialogRef* outDialog) {
    if (!outDialog) return paramErr;
    *outDialog = carbon::makeDialog(OpaqueNavDialogRef::putFile, inOptions);
    (*outDialog)->clientData = inClientData;
    return noErr;
}

OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* inOptions, NavEventUPP, NavObjectFilterUPP inFilterProc,
                                     void* inClientData, NavDialogRef* outDialog) {
    if (!outDialog) return paramErr;
    *outDialog = carbon::makeDialog(OpaqueNavDialogRef::chooseFolder, inOptions);
    (*outDialog)->filter = inFilterProc;
    (*outDialog)->clientData = inClientData;
    return noErr;
}

OSErr NavCustomControl(NavDialogRef inDialog, NavCustomControlMessage, void*) { return inDialog ? noErr : paramErr; }

// Returns noErr for a cancelled dialog as well as for a choice; callers learn which from
// NavDialogGetUserAction or NavDialogGetReply.
OSStatus NavDialogRun(NavDialogRef d) {
    if (!d) return paramErr;
    static const char* kinds[] = {"open", "save", "choose folder"};
    // Empty strings are left out of the line. A save dialog titled Export with the name a.txt
    // logs: dialog save "Export" name "a.txt".
    std::string line = std::string("dialog ") + kinds[d->kind];
    if (!d->title.empty()) line += " \"" + d->title + "\"";
    if (!d->message.empty()) line += " \"" + d->message + "\"";
    if (!d->saveName.empty()) line += " name \"" + d->saveName + "\"";
    platform::desktop::addLog(line);
    // Set before any check, so each early return below leaves the dialog cancelled, and a failed
    // second run hides the path chosen by an earlier one.
    d->action = kNavUserActionCancel;
    std::string path;
    bool cancelled = true;
    if (!platform::desktop::nextDialogAnswer(path, cancelled) || cancelled) {
        platform::desktop::addLog("dialog cancelled");
        return noErr;
    }
    bool isDir = false;
    if (d->kind == OpaqueNavDialogRef::putFile) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // The file need not exist, but its folder must. "/tmp/out.txt/" has lost its last slash by
        // now and splits into "/tmp" and "out.txt"; "/a.txt" gives the folder "/". A name without
        // a slash leaves the folder empty, which statPath refuses.
        size_t slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : (slash == 0 ? "/" : path.substr(0, slash));
        std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
        if (!carbon::statPath(folder, isDir) || !isDir || name.empty() || name == "." || name == "..") {
            platform::desktop::addLog("dialog cancelled: no such folder for " + path);
            return noErr;
        }
        d->chosenPath = folder;
        d->chosenName = name;
    } else {
        // Opening needs something that is not a folder, choosing needs a folder; a mismatch is
        // treated like a missing path.
        if (!carbon::statPath(path, isDir) || isDir != (d->kind == OpaqueNavDialogRef::chooseFolder)) {
            platform::desktop::addLog("dialog cancelled: cannot choose " + path);
            return noErr;
        }
        if (d->filter) {
            AEDesc item = carbon::listOf({path});
            // The list is relabelled as a plain FSRef for the filter. Its single item stays where
            // it was, so AEGetNthPtr with index 1 still finds it.
            item.descriptorType = typeFSRef;
            NavFileOrFolderInfo info{0, static_cast<Boolean>(isDir), true, 0, 0, {}};
            bool shown = d->filter(&item, &info, d->clientData, kNavFilteringBrowserList);
            // The descriptor dies as soon as the filter returns, so a filter must copy what it
            // wants to keep.
            AEDisposeDesc(&item);
            if (!shown) {
                platform::desktop::addLog("dialog cancelled: filtered out " + path);
                return noErr;
            }
        }
        d->chosenPath = path;
    }
    d->action = d->kind == OpaqueNavDialogRef::putFile ? kNavUserActionSaveAs
                : d->kind == OpaqueNavDialogRef::chooseFolder ? kNavUserActionChoose
                                                               : kNavUserActionOpen;
    platform::desktop::addLog("dialog chose " + path);
    return noErr;
}

NavUserAction NavDialogGetUserAction(NavDialogRef inDialog) {
    return inDialog ? inDialog->action : static_cast<NavUserAction>(kNavUserActionNone);
}

// For a save, the selection is the folder and the file name travels separately in saveFileName;
// otherwise the selection is the chosen item itself.
OSStatus NavDialogGetReply(NavDialogRef d, NavReplyRecord* outReply) {
    if (!d || !outReply) return paramErr;
    // Clearing comes before the cancel test, so a record returned with userCanceledErr can still
    // go through NavDisposeReply.
    std::memset(outReply, 0, sizeof *outReply);
    outReply->selection.descriptorType = typeNull;
    if (d->action == kNavUserActionCancel || d->action == kNavUserActionNone) return userCanceledErr;
    outReply->validRecord = true;
    outReply->selection = carbon::listOf({d->chosenPath});
    if (d->kind == OpaqueNavDialogRef::putFile)
        outReply->saveFileName = CFStringCreateWithCString(nullptr, d->chosenName.c_str(), kCFStringEncodingUTF8);
    return noErr;
}

OSStatus NavDisposeReply(NavReplyRecord* inReply) {
    if (!inReply) return paramErr;
    AEDisposeDesc(&inReply->selection);
    // CFRelease must not be given null, and open and choose replies carry no name.
    if (inReply->saveFileName) CFRelease(inReply->saveFileName);
    inReply->saveFileName = nullptr;
    inReply->validRecord = false;
    return noErr;
}

// Replies already fetched hold their own FSRefs and name, so they outlive the dialog.
void NavDialogDispose(NavDialogRef inDialog) { delete inDialog; }

// An edit field is a user pane with the editText flag and a different standard handler. With a
// window, the root control owns it; without one, the caller holds the reference until the field is
// added to a view.
OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean,
                                      const ControlFontStyleRec* style, ControlRef* outControl) {
    if (!outControl) return paramErr;
    *outControl = nullptr;
    if (!boundsRect) return paramErr;
    ControlRef c = nullptr;
    if (window) {
        OSStatus r = CreateUserPaneControl(window, boundsRect, kControlSupportsFocus, &c);
        if (r != noErr) return r;
    } else {
        // Without a window the control belongs to nobody until it is added to a view.
        c = carbon::newDetachedView(*boundsRect, kControlSupportsFocus);
    }
    // This flag makes SetControlData and GetControlData offer each tag to the edit-text functions
    // first.
    c->editText = true;
    c->target.standard = carbon::editTextHandler;
    c->text = cf::utf16(text).substr(0, 0x7FFF);
    c->selStart = c->selEnd = static_cast<SInt16>(c->text.size());
    // The edit-text code does not claim this tag, so the style is kept as plain bytes that
    // GetControlData returns for part 0.
    if (style) SetControlData(c, 0, kControlFontStyleTag, sizeof *style, style);
    *outControl = c;
    return noErr;
}

// Gives 0 for a null or unlisted name. The comparison is exact, so "geneva" in lower case is not
// found.
void GetFNum(ConstStr255Param name, SInt16* familyID) {
    if (!familyID) return;
    *familyID = 0;
    if (!name) return;
    // A Pascal string holds its length in the first byte: a 6 followed by the letters of Geneva
    // becomes "Geneva" and yields 3.
    std::string n(reinterpret_cast<const char*>(name + 1), name[0]);
    static const std::pair<const char*, SInt16> kFonts[] = {{"Geneva", 3},  {"Monaco", 4},   {"Times", 20},
                                                            {"Helvetica", 21}, {"Courier", 22}, {"Symbol", 23}};
    for (const auto& f : kFonts)
        if (n == f.first) *familyID = f.second;
}

}  // extern "C"
