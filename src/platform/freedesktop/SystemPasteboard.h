#pragma once

#include "platform/Pasteboarding.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QThreadPool>

class QClipboard;

// The desktop's clipboard (the CLIPBOARD selection on X11) and the primary selection through
// QClipboard. The change counts are raised on every change Qt reports, Parlo's own writes and
// other applications' alike. While Parlo owns a selection it serves the content from its
// event loop, so nothing here may block that loop: snapshots are read on a worker thread.
class SystemPasteboard : public QObject, public Pasteboarding, private QAbstractNativeEventFilter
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
    // On X11, the content requests the window system hands Qt for a selection Parlo owns.
    std::optional<qint64> requestsServed(Selection selection = Selection::clipboard) const override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    QClipboard *m_clipboard;
    qint64 m_clipboardChanges = 0;
    qint64 m_primaryChanges = 0;
    bool m_seesRequests = false;
    quint32 m_clipboardAtom = 0;
    quint32 m_targetsAtom = 0;
    qint64 m_clipboardRequests = 0;
    qint64 m_primaryRequests = 0;
    QThreadPool m_readers;
};
