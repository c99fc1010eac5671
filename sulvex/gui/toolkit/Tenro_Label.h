#pragma once
// The record of bound labels and value displays, and the two classes it builds: Tenro_Label shows
// a property's long name, Tenro_ParamDisplay its value text (optionally with the unit on a second
// line). A value display hears its property on any thread but renders the text only when it
// draws, on the main thread.

#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CParamDisplay.h"
#include "sulvex/gui/toolkit/CTextLabel.h"
#include "sulvex/gui/toolkit/TenroObjectInfo.h"

namespace Tenro {

class CFontDesc;

class CTextLabelInfo : public Tenro_ObjectConstructorInfoBase
{
public:
    CTextLabelInfo();

    CBitmap* background = nullptr;
    double unused1 = 0.0;
    double unused2 = 0.0;
    bool mouseEnabled = false;
    long style = 0;
    CColor fontColor{255, 255, 255, 255};
    CColor backColor{0, 0, 0, 255};
    bool transparent = true;
    CFontDesc* font;
    long alignment = kCenterText;
    long fontSize = 9;
    bool showUnit = true;
    bool unitBelow = false;
    bool fine = true;
    long unused3 = 200;
    long unused4 = 9;
};

class Tenro_Label : public CTextLabel
{
public:
    explicit Tenro_Label(CTextLabelInfo* info);
    Tenro_Label(const Tenro_Label& other);
    ~Tenro_Label() override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new Tenro_Label(*this); }
    const char* getClassName() const override { return "Tenro_Label"; }
    // The label reads the long name when it draws; changes are not followed.
    void parameterChanged(ParameterProperty*) override {}

private:
    CColor m_labelFontColor;
    CFontDesc* m_labelFont;
    long m_labelFontSize;
    long m_labelStyle;
    CHoriTxtAlign m_labelAlign;
    ParameterProperty* m_property;
};

class Tenro_ParamDisplay : public CParamDisplay
{
public:
    static constexpr size_t kValueTextSize = 256;

    explicit Tenro_ParamDisplay(CTextLabelInfo* info);
    Tenro_ParamDisplay(const Tenro_ParamDisplay& other);
    ~Tenro_ParamDisplay() override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new Tenro_ParamDisplay(*this); }
    const char* getClassName() const override { return "Tenro_ParamDisplay"; }
    // The attached property marks the display dirty; others go to the control base.
    void parameterChanged(ParameterProperty* property) override;

    // Renders the value text of the property now (main thread).
    const char* updateValueText();
    const char* getValueText() const { return m_valueText; }

private:
    ParameterProperty* m_property;
    CTextLabelInfo m_info;
    const char* m_propertyText = nullptr;
    CFontDesc* m_displayFont;
    char m_valueText[kValueTextSize] = {};
    CColor m_displayFontColor;
    long m_fontSize;
    bool m_fine;
};

} // namespace Tenro
