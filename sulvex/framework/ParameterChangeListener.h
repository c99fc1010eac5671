// What follows a parameter property: the instance, the shells, controls and the editor.
#pragma once

namespace Arbel {

class ParameterProperty;

class ParameterChangeListener {
public:
    ParameterChangeListener() = default;
    ParameterChangeListener(const ParameterChangeListener&) = delete;
    ParameterChangeListener& operator=(const ParameterChangeListener&) = delete;

    // Leaves the property bound through listenToProperty, if any.
    virtual ~ParameterChangeListener();
    // Called after a change, on the thread that made it.
    virtual void parameterChanged(ParameterProperty* property) = 0;
    // Called instead of parameterChanged while the modifier flag is set.
    virtual void parameterChanged_Modifier(ParameterProperty* property) {}
    // Binds this listener to one property: leaves the old one, registers with p and hears p at once.
    virtual void listenToProperty(ParameterProperty* p);

    // Registration hook of controls and the effect; does nothing.
    void add(ParameterProperty*) {}

    void setModifierFlag(bool on) { m_modifier = on; }
    bool getModifierFlag() const { return m_modifier; }
    ParameterProperty* getBoundProperty() const { return m_boundProperty; }

private:
    friend class ParameterProperty;
    bool m_modifier = false;
    ParameterProperty* m_boundProperty = nullptr;
};

}  // namespace Arbel
