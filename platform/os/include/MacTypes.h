// Basic Mac OS scalar types and result codes shared by every stand-in framework.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef float Float32;
typedef double Float64;

// One byte, not C++ bool: storing 0x100 keeps the low eight bits and reads back as false, so
// compare a wider flag with 0 first.
typedef unsigned char Boolean;

typedef int32_t OSStatus;
// Half the width of OSStatus: -50 survives a copy either way, but a status of 70000 narrowed to 16
// bits becomes 4464.
typedef int16_t OSErr;
typedef uint32_t FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode ResType;
typedef int32_t ComponentResult;
typedef uint32_t OptionBits;
typedef unsigned long ItemCount;
typedef unsigned long ByteCount;
typedef uint16_t UniChar;
typedef uint32_t UniCharCount;
typedef uint32_t UTF32Char;
typedef int16_t ScriptCode;
typedef int16_t LangCode;
typedef int16_t RegionCode;

// A four-character code from its characters, e.g. MAC_FOURCC('m', 'o', 'u', 's'), without the
// multi-character literals compilers warn about.
#define MAC_FOURCC(a, b, c, d) \
    ((((uint32_t)(unsigned char)(a)) << 24) | (((uint32_t)(unsigned char)(b)) << 16) | \
     (((uint32_t)(unsigned char)(c)) << 8) | ((uint32_t)(unsigned char)(d)))

typedef char* Ptr;
typedef Ptr* Handle;
typedef long Size;
typedef void* LogicalAddress;
// Fixed and Fract are the same int32_t to the compiler, so mixing them up compiles without a
// warning.
typedef int32_t Fixed;
typedef int32_t Fract;
typedef uint32_t UnsignedFixed;
typedef int16_t ShortFixed;

// Element 0 holds the length, which leaves 255 characters here; no terminating zero is implied, so
// C string functions do not fit.
typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str32[33];
typedef unsigned char Str31[32];
typedef unsigned char Str27[28];
typedef unsigned char Str15[16];
typedef unsigned char* StringPtr;
typedef const unsigned char* ConstStringPtr;
typedef const unsigned char* ConstStr255Param;
typedef const unsigned char* ConstStr63Param;
typedef const unsigned char* ConstStr31Param;

// Vertical comes first: {10, 20} means v = 10, h = 20.
typedef struct Point {
    short v;
    short h;
} Point;
typedef Point* PointPtr;

// Brace initialisers follow this order: {0, 0, 100, 200} is 100 high and 200 wide.
typedef struct Rect {
    short top;
    short left;
    short bottom;
    short right;
} Rect;
typedef Rect* RectPtr;

typedef void (*ProcPtr)(void);

#ifndef __cplusplus
#ifndef true
#define true 1
#define false 0
#endif
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Each value fits the 16-bit OSErr as well as OSStatus.
enum {
    noErr = 0,
    unimpErr = -4,
    ioErr = -36,
    eofErr = -39,
    fnfErr = -43,
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    resNotFound = -192,
    userCanceledErr = -128,
    dirNFErr = -120,
    dupFNErr = -48,
    permErr = -54
};

enum { kNilOptions = 0, kVariableLengthArray = 1 };

enum { kUnknownType = 0x3F3F3F3F };

#ifdef __cplusplus
}
#endif
