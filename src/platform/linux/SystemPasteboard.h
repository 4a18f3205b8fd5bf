#pragma once

#include "delivery/Pasteboarding.h"

#include <QObject>

class QClipboard;

// The desktop's clipboard (the CLIPBOARD selection on X11) through QClipboard. The change
// count is raised on every change Qt reports, Parlo's own writes and other applications'
// alike. While Parlo owns the clipboard it serves the content from its event loop.
class SystemPasteboard : public QObject, public Pasteboarding
{
    Q_OBJECT

public:
    // Needs a running QGuiApplication.
    explicit SystemPasteboard(QObject *parent = nullptr);

    qint64 changeCount() const override { return m_changeCount; }
    std::optional<QString> string() const override;
    qint64 setString(const QString &text) override;
    PasteboardContents contents() const override;
    qint64 setContents(const PasteboardContents &contents) override;

private:
    QClipboard *m_clipboard;
    qint64 m_changeCount = 0;
};
