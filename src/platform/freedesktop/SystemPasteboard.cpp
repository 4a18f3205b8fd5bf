/*
 * Adapts QClipboard to the Pasteboarding interface for both the CLIPBOARD and primary selections.
 * A QClipboard::changed handler counts changes per selection. On X11, a native event filter also
 * counts SelectionRequest events asking for content, so requestsServed can tell how often others
 * read a selection Parlo owns. Writes replace the selection's QMimeData and return the change
 * count as it then stands. On X11, snapshots run X11SelectionReader on a pool of at most two
 * threads and deliver through a future; elsewhere they read QMimeData at once.
 */
#include "SystemPasteboard.h"

#include "X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPromise>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

QClipboard::Mode modeOf(Pasteboarding::Selection selection)
{
    // Any value other than clipboard maps to the primary selection.
    return selection == Pasteboarding::Selection::clipboard ? QClipboard::Clipboard : QClipboard::Selection;
}

bool onX11()
{
    return QGuiApplication::platformName() == u"xcb";
}

// Without X11 (another Qt platform) QClipboard is all there is: read on the caller's thread,
// leaving out what Qt makes up from other formats and the selection protocol's own targets.
PasteboardContents readThroughQt(QClipboard *clipboard, QClipboard::Mode mode)
{
    PasteboardContents contents;
    const QMimeData *data = clipboard->mimeData(mode);
    if (!data)
        return contents;
    // Skips Qt's synthesised image formats and the selection protocol's own targets, so only
    // content formats are returned.
    for (const QString &format : data->formats()) {
        if (format.startsWith(u"application/x-qt-image") || format == u"TARGETS" || format == u"MULTIPLE"
            || format == u"TIMESTAMP" || format == u"SAVE_TARGETS")
            continue;
        contents.formats.append({format, data->data(format)});
    }
    return contents;
}

} // namespace

SystemPasteboard::SystemPasteboard(QObject *parent) : QObject(parent), m_clipboard(QGuiApplication::clipboard())
{
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++m_clipboardChanges;
        else if (mode == QClipboard::Selection)
            ++m_primaryChanges;
    });
    // Two readers at most run at once; idle pool threads end after 5000 ms.
    m_readers.setMaxThreadCount(2);
    m_readers.setExpiryTimeout(5000);
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection()) {
        xcb_connection_t *c = x11->connection();
        const auto intern = [c](const char *name) {
            xcb_intern_atom_reply_t *reply =
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
            // Yields 0 when the server gives no reply, which turns request counting off below.
            const quint32 atom = reply ? reply->atom : 0;
            free(reply);
            return atom;
        };
        m_clipboardAtom = intern("CLIPBOARD");
        m_targetsAtom = intern("TARGETS");
        // Both atoms are needed to tell content requests apart; without them the filter is never
        // installed and requestsServed reports nullopt.
        m_seesRequests = m_clipboardAtom && m_targetsAtom;
        if (m_seesRequests)
            qGuiApp->installNativeEventFilter(this);
    }
}

bool SystemPasteboard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks events delivered by SendEvent; masking it counts those requests too.
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    // Asking which formats there are reads nothing; asking for one is a read.
    const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
    if (request->target == m_targetsAtom)
        return false;
    if (request->selection == m_clipboardAtom)
        ++m_clipboardRequests;
    else if (request->selection == XCB_ATOM_PRIMARY)
        ++m_primaryRequests;
    // Returning false leaves the event for Qt, which still answers the request.
    return false; // Qt answers it
}

std::optional<qint64> SystemPasteboard::requestsServed(Selection selection) const
{
    if (!m_seesRequests)
        return std::nullopt;
    return selection == Selection::clipboard ? m_clipboardRequests : m_primaryRequests;
}

SystemPasteboard::~SystemPasteboard()
{
    // qGuiApp may already be gone when this runs after the application object.
    if (m_seesRequests && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    // Every read is bounded: this waits at most that long.
    m_readers.waitForDone();
}

qint64 SystemPasteboard::changeCount(Selection selection) const
{
    return selection == Selection::clipboard ? m_clipboardChanges : m_primaryChanges;
}

std::optional<QString> SystemPasteboard::string() const
{
    // Reads only the CLIPBOARD selection; the primary selection is never consulted here.
    const QMimeData *data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

qint64 SystemPasteboard::setString(const QString &text, Selection selection)
{
    // QClipboard takes ownership of the QMimeData, which replaces whatever the selection held.
    auto *data = new QMimeData;
    data->setText(text);
    m_clipboard->setMimeData(data, modeOf(selection));
    return changeCount(selection);
}

QFuture<PasteboardContents> SystemPasteboard::snapshot(Selection selection)
{
    if (!onX11())
        return QtFuture::makeReadyFuture(readThroughQt(m_clipboard, modeOf(selection)));
    // Shared so the worker's copy keeps the promise alive after snapshot returns; the future is
    // taken before the task starts, so it never depends on timing.
    auto promise = std::make_shared<QPromise<PasteboardContents>>();
    promise->start();
    QFuture<PasteboardContents> future = promise->future();
    m_readers.start([promise, selection] {
        promise->addResult(X11SelectionReader::read(selection));
        promise->finish();
    });
    return future;
}

qint64 SystemPasteboard::setContents(const PasteboardContents &contents, Selection selection)
{
    auto *data = new QMimeData;
    // A repeated format name overwrites the earlier bytes, so the last entry wins.
    for (const auto &[format, bytes] : contents.formats)
        data->setData(format, bytes);
    m_clipboard->setMimeData(data, modeOf(selection));
    return changeCount(selection);
}
