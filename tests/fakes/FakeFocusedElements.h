#pragma once

#include "platform/FocusedElement.h"

#include <QStringList>

#include <functional>
#include <optional>

// What the fake focused element is and how it behaves when text is set.
struct FakeElementSpec
{
    FocusedElement::Role role = FocusedElement::Role::textField;
    bool secure = false;
    bool settable = true;
    bool setSucceeds = true;
    // The element's text; none when it cannot be read.
    std::optional<QString> text;
    // Whether a paste into it arrives in its text (set by the fake keyboard's paste).
    bool pasteArrives = true;
};

// Answers at once with ready futures (or never, when told to stay silent). Each look-up
// asks `spec` for the element in front at that moment, so tests can move the focus between
// looks.
class FakeFocusedElementSource : public FocusedElementSource
{
public:
    QFuture<std::shared_ptr<FocusedElement>> focusedElement(qint32 pid) override
    {
        askedFor.append(pid);
        if (silent)
            return QPromise<std::shared_ptr<FocusedElement>>().future(); // never answers
        if (!element)
            return QtFuture::makeReadyFuture(std::shared_ptr<FocusedElement>());
        return QtFuture::makeReadyFuture(std::shared_ptr<FocusedElement>(std::make_shared<Element>(*this, *element)));
    }

    std::optional<FakeElementSpec> element;
    bool silent = false;
    QList<qint32> askedFor;
    QStringList received; // texts the element accepted directly

private:
    class Element : public FocusedElement
    {
    public:
        Element(FakeFocusedElementSource &source, FakeElementSpec spec) : m_source(source), m_spec(spec) {}
        Role role() const override { return m_spec.role; }
        bool isSecure() const override { return m_spec.secure; }
        bool isSelectedTextSettable() const override { return m_spec.settable; }
        QFuture<bool> setSelectedText(const QString &text) override
        {
            if (!m_spec.setSucceeds)
                return QtFuture::makeReadyFuture(false);
            m_source.received.append(text);
            return QtFuture::makeReadyFuture(true);
        }
        QFuture<std::optional<QString>> text() override
        {
            // The source's spec holds the live text (the fake keyboard writes into it).
            return QtFuture::makeReadyFuture(m_source.element ? m_source.element->text : std::nullopt);
        }

    private:
        FakeFocusedElementSource &m_source;
        FakeElementSpec m_spec;
    };
};
