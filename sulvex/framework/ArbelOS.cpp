/*
 * Default behaviour that a plug-in instance inherits and may override. Parameters sit as borrowed
 * pointers in one list, found by index or id, and a failed lookup gives null or -1. Latency and
 * edit gestures go out through the callback and answer false when there is none, while a state
 * load then runs without its begin and end calls. Reset and bypass come down to suspend and
 * resume.
 */
#include "sulvex/framework/ArbelOS.h"

#include <cstring>

#include "sulvex/framework/ParameterProperty.h"

namespace Arbel {

ArbelOS::ArbelOS(ArbelCallback* callback) : m_callback(callback) {}

ArbelOS::~ArbelOS() {
    if (m_editor && m_editorDeleter) m_editorDeleter(m_editor);
    m_editor = nullptr;
}

bool ArbelOS::getProgramName(char* name) {
    if (name) name[0] = 0;
    return false;
}

int ArbelOS::addParameter(ParameterProperty* p) { return m_parameters.addItem(p); }

ParameterProperty* ArbelOS::getParameterProperty(int index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return static_cast<ParameterProperty*>(m_parameters.getItem(index));
}

ParameterProperty* ArbelOS::getParameterProperty(const char* id) {
    if (!id) return nullptr;
    const int n = getParameterCount();
    for (int i = 0; i < n; ++i) {
        ParameterProperty* p = static_cast<ParameterProperty*>(m_parameters.getItem(i));
        if (p && std::strcmp(p->getID(), id) == 0) return p;
    }
    return nullptr;
}

int ArbelOS::getAutomationIndex(ParameterProperty* p) {
    if (!p) return -1;
    const int n = getParameterCount();
    if (n < 1) return -1;
    for (int i = 0; i < n; ++i) {
        // The match is by tag, not by pointer. The loop runs over the full count, so a derived
        // automatable list may be shorter as long as it answers null past its end.
        ParameterProperty* q = getParameterProperty_automateable(i);
        if (q && q->getTag() == p->getTag()) return i;
    }
    return -1;
}

bool ArbelOS::setOutputLatency(int samples) {
    m_outputLatency.store(samples, std::memory_order_relaxed);
    return m_callback ? m_callback->CB_setOutputLatency(samples) : false;
}

void ArbelOS::reset() {
    suspend();
    resume();
}

bool ArbelOS::loadDataChunk(char* data, long size) {
    if (!m_callback) return setDataChunk(data, size);
    const uint64_t mark = m_callback->CB_beginStateLoad();
    const bool accepted = setDataChunk(data, size);
    m_callback->CB_endStateLoad(accepted, mark);
    return accepted;
}

bool ArbelOS::beginEdit(int index) { return m_callback ? m_callback->CB_beginEdit(index) : false; }

bool ArbelOS::endEdit(int index) { return m_callback ? m_callback->CB_endEdit(index) : false; }

void ArbelOS::setBypass(bool on) {
    m_bypass.store(on, std::memory_order_relaxed);
    if (on)
        suspend();
    else
        resume();
}

}  // namespace Arbel
