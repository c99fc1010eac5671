// The editor's preset controls over the name plate: the preset-name field and the preset browser.
// The field shows and edits the effect's preset name (a double click opens it); the browser with
// its arrows and menu lies over it and reaches 40 pixels further right.
#include "sulvex/editor/CPresetBrowser.h"
#include "sulvex/editor/CSulvexEditor.h"
#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/effect/CSulvex.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/Tenro_TextEdit.h"

void CSulvexEditor::addPresetControls() {
    Tenro::Tenro_TextEdit::CInfo name;
    name.typeCode = Tenro::Tenro_ObjectConstructorInfoBase::kOwnObject;
    name.size = Tenro::CRect(47, 11, 201, 33);
    name.attachedProperty = m_effect ? m_effect->getNameProperty() : nullptr;
    name.mouseEnabled = true;
    name.fontColor = kDisplayTextColor;
    name.backColor = Tenro::CColor{0, 0, 0, 255};
    name.transparent = true;
    name.font = Tenro::kNormalFontVeryBig;
    name.fontSize = 14;
    name.alignment = Tenro::kCenterText;
    name.showUnit = true;
    name.unitBelow = false;
    name.fineText = true;
    name.maxTextLength = 30;
    name.unused4 = 14;
    addGuiObject(&name);
    m_presetNameField = name.createdView;

    CPresetBrowser::CInfo browser;
    browser.size = Tenro::CRect(47, 11, 241, 33);
    browser.effect = m_effect;
    browser.frame = getNewFrame() ? getNewFrame() : getFrame();
    browser.presets = &m_presetInterface;
    browser.nameProperty = m_effect ? m_effect->getNameProperty() : nullptr;
    browser.leftImage = Sulvex::gBitmaps.arrowLeft;
    browser.rightImage = Sulvex::gBitmaps.arrowRight;
    browser.downImage = Sulvex::gBitmaps.arrowDwn;
    browser.arrowX = 156;
    browser.arrowY = 4;
    browser.nameField = dynamic_cast<Tenro::CControl*>(m_presetNameField);
    addGuiObject(&browser);
    m_presetBrowser = browser.createdView;
}
