/*
 * Keeps two independent boards, the clipboard and the primary selection, picked by at(). Tests
 * stage the owner's behaviour through silentOwner and tellsRequests, simulate other readers with
 * request(), and check the counters writes and snapshots afterwards.
 */
#pragma once

#include "platform/Pasteboarding.h"

#include <QPromise>

// An in-memory clipboard and selection with the system's rules: every write replaces all
// formats and raises the change count.
class FakePasteboard : public Pasteboarding
{
public:
    static inline const QString kText = QStringLiteral("text/plain");

    qint64 changeCount(Selection selection = Selection::clipboard) const override { return at(selection).changeCount; }
    // The override without an argument always reads the clipboard; the overload taking a Selection
    // is for tests.
    std::optional<QString> string() const override { return string(Selection::clipboard); }
    std::optional<QString> string(Selection selection) const
    {
        // Only the "text/plain" entry counts, decoded as UTF-8; a board holding other formats
        // alone yields nullopt.
        for (const auto &[format, bytes] : at(selection).contents.formats)
            if (format == kText)
                return QString::fromUtf8(bytes);
        return std::nullopt;
    }
    qint64 setString(const QString &text, Selection selection = Selection::clipboard) override
    {
        // Goes through setContents, so writing a string also drops every other format and adds one
        // to writes.
        return setContents(PasteboardContents{{{kText, text.toUtf8()}}}, selection);
    }
    QFuture<PasteboardContents> snapshot(Selection selection = Selection::clipboard) override
    {
        ++snapshots;
        if (silentOwner)
            return QPromise<PasteboardContents>().future(); // the owner never answers
        return QtFuture::makeReadyFuture(at(selection).contents);
    }
    qint64 setContents(const PasteboardContents &contents, Selection selection = Selection::clipboard) override
    {
        Board &board = at(selection);
        board.contents = contents;
        ++writes;
        // Returns the board's new count: the first write to a fresh board returns 1, and the other
        // board's count stays as it was.
        return ++board.changeCount;
    }
    PasteboardContents contents(Selection selection = Selection::clipboard) const { return at(selection).contents; }
    std::optional<qint64> requestsServed(Selection selection = Selection::clipboard) const override
    {
        // nullopt unless tellsRequests is set, which stages a platform that cannot report
        // requests.
        return tellsRequests ? std::optional(at(selection).requests) : std::nullopt;
    }
    // Another application reading the selection.
    void request(Selection selection) { ++at(selection).requests; }
    bool tellsRequests = false;

    int writes = 0;
    int snapshots = 0;
    bool silentOwner = false;

private:
    struct Board
    {
        PasteboardContents contents;
        qint64 changeCount = 0;
        qint64 requests = 0;
    };
    // Every value other than clipboard selects the primary selection.
    Board &at(Selection selection) { return selection == Selection::clipboard ? m_clipboard : m_primary; }
    const Board &at(Selection selection) const { return selection == Selection::clipboard ? m_clipboard : m_primary; }

    Board m_clipboard;
    Board m_primary;
};
