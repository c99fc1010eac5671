#pragma once
// A text field bound to a parameter property: it shows the property's value text (or, for a
// text parameter, the property's own text), starts an edit on a double click and writes the typed
// text into the property when the edit ends with Return or Enter; Escape, a click elsewhere and
// the window's deactivation leave the property as it was. Built from its description record.
// The property may be changed on the audio thread: the field then only marks itself, and the text
// is taken again on the main thread when it draws or edits.

#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CTextEdit.h"
#include "sulvex/gui/toolkit/TenroObjectInfo.h"

#include <atomic>

namespace Tenro {

class CFontDesc;

class Tenro_TextEdit : public CTextEdit
{
public:
    class CInfo : public Tenro_ObjectConstructorInfoBase
    {
    public:
        CInfo();
        // A new field from this record, into createdView.
        void createObject() override;

        long unused1 = 0;
        double unused2 = 0.0;
        double unused3 = 0.0;
        bool mouseEnabled = false;
        long fontStyle = 0;
        CColor fontColor{255, 255, 255, 255};
        CColor backColor{0, 0, 0, 255};
        bool transparent = true;
        CFontDesc* font;
        long alignment = kCenterText;
        long fontSize = 9;
        bool showUnit = true;
        bool unitBelow = false;
        bool fineText = true;
        long maxTextLength = 200;
        long unused4 = 9;
    };

    explicit Tenro_TextEdit(CInfo* info);
    Tenro_TextEdit(const Tenro_TextEdit& other);
    // Leaves the property unwritten when an edit is in progress.
    ~Tenro_TextEdit() override;

    void draw(CDrawContext* context) override;
    long onMouseDown(CPoint& where, const long& buttons) override;
    void looseFocus() override;
    void takeFocus() override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new Tenro_TextEdit(*this); }
    const char* getClassName() const override { return "Tenro_TextEdit"; }
    void parameterChanged(ParameterProperty* property) override;
    void setMaxTextLen(int length) override;
    // Edit gestures go to the host only around the write of a typed value, with the property's
    // tag; an edit that writes nothing tells the host nothing.
    void beginEdit() override;
    void endEdit() override;

    // Takes the attached property's text now (main thread).
    void updateFromProperty();
    ParameterProperty* getAttachedProperty() const { return m_property; }
    // True while the field writes its typed text into the property (the end of an edit with
    // Return or Enter), so that the property's listeners can tell the user's commit from any
    // other change.
    bool isCommitting() const { return m_committing; }
    const CInfo& getInfo() const { return m_info; }

private:
    // The property's own text, for a text parameter.
    void takePropertyText();

    int m_maxPropertyTextLength;
    ParameterProperty* m_property;
    CInfo m_info;
    bool m_fine;
    bool m_committing = false;
    // Set when the property changed while rendering; the text is taken at the next draw.
    std::atomic<bool> m_textStale{false};
};

} // namespace Tenro
