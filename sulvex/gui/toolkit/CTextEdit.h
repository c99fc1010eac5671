#pragma once
// A value display whose text the user edits in place. The toolkit draws the text itself; while an
// edit is in progress a Carbon Unicode edit-text control sits over the field in the frame's view
// and has the keyboard focus. CarbonEventsTextControlProc watches that control: Return or Enter
// commits, Escape cancels, deactivating the window ends the edit, and the control's drawing is
// clipped to the visible part of the field. One edit exists in the process at a time. Main thread
// only.

#include "sulvex/gui/toolkit/CParamDisplay.h"

#include <Carbon/Carbon.h>

namespace Tenro {

// Sent up the parents by a control that gives up the focus (compared by pointer).
extern const char* kMsgLooseFocus;

class CTextEdit;

// The handler installed on the edit control in progress, and whether that edit was cancelled.
extern EventHandlerRef gTextEditEventHandler;
extern bool gTextEditCanceled;

// The edit control's Carbon handler; the user data is the text field.
OSStatus CarbonEventsTextControlProc(EventHandlerCallRef call, EventRef event, void* userData);

class CTextEdit : public CParamDisplay
{
public:
    static constexpr size_t kTextSize = 256; // 255 characters and the terminator

    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
              CBitmap* background = nullptr, long style = 0);
    CTextEdit(const CTextEdit& other);
    // No change report while the field goes; an edit in progress ends without one.
    ~CTextEdit() override;

    void draw(CDrawContext* context) override;
    long onMouseDown(CPoint& where, const long& buttons) override;
    void setViewSize(CRect& rect, bool invalid = true) override;
    void parentSizeChanged() override;
    void looseFocus() override;
    void takeFocus() override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new CTextEdit(*this); }
    const char* getClassName() const override { return "CTextEdit"; }
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;

    // Copies at most 255 characters; a null text empties the field.
    virtual void setText(const char* text);
    virtual void getText(char* dst) const;
    virtual const char* getText() const { return m_text; }
    virtual void setTextEditConvert(void (*convert)(char* input, char* output));
    virtual void setTextEditConvert(void (*convert)(char* input, char* output, void* userData), void* userData);
    virtual void setMaxTextLen(int length);

    bool isEditing() const { return m_editControl != nullptr; }
    ControlRef getEditControl() const { return m_editControl; }
    bool getReturnPressed() const { return m_returnPressed; }
    int getMaxTextLen() const { return m_maxTextLength; }

protected:
    friend OSStatus CarbonEventsTextControlProc(EventHandlerCallRef, EventRef, void*);

    // The edit control's rectangle in the frame's view: the field's place, one font size high
    // and centred when the field is taller.
    Rect editRectangle() const;
    // Takes the view size and the parent offsets into the frame's view.
    CRect frameViewRect() const;

    ControlRef m_editControl = nullptr;
    bool m_returnPressed = false;
    char m_text[kTextSize] = {};
    void (*m_editConvert)(char*, char*) = nullptr;
    void (*m_editConvert2)(char*, char*, void*) = nullptr;
    int m_maxTextLength = 255;
    // Set while looseFocus runs: the frame's focus change calls looseFocus once more.
    bool m_endingEdit = false;
    // Set by the handler when the window's deactivation ends the edit: the control is still
    // being dispatched to, so it is released later rather than at once.
    bool m_deferRelease = false;
};

} // namespace Tenro
