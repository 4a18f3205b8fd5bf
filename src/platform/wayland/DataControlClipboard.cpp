#include "DataControlClipboard.h"

#include "WaylandConnection.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <unistd.h>

namespace {

// An owner that takes longer than this to hand over one type is skipped rather than waited on.
constexpr int kReadWaitMs = 1000;
// A type larger than this is not kept for restoring.
constexpr qsizetype kMaximumTypeSize = 64 * 1024 * 1024;
const char *const kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"};

// Hands bytes to a reader without blocking the main thread, then closes the pipe.
class PipeWriter : public QObject
{
public:
    PipeWriter(int fd, QByteArray bytes, QObject *parent)
        : QObject(parent), m_fd(fd), m_bytes(std::move(bytes)), m_notifier(fd, QSocketNotifier::Write)
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        connect(&m_notifier, &QSocketNotifier::activated, this, &PipeWriter::write);
        write();
    }
    ~PipeWriter() override { ::close(m_fd); }

private:
    void write()
    {
        while (m_done < m_bytes.size()) {
            const ssize_t n = ::write(m_fd, m_bytes.constData() + m_done, size_t(m_bytes.size() - m_done));
            if (n < 0 && errno == EAGAIN)
                return; // the notifier calls again when the reader has room
            if (n <= 0)
                break; // the reader went away
            m_done += n;
        }
        m_notifier.setEnabled(false);
        deleteLater();
    }

    int m_fd;
    QByteArray m_bytes;
    qsizetype m_done = 0;
    QSocketNotifier m_notifier;
};

} // namespace

struct DataControlClipboard::Private
{
    DataControlClipboard *q = nullptr;
    WaylandConnection connection{zwlr_data_control_manager_v1_interface};
    wl_display *display = connection.display();
    zwlr_data_control_manager_v1 *manager = connection.manager<zwlr_data_control_manager_v1>();
    zwlr_data_control_device_v1 *device = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    // Offers announce their types before the selection event names one of them.
    std::map<zwlr_data_control_offer_v1 *, QStringList> offers;
    zwlr_data_control_offer_v1 *selection = nullptr;
    QStringList selectionTypes;
    qint64 changeCount = 0;

    // What Parlo offers while it owns the selection.
    zwlr_data_control_source_v1 *source = nullptr;
    PasteboardContents served;

    bool connected() const { return device && !connection.hasFailed(); }

    static void offerType(void *data, zwlr_data_control_offer_v1 *offer, const char *type)
    {
        static_cast<Private *>(data)->offers[offer].append(QString::fromUtf8(type));
    }
    static constexpr zwlr_data_control_offer_v1_listener kOfferListener{offerType};

    static void dataOffer(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
    {
        static_cast<Private *>(data)->offers[offer];
        zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, data);
    }
    static void selectionChanged(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
    {
        auto *self = static_cast<Private *>(data);
        if (self->selection)
            zwlr_data_control_offer_v1_destroy(self->selection);
        self->selection = offer;
        self->selectionTypes = offer ? self->offers[offer] : QStringList();
        self->offers.erase(offer);
        ++self->changeCount;
        Q_EMIT self->q->changed();
    }
    static void finished(void *data, zwlr_data_control_device_v1 *)
    {
        // The seat went away: no more selection events on this device.
        auto *self = static_cast<Private *>(data);
        zwlr_data_control_device_v1_destroy(self->device);
        self->device = nullptr;
    }
    static constexpr zwlr_data_control_device_v1_listener kDeviceListener{dataOffer, selectionChanged, finished};

    static void send(void *data, zwlr_data_control_source_v1 *, const char *type, int32_t fd)
    {
        auto *self = static_cast<Private *>(data);
        const QString wanted = QString::fromUtf8(type);
        QByteArray bytes;
        for (const auto &[format, content] : self->served.formats)
            if (format == wanted)
                bytes = content;
        new PipeWriter(fd, bytes, self->q);
    }
    static void cancelled(void *data, zwlr_data_control_source_v1 *source)
    {
        auto *self = static_cast<Private *>(data);
        zwlr_data_control_source_v1_destroy(source);
        if (self->source == source) {
            self->source = nullptr;
            self->served = {};
        }
    }
    static constexpr zwlr_data_control_source_v1_listener kSourceListener{send, cancelled};

    // One type of the current selection, read from its owner; none when the owner does not
    // hand it over in time.
    std::optional<QByteArray> read(const QString &type)
    {
        int fds[2];
        if (!selection || ::pipe2(fds, O_CLOEXEC) != 0)
            return std::nullopt;
        zwlr_data_control_offer_v1_receive(selection, type.toUtf8().constData(), fds[1]);
        ::close(fds[1]);
        wl_display_flush(display);
        QByteArray bytes;
        const QDeadlineTimer deadline(kReadWaitMs);
        char chunk[65536];
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                break;
            const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            if (n == 0) {
                ::close(fds[0]);
                return bytes;
            }
            if (n < 0 || bytes.size() + n > kMaximumTypeSize)
                break;
            bytes.append(chunk, n);
        }
        ::close(fds[0]);
        return std::nullopt;
    }
};

DataControlClipboard::DataControlClipboard(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    if (!d->connection.hasManager())
        return;
    // A reader that leaves before Parlo has written its data must not end Parlo.
    std::signal(SIGPIPE, SIG_IGN);
    d->device = zwlr_data_control_manager_v1_get_data_device(d->manager, d->connection.seat());
    zwlr_data_control_device_v1_add_listener(d->device, &Private::kDeviceListener, d.get());
    // The current selection arrives at once.
    wl_display_roundtrip(d->display);
    d->notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(d->display), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &DataControlClipboard::dispatch);
}

DataControlClipboard::~DataControlClipboard()
{
    d->notifier.reset();
    if (d->source)
        zwlr_data_control_source_v1_destroy(d->source);
    if (d->selection)
        zwlr_data_control_offer_v1_destroy(d->selection);
    for (const auto &[offer, types] : d->offers)
        zwlr_data_control_offer_v1_destroy(offer);
    if (d->device)
        zwlr_data_control_device_v1_destroy(d->device);
}

void DataControlClipboard::dispatch()
{
    if (wl_display_prepare_read(d->display) == 0) {
        if (wl_display_read_events(d->display) != 0) {
            // The compositor is gone: nothing more will come.
            d->notifier->setEnabled(false);
            return;
        }
    }
    wl_display_dispatch_pending(d->display);
    wl_display_flush(d->display);
}

bool DataControlClipboard::isAvailable() const
{
    return d->connected();
}

qint64 DataControlClipboard::changeCount(Selection selection) const
{
    return selection == Selection::clipboard ? d->changeCount : 0;
}

std::optional<QString> DataControlClipboard::string() const
{
    if (d->source) {
        for (const char *type : kTextTypes)
            for (const auto &[format, bytes] : d->served.formats)
                if (format == QLatin1String(type))
                    return QString::fromUtf8(bytes);
        return std::nullopt;
    }
    for (const char *type : kTextTypes)
        if (d->selectionTypes.contains(QLatin1String(type)))
            if (const auto bytes = d->read(QLatin1String(type)))
                return QString::fromUtf8(*bytes);
    return std::nullopt;
}

PasteboardContents DataControlClipboard::contents() const
{
    // Parlo cannot wait for itself: what it serves, it already has.
    if (d->source)
        return d->served;
    PasteboardContents contents;
    for (const QString &type : d->selectionTypes)
        if (const auto bytes = d->read(type))
            contents.formats.append({type, *bytes});
    return contents;
}

QFuture<PasteboardContents> DataControlClipboard::snapshot(Selection selection)
{
    return QtFuture::makeReadyFuture(selection == Selection::clipboard ? contents() : PasteboardContents{});
}

qint64 DataControlClipboard::setString(const QString &text, Selection selection)
{
    if (selection != Selection::clipboard)
        return 0;
    const QByteArray bytes = text.toUtf8();
    PasteboardContents contents;
    for (const char *type : kTextTypes)
        contents.formats.append({QLatin1String(type), bytes});
    return setContents(contents);
}

qint64 DataControlClipboard::setContents(const PasteboardContents &contents, Selection selection)
{
    if (selection != Selection::clipboard)
        return 0;
    if (!d->connected())
        return d->changeCount;
    auto *source = zwlr_data_control_manager_v1_create_data_source(d->manager);
    zwlr_data_control_source_v1_add_listener(source, &Private::kSourceListener, d.get());
    for (const auto &[format, bytes] : contents.formats)
        zwlr_data_control_source_v1_offer(source, format.toUtf8().constData());
    zwlr_data_control_device_v1_set_selection(d->device, contents.isEmpty() ? nullptr : source);
    if (contents.isEmpty())
        zwlr_data_control_source_v1_destroy(source);
    // The previous source is cancelled by the compositor; from here on this one serves.
    d->source = contents.isEmpty() ? nullptr : source;
    d->served = contents;
    // The compositor's selection event for this change raises the count before it is read.
    wl_display_roundtrip(d->display);
    return d->changeCount;
}
