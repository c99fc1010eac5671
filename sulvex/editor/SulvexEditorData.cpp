/*
 * Holds the colours and panel bitmaps that the editors in a process share. The display colours are
 * computed during static initialisation, while the bitmap table is built by the first constantPics
 * call. loadSharedBitmaps then finds each table entry by name, gives it its pixels if it has none
 * and publishes its address in gBitmaps, where a non-null back makes later calls return at once.
 */
#include "sulvex/editor/SulvexEditorData.h"

#include <cstring>

#include "kResource.h"
#include "sulvex/framework/ResourceStore.h"

int displayR = 161;
int displayG = 163;
int displayB = 193;

namespace {
// Components must lie in 0..255: the cast keeps the low eight bits, so 300 would come out as 44.
unsigned char channel(int v) { return static_cast<unsigned char>(v); }
Tenro::CColor displayColour(unsigned char alpha) {
    return {channel(displayR), channel(displayG), channel(displayB), alpha};
}
}  // namespace

// Defined in this order after the display colour components above (same translation unit, so the
// components are set first).
Tenro::CColor kDisplayTextColor = {250, 200, 60, 225};
Tenro::CColor kDisplayColor1 = displayColour(20);
Tenro::CColor kDisplayColor2 = displayColour(60);
Tenro::CColor kDisplayColor3 = displayColour(120);
Tenro::CColor kDisplayColor4 = displayColour(130);
Tenro::CColor kDisplayColor5 = displayColour(200);
Tenro::CColor kDisplayColorBand = {162, 152, 43, 225};

namespace Sulvex {

NamedBitmap* constantPics() {
    static NamedBitmap table[kNamedBitmaps + 1] = {
        {{}, "Background.png"},
        {{}, "dial87px.png"},
        {{}, "dial54px_small.png"},
        {{}, "ledOn.png"},
        {{}, "ledOff.png"},
        {{}, "linkBtn.png"},
        {{}, "HorizontalDip.png"},
        {{}, "ArrowDownBig.png"},
        {{}, "ArrowLeftBig.png"},
        {{}, "ArrowRightBig.png"},
        {{}, nullptr},
    };
    return table;
}

SharedBitmaps gBitmaps;
int editorsOpen = 0;

NamedBitmap* findNamedBitmap(const char* name) {
    if (!name) return nullptr;
    for (NamedBitmap* e = constantPics(); e->name; ++e)
        if (std::strcmp(e->name, name) == 0) return e;
    return nullptr;
}

void loadSharedBitmaps() {
    if (gBitmaps.back) return;
    Arbel::Resource::SetResourcePtr(kResource, kResource_size);
    // Slot i receives table row i, so this list and the rows in constantPics must keep the same
    // order.
    Tenro::CBitmap** const slots[kNamedBitmaps] = {
        &gBitmaps.back,      &gBitmaps.knob,       &gBitmaps.smallKnob, &gBitmaps.onBitmap,
        &gBitmaps.offBitmap, &gBitmaps.linkBtnBMP, &gBitmaps.dipBMP,    &gBitmaps.arrowDwn,
        &gBitmaps.arrowLeft, &gBitmaps.arrowRight};
    for (int i = 0; i < kNamedBitmaps; ++i) {
        // Two rows with the same name would both resolve to the first one and share its bitmap.
        NamedBitmap* e = findNamedBitmap(constantPics()[i].name);
        if (!e) {
            *slots[i] = nullptr;
            continue;
        }
        if (!e->bitmap.isLoaded()) e->bitmap.loadFromNewResource(e->name);
        e->bitmap.remember();
        *slots[i] = &e->bitmap;
    }
    Arbel::Resource::FreeResources();
}

}  // namespace Sulvex
