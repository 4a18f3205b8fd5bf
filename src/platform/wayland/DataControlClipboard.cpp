#include "DataControlClipboard.h"

#include "WaylandConnection.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QDeadlineTimer>
#include <QPromise>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <unistd.h>

namespace {

// Types that the owner has not handed over within this time, all of them together, are left
// out rather than waited on.
constexpr int kReadWaitMs = 1000;
// Contents larger than this are not kept for restoring.
constexpr qsizetype kMaximumTotalSize = 64 * 1024 * 1024;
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
    qint64 requests = 0;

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
        ++self->requests;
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

    // Asks the selection's owner for each type, each into a pipe of its own; the pipes are
    // read by readPipes, on any thread.
    std::vector<std::pair<QString, int>> askFor(const QStringList &types)
    {
        std::vector<std::pair<QString, int>> pipes;
        for (const QString &type : types) {
            int fds[2];
            if (!selection || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
                break;
            zwlr_data_control_offer_v1_receive(selection, type.toUtf8().constData(), fds[1]);
            ::close(fds[1]);
            pipes.emplace_back(type, fds[0]);
        }
        wl_display_flush(display);
        return pipes;
    }
};

namespace {

// Reads every pipe to its end, all at once, and closes them: the types whose owner hands them
// over within kReadWaitMs in all and within kMaximumTotalSize, in the order asked.
PasteboardContents readPipes(const std::vector<std::pair<QString, int>> &pipes)
{
    std::vector<QByteArray> bytes(pipes.size());
    std::vector<bool> complete(pipes.size(), false);
    std::vector<pollfd> open;
    for (const auto &[type, fd] : pipes)
        open.push_back({fd, POLLIN, 0});
    const QDeadlineTimer deadline(kReadWaitMs);
    qsizetype total = 0;
    char chunk[65536];
    size_t remaining = pipes.size();
    while (remaining > 0 && total <= kMaximumTotalSize && !deadline.hasExpired()) {
        if (::poll(open.data(), open.size(), int(deadline.remainingTime())) <= 0)
            break;
        for (size_t i = 0; i < open.size(); ++i) {
            if (open[i].fd < 0 || open[i].revents == 0)
                continue;
            const ssize_t n = ::read(open[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                bytes[i].append(chunk, n);
                total += n;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            complete[i] = n == 0;
            open[i].fd = -1; // poll passes over it from now on
            --remaining;
        }
    }
    PasteboardContents contents;
    for (size_t i = 0; i < pipes.size(); ++i) {
        ::close(pipes[i].second);
        if (complete[i] && total <= kMaximumTotalSize)
            contents.formats.append({pipes[i].first, bytes[i]});
        else
            contents.whole = false;
    }
    return contents;
}

} // namespace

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
    // The compositor is gone: nothing more will come.
    if (!d->connection.handleEvents())
        d->notifier->setEnabled(false);
}

bool DataControlClipboard::isAvailable() const
{
    return d->connected();
}

qint64 DataControlClipboard::changeCount(Selection selection) const
{
    return selection == Selection::clipboard ? d->changeCount : 0;
}

std::optional<qint64> DataControlClipboard::requestsServed(Selection selection) const
{
    if (selection != Selection::clipboard)
        return std::nullopt;
    return d->requests;
}

std::optional<QString> DataControlClipboard::string() const
{
    const PasteboardContents contents = d->source ? d->served : readPipes(d->askFor(d->selectionTypes));
    for (const char *type : kTextTypes)
        for (const auto &[format, bytes] : contents.formats)
            if (format == QLatin1String(type))
                return QString::fromUtf8(bytes);
    return std::nullopt;
}

QFuture<PasteboardContents> DataControlClipboard::snapshot(Selection selection)
{
    if (selection != Selection::clipboard)
        return QtFuture::makeReadyFuture(PasteboardContents{});
    // Parlo cannot wait for itself: what it serves, it already has.
    if (d->source)
        return QtFuture::makeReadyFuture(d->served);
    auto promise = std::make_shared<QPromise<PasteboardContents>>();
    promise->start();
    QFuture<PasteboardContents> future = promise->future();
    m_readers.start([promise, pipes = d->askFor(d->selectionTypes)] {
        promise->addResult(readPipes(pipes));
        promise->finish();
    });
    return future;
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
