// QebEditor::addAllViews: every control of the editor made from its row of the control table.
// The row's kind chooses the class, size, picture and settings, its four layout words the place,
// its pane flag whether the frame shows it at once. The row number is the control's tag.
#include "sarn/editor/FxBoxes.h"
#include "sarn/editor/MenuButtons.h"
#include "sarn/editor/QebEditor.h"
#include "sarn/editor/SarnKeyboard.h"
#include "sarn/editor/SarnKnobs.h"
#include "sarn/editor/Wheels.h"
#include "sarn/engine/FactoryData.h"
#include "sarn/plugin/VstSynth.h"

namespace VSTGUI {

namespace {

// The envelope rows' control (amp: the amplifier's row, else the filter's): its editor is the
// listener, and it draws nothing.
class CADSREnvelope : public CControl {
public:
    CADSREnvelope(const CRect& size, QebEditor* editor, long tag, bool amp)
        : CControl(size, editor, tag) {}
    // Clearing the dirty flag matters even with nothing to draw, otherwise the view would keep
    // counting as due for a redraw.
    void draw(CDrawContext*) override { setDirty(false); }
};

// The centre display's shift: right and bottom edges of the layout move by (+12, +28), the left
// edge by +14 or +12 (kinds 32 and 33).
CRect shifted(const CtlInf& row, int kind) {
    // The top edge moves by 28 too. A kind 23 row at (100, 50, 160, 62) becomes (114, 78, 172,
    // 90), two pixels narrower, while kinds 32 and 33 keep their width.
    const CCoord dl = (kind == 32 || kind == 33) ? 12 : 14;
    return CRect(row.rect[0] + dl, row.rect[1] + 28, row.rect[2] + 12, row.rect[3] + 28);
}

CRect rowRect(const CtlInf& row) { return CRect(row.rect[0], row.rect[1], row.rect[2], row.rect[3]); }

// A menu's background: the frame picture seen from the menu's own corner, black text on it.
void menuLook(COptionMenu* m, CBitmap* back, const CRect& r, CColor colour = kBlackCColor) {
    // The rectangle passed in must be the menu's final one, because its corner fixes which part of
    // the picture shows behind the text. Callers that want another font or alignment set it after
    // this call, which would otherwise overwrite it.
    m->setBackground(back);
    CPoint offset(r.left, r.top);
    m->setBackOffset(offset);
    m->setFontColor(colour);
    m->setBackColor(colour);
    m->setFont(kNormalFontSmall);
    m->setHoriAlign(kLeftText);
    m->setTransparency(false);
    m->setTextTransparency(true);
}

void addEntries(COptionMenu* m, const VocabRow* rows, int n) {
    // There is no bounds check, so n must not exceed the length of the table.
    for (int k = 0; k < n; ++k) m->addEntry(rows[k].text);
}

}  // namespace

// Works in a fixed order: the destination submenus first, because the kind 20 menus attach them,
// then one control per row, then the step marker, and last the refreshes that look controls up by
// row. The frame, the pictures and the value display must exist beforehand, since the constructors
// receive them. The result is 1 on every path.
long QebEditor::addAllViews() {
    CBitmap* back = bitmap(114);
    // Destination submenus: runs of rows of the destination table.
    static const int kDestRuns[8][2] = {{1, 16}, {17, 23}, {24, 29}, {30, 44}, {45, 47}, {48, 62}, {63, 86}, {87, 94}};
    // Title k belongs to run k, so the two arrays must change together. The runs cover rows 1 to
    // 94 without gap or overlap; row 0 is in none of them and appears as the "---" entry of the
    // kind 20 menus.
    static const char* const kDestTitles[8] = {"Oscillators", "Osc Common", "Filter", "Envelopes",
                                               "Response",    "LFOs",       "MM Amount", "Other"};
    CRect all;
    frame->getViewSize(all);
    for (int k = 0; k < 8; ++k) {
        // The editor keeps its own reference to each submenu, so a repeated call has to release
        // the old one before the pointer is replaced.
        if (m_pDestMenus[k]) m_pDestMenus[k]->forget();
        // Tags from 1000 up lie beyond the 357 row numbers, so a submenu can't be mistaken for a
        // table row.
        m_pDestMenus[k] = new COptionMenu(all, this, 1000 + k, nullptr, nullptr, kMultipleCheckStyle);
        for (int r = kDestRuns[k][0]; r <= kDestRuns[k][1]; ++r) m_pDestMenus[k]->addEntry(alldest[r].text);
    }

    for (int r = 0; r < kNumControls; ++r) {
        m_pControls[r] = nullptr;
        const CtlInf& row = m_CtlInf[r];
        const int kind = row.kind;
        CRect size = rowRect(row);
        const CCoord x = row.rect[0], y = row.rect[1];
        CControl* c = nullptr;
        switch (kind) {
        case 0:
        case 12:
        case 36: {
            // These knobs are square: only the row's left and top are used, and the side comes
            // from the kind.
            const CCoord side = kind == 0 ? 44 : 35;
            CBitmap* strip = bitmap(kind == 0 ? 112 : kind == 12 ? 113 : 134);
            auto* knob = new CMeridelKnob(CRect(x, y, x + side, y + side), this, r, kind == 0 ? 65 : 63,
                                          kind == 0 ? 45 : 36, strip, m_pValueDisplay);
            // Row 77 is much coarser on the mouse wheel: seven steps cover about 0.9986 of a 0 to
            // 1 range, where the other knobs need a hundred.
            knob->setWheelInc(r == 77 ? 0.14265335f : 0.01f);
            knob->setZoomFactor(4.0f);
            c = knob;
            break;
        }
        case 1:
            // The height is fixed here and the row's bottom word is ignored, as for the switches
            // of kinds 3 and 13.
            size.bottom = size.top + 11;
            c = new CMyOnOffButton(size, this, r, bitmap(116));
            break;
        case 3:
            size.bottom = size.top + 51;
            c = new CMyVerticalSwitch(size, this, r, 4, 52, 4, bitmap(118));
            break;
        case 6: {
            // The menu sits two pixels higher than its row and starts two pixels further right.
            // The moved rectangle also goes to menuLook, so that the background lines up.
            const CRect s(size.left + 2, size.top - 2, size.right, size.bottom - 2);
            auto* m = new CPresetMenu(s, this, r, nullptr, kCheckStyle);
            menuLook(m, back, s);
            m->setFont(kNormalFontVeryBig);
            // Only the count is set here. The names come from UpdateAllPresetNames, which adds the
            // same 128 entries to row 331.
            m->setEntryCount(128);
            c = m;
            break;
        }
        case 8: {
            auto* knob = new CMacKnob(size, this, r, 65, 45, bitmap(112), m_pValueDisplay);
            knob->setWheelInc(0.0078f);
            knob->setZoomFactor(4.0f);
            // The knob's upper end is 0.54 instead of the usual 1, about 69 wheel steps of 0.0078.
            knob->setMax(0.54f);
            c = knob;
            break;
        }
        case 10: c = new CADSREnvelope(size, this, r, r == 333); break;
        case 11: c = new CUrlButton(size, this, r, bitmap(131)); break;
        case 13:
            size.bottom = size.top + 39;
            c = new CMyVerticalSwitch(size, this, r, 3, 39, 3, bitmap(117));
            break;
        case 15: {
            // The flag tells row 346 apart; valueChanged forwards that row's value as automated
            // parameter 346.
            auto* wheel = new CKeyboardWheel(size, this, r, bitmap(121), r == 346);
            wheel->setWheelInc(0.01f);
            c = wheel;
            break;
        }
        case 16:
            // These two rows fill their table rectangle and have no picture. The others become a
            // rocker of fixed size, 7 by 16, at the row's corner.
            if (r == 332 || r == 349) {
                c = new CKickButton(size, this, r, 17, nullptr);
            } else {
                const CRect s(x, y, x + 7, y + 16);
                c = new CRockerSwitch(s, this, r, 17, bitmap(120), CPoint(0, 0), kVertical);
            }
            break;
        case 18:
        case 20:
        case 21: {
            const int first = kind == 18 ? 128 : kind == 20 ? 192 : 224;
            const CCoord k = (r - first) % 12;
            const CCoord left = kind == 18 ? 306 : kind == 20 ? 427 : 509;
            const CCoord right = kind == 18 ? 367 : kind == 20 ? 506 : 549;
            const CRect s(left, 249 + 15 * k, right, 260 + 15 * k);
            CBaseMenu* m = kind == 20 ? new CDestinationMenu(s, this, r, nullptr, kMultipleCheckStyle)
                                      : new CBaseMenu(s, this, r, nullptr, nullptr, kCheckStyle);
            menuLook(m, back, s);
            if (kind == 18) {
                m->setEntryCount(26);
                m->setNbItemsPerColumn(13);
                addEntries(m, allsource, 26);
            } else if (kind == 20) {
                // 95 counts destination rows 0 to 94, not the nine entries added below, which are
                // "---" and the eight submenus.
                m->setEntryCount(95);
                m->setNbItemsPerColumn(24);
                m->addEntry("---");
                // All kind 20 menus share these eight submenu objects, so a submenu's tag alone
                // does not tell which matrix line opened it.
                for (int d = 0; d < 8; ++d) m->addEntry(m_pDestMenus[d], kDestTitles[d]);
            } else {
                m->setEntryCount(27);
                m->setNbItemsPerColumn(9);
                addEntries(m, voicecombos, 27);
            }
            c = m;
            break;
        }
        case 19: {
            const CCoord k = (r - 160) % 12;
            auto* knob = new CMyKnob(CRect(369, 249 + 15 * k, 426, 261 + 15 * k), this, r, back, 0, true);
            knob->setWheelInc(0.005f);
            knob->setZoomFactor(2.5f);
            c = knob;
            break;
        }
        case 22: c = new CMyButton(size, this, r, bitmap(120)); break;
        case 23:
        case 28:
        case 29: {
            const int type = kind == 23 ? 1 : kind == 28 ? 3 : 4;
            auto* knob = new CMyKnob(shifted(row, kind), this, r, back, type);
            knob->setWheelInc(kind == 23 ? 1.0f / 64.0f : 0.015f);
            c = knob;
            break;
        }
        case 24:
        case 26: {
            const int i = r - (kind == 24 ? 256 : 288);
            const CCoord l = (kind == 24 ? 270 : 315) + 80 * (i / 8), t = 250 + 15 * (i % 8);
            // The last argument works out as 10 + i for both kinds, so rows 265 and 297 both pass
            // 19. That keeps clear of the types 0 to 7 used by the other text knobs.
            auto* knob = new CMyKnob(CRect(l, t, l + 53, t + 11), this, r, back, r - (kind == 24 ? 246 : 278));
            knob->setWheelInc(1.0f / 128.0f);
            c = knob;
            break;
        }
        case 25:
        case 39:
        case 40:
        case 41: {
            static const struct {
                int kind, type;
                CCoord l, t, r, b;
                float wheel;
            } kText[] = {{25, 2, 270, 384, 371, 396, 1.0f / 32.0f},
                         {39, 5, 270, 398, 371, 410, 0.05f},
                         {40, 6, 350, 398, 451, 410, 0.0066225f},
                         {41, 7, 350, 384, 451, 396, 0.005f}};
            // These knobs take their place from kText and ignore the row's layout words. A kind
            // added to the case labels also needs an entry there, or its row ends up with no
            // control.
            for (const auto& t : kText)
                if (t.kind == kind) {
                    auto* knob = new CMyKnob(CRect(t.l, t.t, t.r, t.b), this, r, back, t.type);
                    knob->setWheelInc(t.wheel);
                    c = knob;
                }
            break;
        }
        case 30:
        case 42:
        case 43:
        case 44:
        case 46:
        case 47:
        case 49: {
            // Every adjustment to the rectangle has to come before menuLook, which derives the
            // background offset from it.
            CRect s = size;
            if (kind == 42) s = CRect(450, 384, 562, 396);
            if (kind == 43) s = CRect(450, 398, 551, 410);
            if (kind == 46) s.bottom -= 2;
            if (kind == 47) s = shifted(row, kind);
            auto* m = new CBaseMenu(s, this, r, nullptr, nullptr, kCheckStyle);
            const bool grey = kind == 30 || kind == 44;
            menuLook(m, back, s, grey ? MakeCColor(200, 200, 200, 255) : kBlackCColor);
            switch (kind) {
            case 30:
                m->setEntryCount(21);
                m->setWheelInc(0.01f);
                // The filter with id 111 is shown as "-" but still takes an entry; skipping it
                // would shift every later entry away from its table row.
                for (const VocabRow& f : allfilters) m->addEntry(f.id == 111 ? "-" : f.text);
                m->setNbItemsPerColumn(119);
                break;
            case 42:
                m->setEntryCount(7);
                m->setNbItemsPerColumn(9);
                addEntries(m, arpmodes, 7);
                break;
            case 43:
                m->setEntryCount(2);
                m->addEntry("Sync: Off");
                m->addEntry("Sync: On");
                break;
            case 44:
                m->setEntryCount(3);
                m->setWheelInc(1.0f);
                m->addEntry("1->2 fbk");
                m->addEntry("1->2 dual");
                m->addEntry("Filter FM");
                m->setNbItemsPerColumn(8);
                break;
            case 46:
                m->setEntryCount(14);
                m->setHoriAlign(kCenterText);
                m->setFont(kNormalFont);
                m->setNbItemsPerColumn(19);
                // The extra first entry makes 14 out of 13 categories and puts category row k at
                // entry k + 1. Kind 47 has the same offset through its "Category: None".
                m->addEntry("Show All");
                addEntries(m, categories2, 13);
                break;
            case 47:
                m->setEntryCount(14);
                m->setNbItemsPerColumn(19);
                m->addEntry("Category: None");
                addEntries(m, categories1, 13);
                break;
            case 49:
                m->setEntryCount(kNumArpPresets);
                m->setHoriAlign(kRightText);
                m->setNbItemsPerColumn(39);
                for (int k = 0; k < kNumArpPresets; ++k) m->addEntry(arppresets[k].name);
                break;
            default: break;
            }
            c = m;
            break;
        }
        case 32:
            c = new CArpMainMM(shifted(row, kind), this, r, 4, 18, 4, bitmap(119));
            break;
        case 33:
            // Row 112 keeps its table rectangle while rows 122 and 123 are moved with the centre
            // display. Any other row of this kind gets no control.
            if (r == 112)
                c = new CBackgroundAddOn(size, this, r, bitmap(135));
            else if (r == 122 || r == 123)
                c = new CBackgroundAddOn(shifted(row, kind), this, r, bitmap(r == 122 ? 122 : 123));
            break;
        case 34: {
            // Left, top and right move as in shifted, but the bottom is counted from the top edge,
            // which gives a fixed height of 42.
            const CRect s(row.rect[0] + 14, row.rect[1] + 28, row.rect[2] + 12, row.rect[1] + 70);
            auto* edit = new CTextEdit(s, this, r, "Text", back);
            CPoint offset(s.left, s.top);
            edit->setBackOffset(offset);
            edit->setFontColor(kBlackCColor);
            edit->setBackColor(kWhiteCColor);
            edit->setHoriAlign(kLeftText);
            edit->setFont(kNormalFontSmall);
            c = edit;
            break;
        }
        // The place follows from the row number: r = 50 spans 116 to 130, and the next row starts
        // 15 pixels on, leaving a one-pixel gap. Renumbering these rows would therefore move the
        // buttons.
        case 35: c = new CMyOnOffButton(CRect(15 * r - 634, 160, 15 * r - 620, 171), this, r, bitmap(116)); break;
        case 37: c = new COnOffButton(CRect(x, y, x + 124, y + 19), this, r, bitmap(125)); break;
        case 38: c = new CKeyboardCtrl(size, this, r); break;
        case 45: c = new COnOffButton(size, this, r, nullptr); break;
        case 48: c = new CHorizontalSwitch(size, this, r, 3, 15, 3, bitmap(130)); break;
        case 50: {
            auto* m = new CMyOptionMenu(size, this, r, back, nullptr, kMultipleCheckStyle);
            m->setHoriAlign(kRightText);
            // Row 355 handles patches and any other row of this kind banks; in both, entry 0 loads
            // and entry 1 saves.
            m->addEntry(r == 355 ? "Load Patch..." : "Load Bank...");
            m->addEntry(r == 355 ? "Save Patch..." : "Save Bank...");
            c = m;
            break;
        }
        // The rectangle is empty, so the box covers nothing until it is given a real one. Pictures
        // follow the rows, so row 325 takes 140, and the last loaded picture, 143, belongs to row
        // 328.
        case 51: c = new CSarnFxBox(CRect(10, 10, 10, 10), this, r, bitmap(138 + (r - 323))); break;
        default: break;  // kinds 9 and 17 (and rows no kind builds) make no control
        }
        m_pControls[r] = c;
        if (!c) continue;
        // Inverse of the scaling in valueChanged. Dividing by 64 is exact in a float, so a range
        // of 12 becomes 0.1875 and truncates back to 12. Of the other rows, those below
        // kNumPatchParams show the current patch and the rest start at 0.
        if (r == 340)
            c->setValue(static_cast<float>(m_pPlugin->bendUpRange()) / 64.0f);
        else if (r == 341)
            c->setValue(static_cast<float>(m_pPlugin->bendDownRange()) / 64.0f);
        else
            c->setValue(r < kNumPatchParams ? patchValue(r) : 0.0f);
        // The starting value must not count as a change that is still waiting to be drawn.
        c->setDirty(false);
        // A view added to the frame is owned by it from then on. Rows with another pane flag stay
        // outside and are reachable only through m_pControls until a pane adds them.
        if (row.pane == 0) frame->addView(c);
    }

    // The arpeggiator's step marker.
    auto* markerPicture = new CBitmap(137);
    m_pArpMarker = new CTextLabel(CRect(260, 250, 269, 260), "", markerPicture, 0);
    // The label holds its own reference to the picture, so the one from new is dropped here;
    // without this the bitmap would leak.
    markerPicture->forget();
    m_pArpMarker->setTransparency(true);
    m_pArpMarker->setVisible(false);
    // Added after the controls of the loop, so the marker is drawn on top of them.
    frame->addView(m_pArpMarker);

    UpdateMM();
    RebuildFxControls();
    // Has to follow the loop: it looks up row 331 in m_pControls and returns at once if no menu is
    // there, which would leave the list empty.
    UpdateAllPresetNames();
    return 1;
}

}  // namespace VSTGUI
