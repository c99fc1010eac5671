#pragma once
// Description records of bound controls. The editor fills a record per control and hands it to
// CTenrosaEditor::addGuiObject, which builds the view the record describes: a readout or a label
// by type code, or whatever the record's own createObject makes. createObject stores the new view
// in the record's created-view field; it neither embeds the view nor keeps a reference.

#include "sulvex/gui/toolkit/CPoint.h"
#include "sulvex/gui/toolkit/CRect.h"

namespace Arbel {
class ParameterProperty;
}

namespace Tenro {

class CView;
class CFrame;

class Tenro_ObjectConstructorInfoBase
{
public:
    // Type codes read by the editor's addGuiObject.
    enum
    {
        kParamDisplayFirst = 100, // 100, 101 and 103..107: a value display
        kNothing = 102,
        kParamDisplayLast = 107,
        kLabel = 108,
        kOwnObject = 109, // 109 and 110: the record's createObject
        kOwnObjectDefault = 110,
    };

    Tenro_ObjectConstructorInfoBase() = default;
    virtual ~Tenro_ObjectConstructorInfoBase() = default;
    // Builds the described view into createdView; the base builds nothing.
    virtual void createObject() {}

    long typeCode = kOwnObjectDefault;
    CRect size;
    long tag = 0;
    CView* createdView = nullptr;
    Arbel::ParameterProperty* attachedProperty = nullptr;
    Arbel::ParameterProperty* readoutProperty = nullptr;
    Arbel::ParameterProperty* visibleProperty = nullptr;
    Arbel::ParameterProperty* enableProperty = nullptr;
    CFrame* frame = nullptr;
};

} // namespace Tenro
