#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// The element that has keyboard focus inside one application, as its accessibility
// interface describes it.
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
    // Whether setSelectedText can be tried at all; false when the query itself fails.
    virtual bool isSelectedTextSettable() = 0;
    // Replaces the selection with the text, or inserts it at the caret when nothing is
    // selected. True only when the field really holds the text afterwards.
    virtual bool setSelectedText(const QString &text) = 0;
};

class FocusedElementSource
{
public:
    virtual ~FocusedElementSource() = default;
    // The focused element of the application with this process id, or none when there is
    // none or it cannot be read.
    virtual std::unique_ptr<FocusedElement> focusedElement(qint32 pid) = 0;
};
