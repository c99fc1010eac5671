#pragma once
// The system's file dialogs for the editor: open one or several files, save under a folder and
// name, or choose a folder. The caller describes the request in a TenrosaFileSelect record and
// gets the chosen paths back in it. Results are POSIX paths (UTF-8, 1,024-byte buffers) when the
// record's path mode is 1, else classic FSSpec records (70 bytes; the initial path then points to
// an FSSpec). Main thread only; run blocks while the dialog is open.

#include <cstdint>

struct NavCBRec;

namespace Tenro {

struct TenrosaFileType
{
    char name[128];
    char type[128];
    char extension[128];
    char secondExtension[128];
    char unused1[128];
    char unused2[128];
};

struct TenrosaFileSelect
{
    enum
    {
        kOpenOne = 0,
        kSave = 1,
        kOpenSeveral = 2,
        kFolder = 3,
    };
    static constexpr int kPathSize = 1024;
    static constexpr int kSpecSize = 70; // sizeof(FSSpec)

    int32_t command;
    int32_t type;
    int32_t creator;
    int32_t nbFileTypes;
    TenrosaFileType* fileTypes;
    char title[1024];
    char* initialPath;
    char* returnPath;
    int32_t returnPathSize;
    char** returnMultiplePaths;
    int32_t nbReturnPath;
    int32_t selectorAllocated;
    unsigned char pathMode; // 1: POSIX paths, else FSSpec records
};

class CFileSelector
{
public:
    // window: the editor's window; the dialogs run application-modal, with no parent window.
    explicit CFileSelector(void* window);
    virtual ~CFileSelector();
    CFileSelector(const CFileSelector&) = delete;
    CFileSelector& operator=(const CFileSelector&) = delete;

    // The number of returned paths: 0 for cancel, failure or no request.
    long run(TenrosaFileSelect* request);

    // Shows folders, and files whose extension matches one of the request's file types.
    static unsigned char navObjectFilterProc(void* item, void* info, void* selector, short mode);
    // The dialogs' event callback; the selector needs none of their events.
    static void navEventProc(int32_t message, ::NavCBRec* parameters, void* selector);

private:
    void releaseOwn();

    TenrosaFileSelect* m_request = nullptr;
};

} // namespace Tenro
