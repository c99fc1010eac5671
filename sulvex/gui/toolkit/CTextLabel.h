#pragma once
// A text display that shows a fixed string of its own.

#include "sulvex/gui/toolkit/CParamDisplay.h"

#include <string>

namespace Tenro {

class CTextLabel : public CParamDisplay
{
public:
    explicit CTextLabel(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr,
                        long style = 0);
    CTextLabel(const CTextLabel& other) = default;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new CTextLabel(*this); }
    const char* getClassName() const override { return "CTextLabel"; }

    // Stores a copy (none for null) and marks the label dirty when the text changes.
    virtual void setText(const char* text);
    // The stored text, or none.
    virtual const char* getText() const { return m_hasText ? m_text.c_str() : nullptr; }

protected:
    std::string m_text;
    bool m_hasText = false;
};

} // namespace Tenro
