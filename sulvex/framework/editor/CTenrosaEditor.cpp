#include "sulvex/framework/editor/CTenrosaEditor.h"
#include "sulvex/gui/toolkit/CViewContainer.h"
#include "sulvex/gui/toolkit/Tenro_Label.h"
#include "sulvex/gui/toolkit/TenroObjectInfo.h"

#include <Carbon/Carbon.h>

#include <algorithm>

#include "audioeffect.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/gui/toolkit/CDrawContext.h"

namespace {

// Milliseconds from the 60 Hz tick count, as 32 bits: the product is taken in 64 bits, so the
// value is the same as the 32-bit one until that one would wrap, and wraps cleanly afterwards.
uint32_t tickMilliseconds() { return static_cast<uint32_t>(uint64_t(TickCount()) * 1000u / 60u); }

// Wrap-safe: a is before b.
bool before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

Tenro::VstKeyCode toolkitKey(const VstKeyCode& key) {
    Tenro::VstKeyCode k;
    k.character = key.character;
    k.virt = key.virt;
    k.modifier = key.modifier;
    return k;
}

// Made when the plug-in loads, so that its timer runs from then on.
IdleList& gIdleList = theIdleList();

}  // namespace

long CTenrosaEditor::s_knobMode = 0;

CTenrosaEditor::CTenrosaEditor(void* plugin) : m_plugin(plugin), m_nextIdleTime(tickMilliseconds()) {
    effect = nullptr;
    systemWindow = nullptr;
    InitMachOLibrary();
}

CTenrosaEditor::~CTenrosaEditor() {
    // An editor destroyed while open leaves the idle list and its frame first.
    if (systemWindow || m_frame) close();
    ExitMachOLibrary();
    deleteOldFrame();
}

bool CTenrosaEditor::getRect(ERect** rect) {
    *rect = &m_rect;
    return true;
}

void CTenrosaEditor::setSize(int width, int height) {
    m_rect.top = 0;
    m_rect.left = 0;
    m_rect.bottom = static_cast<VstInt16>(height);
    m_rect.right = static_cast<VstInt16>(width);
}

bool CTenrosaEditor::open(void* window) {
    // Opened again while open (a second view): the frame shown so far is closed first.
    if (m_frame) close();
    theIdleList().add(this);
    deleteOldFrame();
    systemWindow = window;
    m_newFrame = getNewCreateFrame(Tenro::CRect(0, 0, m_rect.right, m_rect.bottom), window, this);
    prepeareGUI();
    m_frame = m_newFrame;
    if (m_frame) {
        m_frame->setDirty(true);
        m_frame->invalid();
    }
    return true;
}

void CTenrosaEditor::close() {
    theIdleList().remove(this);
    systemWindow = nullptr;
    m_newFrame = nullptr;
    if (m_frame) {
        // A frame already waiting goes now: only the last one is kept.
        deleteOldFrame();
        m_oldFrame = m_frame;
    }
    m_frame = nullptr;
}

void CTenrosaEditor::deleteOldFrame() {
    if (m_oldFrame) m_oldFrame->forget();
    m_oldFrame = nullptr;
}

Tenro::CFrame* CTenrosaEditor::getNewCreateFrame(const Tenro::CRect& size, void* window,
                                                 Tenro::VSTGUIEditorInterface* editor) {
    return new Tenro::CFrame(size, window, editor);
}

void CTenrosaEditor::setBackground(Tenro::CBitmap* bitmap) {
    if (m_newFrame) m_newFrame->setBackground(bitmap);
}

void CTenrosaEditor::draw(ERect* rect) {
    if (!m_frame) return;
    Tenro::CRect area = m_frame->getViewSize();
    if (rect)
        area = Tenro::CRect(std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                            std::max(rect->left, rect->right), std::max(rect->top, rect->bottom));
    Tenro::CDrawContext* context = m_frame->createDrawContext();
    m_frame->drawRect(context, area);
    context->forget();
}

VstInt32 CTenrosaEditor::mouse(VstInt32 x, VstInt32 y) {
    if (!m_frame) return 0;
    Tenro::CDrawContext* context = m_frame->createDrawContext();
    Tenro::CPoint where(x, y);
    m_frame->mouse(context, where, -1);
    context->forget();
    return 1;
}

bool CTenrosaEditor::onKeyDown(VstKeyCode& key) {
    if (!m_frame) return false;
    Tenro::VstKeyCode k = toolkitKey(key);
    return m_frame->onKeyDown(k) > 0;
}

bool CTenrosaEditor::onKeyUp(VstKeyCode& key) {
    if (!m_frame) return false;
    Tenro::VstKeyCode k = toolkitKey(key);
    return m_frame->onKeyUp(k) > 0;
}

bool CTenrosaEditor::onWheel(float distance) {
    if (!m_frame) return false;
    Tenro::CDrawContext* context = m_frame->createDrawContext();
    Tenro::CPoint where;
    context->getMouseLocation(where);
    const long buttons = context->getMouseButtons();
    const bool taken = m_frame->onWheel(where, distance, buttons);
    context->forget();
    return taken;
}

bool CTenrosaEditor::setKnobMode(VstInt32 mode) {
    s_knobMode = mode;
    return true;
}

long CTenrosaEditor::getKnobMode() const { return s_knobMode; }

void CTenrosaEditor::setParameter(int, float) {}

void CTenrosaEditor::beginEdit(long index) {
    if (m_plugin) static_cast<Arbel::ArbelOS*>(m_plugin)->beginEdit(static_cast<int>(index));
}

void CTenrosaEditor::endEdit(long index) {
    if (m_plugin) static_cast<Arbel::ArbelOS*>(m_plugin)->endEdit(static_cast<int>(index));
}

void CTenrosaEditor::doIdleStuff() {
    if (m_idleBusy) return;
    m_idleBusy = true;
    uint32_t now = tickMilliseconds();
    if (before(now, m_nextIdleTime)) {
        now += 4;
        RunCurrentEventLoop(0.004);
        // Far ahead of schedule (the count went backwards): skip.
        if (before(now, m_nextIdleTime - 40)) {
            m_idleBusy = false;
            return;
        }
    }
    idle();
    m_nextIdleTime = now + 10;
    if (effect) effect->masterIdle();
    m_idleBusy = false;
}

// ---- IdleList ------------------------------------------------------------------------------------

EventLoopTimerRef IdleList::s_timer = nullptr;

IdleList& theIdleList() {
    static IdleList list;
    return list;
}

IdleList::IdleList() {
    if (!s_timer)
        InstallEventLoopTimer(GetCurrentEventLoop(), 0.03, 0.03, &IdleList::TimerCallback, nullptr, &s_timer);
}

IdleList::~IdleList() {
    m_items.clear();
    if (s_timer) RemoveEventLoopTimer(s_timer);
    s_timer = nullptr;
}

void IdleList::add(CTenrosaEditor* editor) { m_items.push_back(Item{editor, false}); }

void IdleList::remove(CTenrosaEditor* editor) {
    for (Item& item : m_items)
        if (item.editor == editor) item.remove = true;
}

void IdleList::TimerCallback(EventLoopTimerRef, void*) { theIdleList().fire(); }

void IdleList::fire() {
    if (m_items.empty()) return;
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(), canRemove), m_items.end());
    // By index: an idle step may open or close editors (add appends, remove only marks).
    for (size_t i = 0; i < m_items.size(); ++i)
        if (!m_items[i].remove && m_items[i].editor) m_items[i].editor->idle();
}

void CTenrosaEditor::addGuiObject(Tenro::Tenro_ObjectConstructorInfoBase* record, Tenro::CViewContainer* container)
{
    using Info = Tenro::Tenro_ObjectConstructorInfoBase;
    if (!record)
        return;
    if (!record->frame)
        record->frame = m_newFrame;
    Tenro::CView* view = nullptr;
    const long code = record->typeCode;
    // Readouts and labels are built from a label record; a record of another class with one of
    // their codes builds nothing.
    auto* labelInfo = dynamic_cast<Tenro::CTextLabelInfo*>(record);
    if (code >= Info::kParamDisplayFirst && code <= Info::kParamDisplayLast && code != Info::kNothing) {
        if (labelInfo)
            view = new Tenro::Tenro_ParamDisplay(labelInfo);
    } else if (code == Info::kLabel) {
        if (labelInfo)
            view = new Tenro::Tenro_Label(labelInfo);
    } else if (code == Info::kOwnObject || code == Info::kOwnObjectDefault) {
        record->createdView = nullptr;
        record->createObject();
        view = record->createdView;
    }
    record->createdView = view;
    if (!view)
        return;
    if (container)
        container->addView(view);
    else if (m_newFrame)
        m_newFrame->addView(view);
    // With neither, the view stays the caller's, through the record.
}
