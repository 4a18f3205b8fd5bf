#pragma once

#include "delivery/Pasteboarding.h"

#include <QObject>
#include <QThreadPool>

class QClipboard;

// The desktop's clipboard (the CLIPBOARD selection on X11) and the primary selection through
// QClipboard. The change counts are raised on every change Qt reports, Parlo's own writes and
// other applications' alike. While Parlo owns a selection it serves the content from its
// event loop, so nothing here may block that loop: snapshots are read on a worker thread.
class SystemPasteboard : public QObject, public Pasteboarding
{
    Q_OBJECT

public:
    // Needs a running QGuiApplication.
    explicit SystemPasteboard(QObject *parent = nullptr);
    ~SystemPasteboard() override;

    qint64 changeCount(Selection selection = Selection::clipboard) const override;
    std::optional<QString> string() const override;
    qint64 setString(const QString &text, Selection selection = Selection::clipboard) override;
    QFuture<PasteboardContents> snapshot(Selection selection = Selection::clipboard) override;
    qint64 setContents(const PasteboardContents &contents, Selection selection = Selection::clipboard) override;

private:
    QClipboard *m_clipboard;
    qint64 m_clipboardChanges = 0;
    qint64 m_primaryChanges = 0;
    QThreadPool m_readers;
};
