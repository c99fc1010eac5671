#pragma once
// A list of items of which exactly one is selected, bound to one parameter property. Each item is
// an image (an on image faded in for the selected item, optionally over an off image) with an
// optional text beside it, in a row or a column. A click writes the item's position over the
// item count (index / (count - 1)) normalised into the property; property changes select the
// matching item.

#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CControl.h"
#include "sulvex/gui/toolkit/TenroObjectInfo.h"

#include <atomic>
#include <memory>

namespace Tenro {

class Tenro_RadioGroupControlInfo : public Tenro_ObjectConstructorInfoBase
{
public:
    void createObject() override;

    CBitmap* onImage = nullptr;
    CBitmap* offImage = nullptr;
    long itemCount = 0;
    bool itemsAddedLater = false;
    long orientation = 1; // 1: a column, anything else: a row
    double cellWidth = 0.0;
    double cellHeight = 0.0;
    bool useOffImage = false;
};

class Tenro_RadioGroup : public CControl
{
public:
    static constexpr size_t kTextSize = 28; // 27 characters and the terminator

    struct Item
    {
        long id = 0;
        char text[kTextSize] = {};
        CRect textRect;
        CRect imageRect;
        CRect hitRect;
        float level = 0.0f;
    };

    explicit Tenro_RadioGroup(Tenro_RadioGroupControlInfo* info);
    Tenro_RadioGroup(const Tenro_RadioGroup& other);
    ~Tenro_RadioGroup() override;

    void draw(CDrawContext* context) override;
    long onMouseDown(CPoint& where, const long& buttons) override;
    long onMouseUp(CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new Tenro_RadioGroup(*this); }
    const char* getClassName() const override { return "Tenro_RadioGroup"; }
    void setValue(float val) override;
    void beginEdit() override;
    void endEdit() override;
    // Selects the item of the property's skewed position.
    void parameterChanged(ParameterProperty* property) override;

    // Copies item index into item; false (nothing copied) when there is no such item.
    virtual bool getItem(int index, Item& item) const;
    virtual bool itemExists(int index) const { return index >= 0 && index < m_itemCount; }
    // Appends an item; texts longer than 27 characters are cut. The layout is not redone.
    virtual void addItem(int id, const char* text);
    // Items are not removed one by one.
    virtual void deleteItem(int) {}
    virtual void clear();
    virtual void setTitle(const char* text);

    int getSelected() const { return m_selected.load(std::memory_order_relaxed); }
    int getItemCount() const { return m_itemCount; }
    const CRect& getBox() const { return m_box; }

private:
    void layoutItems();
    void drawItem(CDrawContext* context, int index, float step);

    char m_title[kTextSize] = {};
    std::unique_ptr<Item[]> m_items;
    int m_itemCount = 0;
    long m_orientation;
    ParameterProperty* m_property;
    CRect m_box;
    CBitmap* m_onImage;
    CBitmap* m_offImage;
    CColor m_textColor;
    std::atomic<int> m_selected{0};
    bool m_itemsAddedLater;
    long m_tickStamp = 0;
    double m_cellWidth;
    double m_cellHeight;
    bool m_useOffImage;
};

} // namespace Tenro
