// Listeners that record what they hear, shared by the framework tests.
#pragma once

#include <string>
#include <vector>

#include "sulvex/framework/ParameterChangeListener.h"
#include "sulvex/framework/ParameterProperty.h"

namespace fwtest {

// Counts the calls of each kind and keeps the value the property held during the last one.
// Listeners given the same log append their names in call order, with a star for modifier calls,
// so a test can compare the order across listeners. The log may be null; it is not owned and must
// outlive the listener's use.
class RecordingListener : public Arbel::ParameterChangeListener {
public:
    RecordingListener(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void parameterChanged(Arbel::ParameterProperty* p) override {
        ++changed;
        lastValue = p->getValue();
        if (m_log) m_log->push_back(m_name);
    }
    void parameterChanged_Modifier(Arbel::ParameterProperty* p) override {
        ++modified;
        lastValue = p->getValue();
        if (m_log) m_log->push_back(m_name + "*");
    }
    int changed = 0;
    int modified = 0;
    float lastValue = -1.f;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

// id fills the three leading text fields and initial fills two value fields.
inline Arbel::ParameterPropertySetup makeSetup(const char* id, float minimum, float maximum, float initial,
                                               float skew = 0.f, int kind = 15, int tag = 0, int automatable = 1) {
    return Arbel::ParameterPropertySetup{id, id, id, "", minimum, maximum, initial, initial, automatable, skew,
                                         kind, tag, 1};
}

}  // namespace fwtest
