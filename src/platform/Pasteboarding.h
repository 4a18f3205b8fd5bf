#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Everything on the clipboard at one moment: each format it was offered in, with its bytes,
// in the owner's order.
struct PasteboardContents
{
    QList<QPair<QString, QByteArray>> formats;
    // False when the owner offered more than could be read within the bounds (or did not
    // answer at all): what is missing cannot be given back.
    bool whole = true;

    bool isEmpty() const { return formats.isEmpty(); }
    friend bool operator==(const PasteboardContents &, const PasteboardContents &) = default;
};

// The system clipboard as the text inserter uses it. Where the desktop has a second,
// selection-based clipboard (X11's PRIMARY), the calls that name a selection reach it too.
class Pasteboarding
{
public:
    enum class Selection { clipboard, primary };

    virtual ~Pasteboarding() = default;
    // Raised by every write to the selection, whoever makes it.
    virtual qint64 changeCount(Selection selection = Selection::clipboard) const = 0;
    // The clipboard's plain text, or none when it holds no text.
    virtual std::optional<QString> string() const = 0;
    // Replaces the whole selection with the text as plain text; returns the change count
    // read afterwards.
    virtual qint64 setString(const QString &text, Selection selection = Selection::clipboard) = 0;
    // Every format on the selection now, read without blocking the caller: another
    // application serves it and may be slow or stopped. Formats that do not arrive within a
    // bounded time, or beyond a bounded total size, are left out, and the contents say so.
    virtual QFuture<PasteboardContents> snapshot(Selection selection = Selection::clipboard) = 0;
    // Replaces the whole selection with these formats; returns the change count read
    // afterwards.
    virtual qint64 setContents(const PasteboardContents &contents, Selection selection = Selection::clipboard) = 0;
    // How many times another application has asked Parlo for the content it serves on the
    // selection (a paste reads it so); none where that cannot be told.
    virtual std::optional<qint64> requestsServed(Selection selection = Selection::clipboard) const
    {
        Q_UNUSED(selection);
        return std::nullopt;
    }
};
