// The toolkit's standard colours and its global fonts, built in this order when the bundle loads
// and destroyed in reverse order when it unloads.

#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CFontDesc.h"

namespace Tenro {

// The components run red, green, blue, alpha; this one is white with alpha 0.
const CColor kTransparentCColor = {255, 255, 255, 0};
const CColor kBlackCColor = {0, 0, 0, 255};
const CColor kWhiteCColor = {255, 255, 255, 255};
const CColor kGreyCColor = {127, 127, 127, 255};
const CColor kRedCColor = {255, 0, 0, 255};
const CColor kGreenCColor = {0, 255, 0, 255};
const CColor kBlueCColor = {0, 0, 255, 255};
const CColor kYellowCColor = {255, 255, 0, 255};
const CColor kMagentaCColor = {255, 0, 255, 255};
const CColor kCyanCColor = {0, 255, 255, 255};

// The fonts below spell these file names out again, so a renamed font file means changes in both
// places.
const char* const libFont = "libFont.ttf";
const char* const x5Font = "x5rounded.ttf";

// Another source file's static initialisers cannot count on these fonts being built yet, since the
// language fixes the order only within one file.
CFontDesc gSystemFont("libFont.ttf", 12, QuarnAGG::FontLcd);
CFontDesc gNormalFontVeryBig("libFont.ttf", 18, QuarnAGG::FontLcd);
CFontDesc gNormalFontBig("libFont.ttf", 14, QuarnAGG::FontLcd);
CFontDesc gNormalFont("libFont.ttf", 12, QuarnAGG::FontLcd);
CFontDesc gNormalFontSmall("libFont.ttf", 11, QuarnAGG::FontLcd);
CFontDesc gNormalFontSmaller("libFont.ttf", 10, QuarnAGG::FontLcd);
CFontDesc gNormalFontVerySmall("x5rounded.ttf", 7, QuarnAGG::FontLcd);
CFontDesc gSymbolFont("libFont.ttf", 13, QuarnAGG::FontLcd);
// Matches gNormalFont in file and size but uses FontGray instead of FontLcd.
CFontDesc gNormalFont_NoLCD("libFont.ttf", 12, QuarnAGG::FontGray);

// These point at the static objects above, so they must not be deleted.
CFontDesc* const kNormalFont = &gNormalFont;
CFontDesc* const kNormalFontSmall = &gNormalFontSmall;
CFontDesc* const kNormalFontVeryBig = &gNormalFontVeryBig;

} // namespace Tenro
