#pragma once
// The clipboard on a Wayland compositor that offers the data-control protocol (wlroots
// compositors such as sway, and KWin): unlike a window's clipboard it works while Parlo has no
// focused window. Every offered MIME type is read and restored; the change count counts the
// compositor's selection events, whoever set the selection. The connection's events are read
// on the main thread; while Parlo owns the selection, it serves its data from there.

#include "platform/Pasteboarding.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>

#include <memory>

class DataControlClipboard : public QObject, public Pasteboarding
{
    Q_OBJECT

public:
    // Connects to the compositor named by $WAYLAND_DISPLAY; not available when it offers no
    // data-control manager.
    explicit DataControlClipboard(QObject *parent = nullptr);
    ~DataControlClipboard() override;

    bool isAvailable() const;

    // The clipboard only: the primary selection is left alone (writes to it do nothing).
    qint64 changeCount(Selection selection = Selection::clipboard) const override;
    std::optional<QString> string() const override;
    qint64 setString(const QString &text, Selection selection = Selection::clipboard) override;
    // Every type on the clipboard, read on a worker thread from its owner, which may be slow
    // or stopped: what has not arrived within a second in all is left out.
    QFuture<PasteboardContents> snapshot(Selection selection = Selection::clipboard) override;
    qint64 setContents(const PasteboardContents &contents, Selection selection = Selection::clipboard) override;
    std::optional<qint64> requestsServed(Selection selection = Selection::clipboard) const override;

Q_SIGNALS:
    // The selection changed (the change count rose).
    void changed();

private:
    struct Private;
    void dispatch();

    std::unique_ptr<Private> d;
    QThreadPool m_readers;
};
