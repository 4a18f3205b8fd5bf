#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Everything on the clipboard at one moment: each format it was offered in, with its bytes,
// in the owner's order.
struct PasteboardContents
{
    QList<QPair<QString, QByteArray>> formats;

    bool isEmpty() const { return formats.isEmpty(); }
    friend bool operator==(const PasteboardContents &, const PasteboardContents &) = default;
};

// The system clipboard as the text inserter uses it.
class Pasteboarding
{
public:
    virtual ~Pasteboarding() = default;
    // Raised by every write to the clipboard, whoever makes it.
    virtual qint64 changeCount() const = 0;
    // The clipboard's plain text, or none when it holds no text.
    virtual std::optional<QString> string() const = 0;
    // Replaces the whole clipboard with the text as plain text; returns the change count
    // read afterwards.
    virtual qint64 setString(const QString &text) = 0;
    // Every format on the clipboard now.
    virtual PasteboardContents contents() const = 0;
    // Replaces the whole clipboard with these formats; returns the change count read
    // afterwards.
    virtual qint64 setContents(const PasteboardContents &contents) = 0;
};
