#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// The element that has keyboard focus inside one application, as its accessibility
// interface describes it. What it is was read when it was found; talking to it again goes
// to the other application and never blocks the caller: the answers come as futures.
class FocusedElement
{
public:
    enum class Role {
        textField, // single-line editable text
        textArea,  // multi-line editable text
        comboBox,  // the editable entry of a combo box
        webArea,   // a web document
        other,
    };

    virtual ~FocusedElement() = default;
    virtual Role role() const = 0;
    // A field whose content is hidden from view (passwords).
    virtual bool isSecure() const = 0;
    // Whether setSelectedText can be tried at all; false when the query itself failed.
    virtual bool isSelectedTextSettable() const = 0;
    // Replaces the selection with the text, or inserts it at the caret when nothing is
    // selected. True only when the field really holds the text afterwards.
    virtual QFuture<bool> setSelectedText(const QString &text) = 0;
    // The element's whole text as it reads now; none when it has no text or cannot be read.
    virtual QFuture<std::optional<QString>> text() = 0;
};

class FocusedElementSource
{
public:
    virtual ~FocusedElementSource() = default;
    // The focused element of the application with this process id, or null when there is
    // none or it cannot be read. The lookup never blocks the caller, and an application
    // that does not answer costs a bounded time.
    virtual QFuture<std::shared_ptr<FocusedElement>> focusedElement(qint32 pid) = 0;
};
