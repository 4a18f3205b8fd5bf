#pragma once

#include "platform/FocusedElement.h"

#include <QStringList>

#include <optional>

// What the fake focused element is and how it behaves when text is set.
struct FakeElementSpec
{
    FocusedElement::Role role = FocusedElement::Role::textField;
    bool secure = false;
    bool settable = true;
    bool setSucceeds = true;
};

class FakeFocusedElementSource : public FocusedElementSource
{
public:
    std::unique_ptr<FocusedElement> focusedElement(qint32 pid) override
    {
        askedFor.append(pid);
        if (!element)
            return nullptr;
        return std::make_unique<Element>(*element, received);
    }

    std::optional<FakeElementSpec> element;
    QList<qint32> askedFor;
    QStringList received; // texts the element accepted

private:
    class Element : public FocusedElement
    {
    public:
        Element(FakeElementSpec spec, QStringList &received) : m_spec(spec), m_received(received) {}
        Role role() const override { return m_spec.role; }
        bool isSecure() const override { return m_spec.secure; }
        bool isSelectedTextSettable() override { return m_spec.settable; }
        bool setSelectedText(const QString &text) override
        {
            if (!m_spec.setSucceeds)
                return false;
            m_received.append(text);
            return true;
        }

    private:
        FakeElementSpec m_spec;
        QStringList &m_received;
    };
};
