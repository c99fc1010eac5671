// The editor's preset controls over the name plate: the preset-name field and the preset browser.
// The field shows the effect's preset name; the browser with its arrows and menu lies over it.
#include "sulvex/editor/CSulvexEditor.h"
#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/effect/CSulvex.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/Tenro_Label.h"

void CSulvexEditor::addPresetControls() {
    Tenro::CTextLabelInfo name;
    name.typeCode = Tenro::Tenro_ObjectConstructorInfoBase::kParamDisplayFirst;
    name.size = Tenro::CRect(47, 11, 201, 33);
    name.attachedProperty = m_effect ? m_effect->getNameProperty() : nullptr;
    name.fontColor = kDisplayTextColor;
    name.backColor = Tenro::CColor{0, 0, 0, 255};
    name.transparent = true;
    name.font = Tenro::kNormalFontVeryBig;
    name.fontSize = 14;
    name.alignment = Tenro::kCenterText;
    name.showUnit = true;
    name.unitBelow = false;
    name.fine = true;
    name.unused3 = 30;
    name.unused4 = 14;
    addGuiObject(&name);
    m_presetNameField = name.createdView;
}
