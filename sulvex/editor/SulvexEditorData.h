#pragma once
// Process-wide data of the Sulvex editor and its views: the display colours, the table of named
// panel bitmaps with the ten bitmap pointers the editors share, and the count of live editors.
// The colours and the (empty) table are set up when the bundle loads; the first editor window to
// open gives the bitmaps their pixels from the embedded image resource, and they stay for the life
// of the process.

#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"

// The display colour the translucent colours below are made from.
extern int displayR;
extern int displayG;
extern int displayB;

extern Tenro::CColor kDisplayTextColor;
extern Tenro::CColor kDisplayColor1;
// kDisplayColor2, kDisplayColor3 and kDisplayColor5 are declared by the toolkit's draw helpers,
// which draw the small vector knobs in them.
extern Tenro::CColor kDisplayColor4;
extern Tenro::CColor kDisplayColorBand;

namespace Sulvex {

// One named bitmap of the panel; the table ends at the entry with a null name.
struct NamedBitmap {
    Tenro::CBitmap bitmap;
    const char* name;
};

// Ten named entries and the null-named end entry. The table is built on first use: its bitmaps
// set up their drawing contexts with the toolkit's fonts, which are themselves globals of another
// translation unit, so they cannot be built during static initialisation.
constexpr int kNamedBitmaps = 10;
NamedBitmap* constantPics();

// The entry of that exact name, searched from the first entry to the end entry; null when the
// name is not in the table.
NamedBitmap* findNamedBitmap(const char* name);

// The shared bitmaps, null until the first editor window loads them.
struct SharedBitmaps {
    Tenro::CBitmap* back = nullptr;
    Tenro::CBitmap* knob = nullptr;
    Tenro::CBitmap* smallKnob = nullptr;
    Tenro::CBitmap* onBitmap = nullptr;
    Tenro::CBitmap* offBitmap = nullptr;
    Tenro::CBitmap* linkBtnBMP = nullptr;
    Tenro::CBitmap* dipBMP = nullptr;
    Tenro::CBitmap* arrowDwn = nullptr;
    Tenro::CBitmap* arrowLeft = nullptr;
    Tenro::CBitmap* arrowRight = nullptr;
};
extern SharedBitmaps gBitmaps;

// Loads the ten bitmaps from the embedded image resource when no editor has done so yet (back is
// still null); each is decoded once per process. Main thread.
void loadSharedBitmaps();

// Live editor objects; never below 0.
extern int editorsOpen;

}  // namespace Sulvex
