/*
 * Keeps a list of items, one selected index and a fade level per item. A click stores the index it
 * hit and writes the matching position to the property, while a property change travels the other
 * way, through parameterChanged and setValue, which turn a position back into an index. Both paths
 * meet in m_selected, which drawing reads to decide which item fades in and which ones fade out.
 * The rectangles made by layoutItems serve both drawing and hit testing.
 */
#include "sulvex/gui/toolkit/Tenro_RadioGroup.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tenro {

namespace {

// The title colour of the radio group.
const CColor colBlack = {0, 0, 0, 255};
// The target must hold kTextSize bytes. A null source gives an empty string, and a longer one is
// cut so that the terminator still fits.
void copyText(char* dst, const char* src)
{
    std::snprintf(dst, Tenro_RadioGroup::kTextSize, "%s", src ? src : "");
}

// Takes the outermost edge on each side: (0, 0, 20, 20) and (20, 0, 100, 16) give (0, 0, 100, 20).
CRect unionOf(const CRect& a, const CRect& b)
{
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}
} // namespace

void Tenro_RadioGroupControlInfo::createObject()
{
    createdView = new Tenro_RadioGroup(this);
}

Tenro_RadioGroup::Tenro_RadioGroup(Tenro_RadioGroupControlInfo* info)
    : CControl(info->size, nullptr, 0, nullptr),
      m_orientation(info->orientation),
      m_property(info->attachedProperty),
      m_onImage(info->onImage),
      m_offImage(info->offImage),
      m_textColor{0, 0, 0, 255},
      m_itemsAddedLater(info->itemsAddedLater),
      m_cellWidth(info->cellWidth),
      m_cellHeight(info->cellHeight),
      m_useOffImage(info->useOffImage)
{
    // The group holds its own reference to each bitmap it has, and the destructor gives it back.
    if (m_onImage)
        m_onImage->remember();
    if (m_offImage)
        m_offImage->remember();

    const double left = m_size.left;
    const double top = m_size.top;
    m_box = m_onImage ? CRect(left, top, left + m_onImage->getWidth(), top + m_onImage->getHeight())
                      : CRect(left, top, left + 12, top + 12);
    // Puts the edges in order, so that left never exceeds right nor top bottom.
    m_box = CRect(std::min(m_box.left, m_box.right), std::min(m_box.top, m_box.bottom),
                  std::max(m_box.left, m_box.right), std::max(m_box.top, m_box.bottom));

    // Items made here get their index as id and an empty text. With m_itemsAddedLater the list
    // starts empty and info->itemCount is not used.
    if (!m_itemsAddedLater) {
        for (long i = 0; i < info->itemCount; ++i)
            addItem(static_cast<int>(i), "");
        layoutItems();
    }
    // Registered only after the items exist, because setValue scales a position by the item count.
    if (m_property) {
        m_property->AddListener(this, true);
        add(m_property);
    }
    setDirty(true);
}

Tenro_RadioGroup::Tenro_RadioGroup(const Tenro_RadioGroup& other)
    : CControl(other),
      m_itemCount(other.m_itemCount),
      m_orientation(other.m_orientation),
      m_property(other.m_property),
      m_box(other.m_box),
      m_onImage(other.m_onImage),
      m_offImage(other.m_offImage),
      m_textColor(other.m_textColor),
      m_selected(other.getSelected()),
      m_itemsAddedLater(other.m_itemsAddedLater),
      m_tickStamp(other.m_tickStamp),
      m_cellWidth(other.m_cellWidth),
      m_cellHeight(other.m_cellHeight),
      m_useOffImage(other.m_useOffImage)
{
    std::memcpy(m_title, other.m_title, sizeof m_title);
    if (m_itemCount > 0) {
        // The copy gets its own array, with rectangles and fade levels included, so it needs no
        // new layout and continues a fade where the source stood.
        m_items.reset(new Item[m_itemCount]);
        std::copy(other.m_items.get(), other.m_items.get() + m_itemCount, m_items.get());
    }
    // Both groups share the bitmaps, so the copy takes references of its own to balance its
    // destructor.
    if (m_onImage)
        m_onImage->remember();
    if (m_offImage)
        m_offImage->remember();
}

Tenro_RadioGroup::~Tenro_RadioGroup()
{
    // Leave the property first: it waits out a notification in progress on another thread,
    // which reads the items cleared below.
    if (m_property)
        m_property->ForgetListener(this);
    clear();
    if (m_onImage)
        m_onImage->forget();
    if (m_offImage)
        m_offImage->forget();
}

void Tenro_RadioGroup::addItem(int id, const char* text)
{
    // The array grows by one on each call. The new one is filled before it replaces the old, so a
    // failed allocation leaves the group unchanged, and text may even point into an existing item.
    std::unique_ptr<Item[]> items(new Item[m_itemCount + 1]);
    if (m_itemCount > 0)
        std::copy(m_items.get(), m_items.get() + m_itemCount, items.get());
    Item& item = items[m_itemCount];
    item.id = id;
    copyText(item.text, text);
    item.level = 0.0f;
    m_items = std::move(items);
    ++m_itemCount;
}

void Tenro_RadioGroup::clear()
{
    // m_selected keeps its index. While the list is empty, itemExists turns it down, so draw does
    // not use it.
    m_itemCount = 0;
    m_items.reset();
}

bool Tenro_RadioGroup::getItem(int index, Item& item) const
{
    if (!itemExists(index))
        return false;
    item = m_items[index];
    return true;
}

void Tenro_RadioGroup::setTitle(const char* text)
{
    copyText(m_title, text);
}

void Tenro_RadioGroup::layoutItems()
{
    // The layout takes its sizes from the on image.
    if (!m_onImage)
        return;
    // Items advance along one axis only, by whole units. A cell height of 18.7 steps by 18 while
    // the text rectangle keeps its 18.7, so neighbours in a column can overlap slightly.
    const double stepX = m_orientation == 1 ? 0.0 : std::trunc(m_cellWidth);
    const double stepY = m_orientation == 1 ? std::trunc(m_cellHeight) : 0.0;
    const double w = m_onImage->getWidth();
    const double h = m_onImage->getHeight();
    const double left = m_size.left;
    const double top = m_size.top;
    CRect image(left, top, left + w, top + h);
    // The text gets what the image leaves of the cell's width, starting at the image's right edge.
    CRect text(left + w, top, left + m_cellWidth, top + m_cellHeight);
    for (int i = 0; i < m_itemCount; ++i) {
        m_items[i].textRect = text;
        m_items[i].imageRect = image;
        // A click on either the image or the text counts, even where the image is taller than the
        // cell.
        m_items[i].hitRect = unionOf(text, image);
        image.offset(stepX, stepY);
        text.offset(stepX, stepY);
    }
}

void Tenro_RadioGroup::setValue(float val)
{
    CControl::setValue(val);
    // Clamped to the items before the conversion (NaN selects the first).
    const float last = m_itemCount > 1 ? static_cast<float>(m_itemCount - 1) : 0.0f;
    // The 0.02 makes up for rounding in positions that came from index / (count - 1). With four
    // items, 0.3333 gives 0.9999, which floor alone would turn into 0; with the addition it is
    // 1.0199 and selects item 1.
    float item = std::floor(val * last + 0.02f);
    // Written as a negation because a comparison with NaN is false, so NaN ends up here too.
    if (!(item >= 0.0f))
        item = 0.0f;
    if (item > last)
        item = last;
    // Relaxed order is enough, as the index is a single value and no other data is published
    // through it.
    m_selected.store(static_cast<int>(item), std::memory_order_relaxed);
    setDirty(true);
}

void Tenro_RadioGroup::parameterChanged(ParameterProperty* property)
{
    setValue(skewedPosition(property));
}

long Tenro_RadioGroup::onMouseDown(CPoint& where, const long&)
{
    if (m_itemCount == 0)
        return 1;
    int hit = -1;
    // The first match wins, which settles a click where two cells overlap.
    for (int i = 0; i < m_itemCount; ++i) {
        if (m_items[i].hitRect.pointInside(where)) {
            hit = i;
            break;
        }
    }
    if (hit < 0)
        return 1;
    m_selected.store(hit, std::memory_order_relaxed);
    // A one-item group has no second position: its only item writes 0.
    const float value = m_itemCount > 1 ? static_cast<float>(hit) / static_cast<float>(m_itemCount - 1) : 0.0f;
    // Calls the base directly because the index is already stored, so it need not be derived from
    // the value again. The third of five items gives 2 / 4 = 0.5, which setValue would map back to
    // 2.
    CControl::setValue(value);
    // The gesture opens before the property is written, and onMouseUp closes it.
    beginEdit();
    if (m_property)
        m_property->setValue_Normalized(value);
    setDirty(true);
    return 1;
}

long Tenro_RadioGroup::onMouseUp(CPoint&, const long&)
{
    endEdit();
    return 1;
}

void Tenro_RadioGroup::beginEdit()
{
    // Without a frame or a property there is no one to tell or no tag to name, so the gesture is
    // skipped.
    if (m_parentFrame && m_property)
        frameBeginEdit(m_parentFrame, m_property->getTag());
}

void Tenro_RadioGroup::endEdit()
{
    if (m_parentFrame && m_property)
        frameEndEdit(m_parentFrame, m_property->getTag());
}

bool Tenro_RadioGroup::isTypeOf(const char* s) const
{
    return std::strcmp(s, "Tenro_RadioGroup") == 0 || CControl::isTypeOf(s);
}

void Tenro_RadioGroup::draw(CDrawContext* context)
{
    if (m_title[0]) {
        context->setFontColor(colBlack);
        context->setDrawMode(3);
        context->setFont(kNormalFont);
        const CRect box(m_size.left, m_size.top, m_size.left + 100, m_size.top + 12);
        context->drawString(m_title, box, false, kLeftText);
    }
    if (m_itemCount > 0) {
        // One step is worked out per draw and shared, so all items fade at the same rate.
        const float step = getFPSCoeff(m_tickStamp) * 100.0f;
        for (int i = 0; i < m_itemCount; ++i)
            drawItem(context, i, step);
    }
    const int selected = getSelected();
    if (itemExists(selected)) {
        const float level = m_items[selected].level;
        // The exact comparison with 255 works because drawItem clamps the level to that value.
        // Until the selected item of an enabled group gets there, the view stays dirty and each
        // further draw moves the fade on.
        if ((getEnabled() && level == 255.0f) || (!getEnabled() && level == 0.0f))
            setDirty(false);
    }
}

void Tenro_RadioGroup::drawItem(CDrawContext* context, int index, float step)
{
    Item& item = m_items[index];
    // The fade needs both images, even when m_useOffImage keeps the off image from being drawn.
    // Without one of them only the text appears and the level stays as it is.
    if (m_onImage && m_offImage) {
        if (index == getSelected()) {
            if (item.level < 255.0f)
                item.level += step;
        } else if (item.level > 0.0f) {
            item.level -= step;
        }
        // A step can overshoot either end: 240 plus 30 is cut to 255 here, and 20 minus 30 is
        // drawn as fully off and then reset to 0 below.
        if (item.level > 255.0f)
            item.level = 255.0f;
        const bool enabled = getEnabled();
        if (item.level <= 0.0f) {
            if (m_useOffImage)
                m_offImage->drawAlphaBlend(context, item.imageRect, CPoint(0, 0), enabled ? 255 : 60);
            item.level = 0.0f;
        } else {
            if (m_useOffImage)
                m_offImage->drawAlphaBlend(context, item.imageRect, CPoint(0, 0), enabled ? 255 : 60);
            // A disabled item shows its on image at a quarter of its level, at most 63, close to
            // the 60 used for the off image.
            const int alpha = enabled ? static_cast<int>(item.level) : static_cast<int>(item.level / 4.0f);
            m_onImage->drawAlphaBlend(context, item.imageRect, CPoint(0, 0), static_cast<unsigned char>(alpha));
        }
    }
    if (item.text[0]) {
        context->setFontColor(m_textColor);
        context->drawString(item.text, item.textRect, false, kLeftText);
    }
}

} // namespace Tenro
