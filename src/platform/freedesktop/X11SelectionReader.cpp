#include "X11SelectionReader.h"

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>

namespace X11SelectionReader {
namespace {

struct FreeDeleter
{
    void operator()(void *p) const { free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

struct ConnectionDeleter
{
    void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};

const QSet<QByteArray> kProtocolTargets{
    "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY",
    "PIXMAP",  "BITMAP",   "DRAWABLE",  "COLORMAP",     "COMPOUND_TEXT", "_QT_SELECTION",
};
// The string targets, in the order one is preferred as the plain text. Many owners outside
// Qt offer the text as "text/plain" alone beside their rich formats.
const QList<QByteArray> kStringTargets{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"};
// The string targets Qt offers by itself for "text/plain"; any other (GTK's
// "text/plain;charset=utf-8") is kept under its own name as well, or it would not be offered again.
const QSet<QByteArray> kQtStringTargets{"UTF8_STRING", "text/plain", "STRING", "TEXT"};

class Session
{
public:
    Session(Pasteboarding::Selection selection, const Limits &limits) : m_limits(limits)
    {
        m_clock.start();
        m_connection.reset(xcb_connect(nullptr, nullptr));
        if (!m_connection || xcb_connection_has_error(m_connection.get()))
            return;
        xcb_connection_t *c = m_connection.get();
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        if (!screen)
            return;
        m_window = xcb_generate_id(c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        m_selection = atom(selection == Pasteboarding::Selection::clipboard ? "CLIPBOARD" : "PRIMARY");
        m_incr = atom("INCR");
        m_ready = m_selection && m_incr;
    }

    PasteboardContents read()
    {
        PasteboardContents contents;
        if (!m_ready || !hasOwner())
            return contents;
        const auto targets = convert(atom("TARGETS"), m_limits.firstAnswer, 64 * 1024);
        if (!targets) {
            contents.whole = false;
            return contents;
        }
        QList<QByteArray> names;
        QHash<QByteArray, xcb_atom_t> atoms;
        const auto *list = reinterpret_cast<const xcb_atom_t *>(targets->bytes.constData());
        for (qsizetype i = 0; i < targets->bytes.size() / qsizetype(sizeof(xcb_atom_t)); ++i) {
            const QByteArray name = atomName(list[i]);
            if (name.isEmpty() || kProtocolTargets.contains(name) || atoms.contains(name))
                continue;
            names.append(name);
            atoms.insert(name, list[i]);
        }

        // Plain text first: it matters most, and an owner slow to render its images must not
        // cost it.
        size_t total = 0;
        QHash<QByteArray, QByteArray> read;
        for (const QByteArray &name : kStringTargets) {
            if (!atoms.contains(name))
                continue;
            const auto data = convert(atoms.value(name), remaining(), m_limits.totalBytes - total);
            if (m_stalled) {
                contents.whole = false;
                return contents;
            }
            if (!data)
                continue;
            QByteArray bytes = data->bytes;
            if (name == "STRING" || name == "TEXT")
                bytes = QString::fromLatin1(bytes).toUtf8();
            contents.formats.append({QStringLiteral("text/plain"), bytes});
            read.insert(name, data->bytes);
            total += size_t(bytes.size());
            break;
        }
        for (const QByteArray &name : names) {
            if (kQtStringTargets.contains(name))
                continue;
            if (const auto same = read.constFind(name); same != read.cend()) {
                contents.formats.append({QString::fromLatin1(name), *same});
                continue;
            }
            const auto data = convert(atoms.value(name), remaining(), m_limits.totalBytes - total);
            if (m_stalled) {
                contents.whole = false;
                break;
            }
            if (!data)
                continue;
            contents.formats.append({QString::fromLatin1(name), data->bytes});
            total += size_t(data->bytes.size());
        }
        // A format refused by its owner was never there to give back; one too large was.
        if (m_tooLarge)
            contents.whole = false;
        return contents;
    }

private:
    struct Data
    {
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray bytes;
    };

    std::chrono::milliseconds remaining() const
    {
        return std::max(std::chrono::milliseconds(0), m_limits.total - std::chrono::milliseconds(m_clock.elapsed()));
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_connection_t *c = m_connection.get();
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QByteArray atomName(xcb_atom_t atom)
    {
        xcb_connection_t *c = m_connection.get();
        Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
        if (!reply)
            return {};
        return QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
    }

    bool hasOwner()
    {
        xcb_connection_t *c = m_connection.get();
        Reply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
        return reply && reply->owner != XCB_WINDOW_NONE;
    }

    // The next event for our window of this type, or null when the time is up.
    Reply<xcb_generic_event_t> waitFor(uint8_t type, QElapsedTimer &clock, std::chrono::milliseconds bound)
    {
        xcb_connection_t *c = m_connection.get();
        for (;;) {
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
                if ((event->response_type & 0x7f) == type)
                    return event;
            }
            if (xcb_connection_has_error(c))
                return nullptr;
            const qint64 left = bound.count() - clock.elapsed();
            if (left <= 0)
                return nullptr;
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    }

    // Reads and deletes our property; none when it is larger than `cap` bytes.
    std::optional<Data> takeProperty(size_t cap)
    {
        xcb_connection_t *c = m_connection.get();
        const uint32_t longs = uint32_t(std::min<size_t>(cap / 4 + 1, UINT32_MAX / 4));
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
        if (!reply)
            return std::nullopt;
        const int length = xcb_get_property_value_length(reply.get());
        if (reply->bytes_after > 0 || size_t(length) > cap) {
            m_tooLarge = true;
            return std::nullopt;
        }
        Data data;
        data.type = reply->type;
        data.bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
        return data;
    }

    // Asks the owner for one target. None when it refuses, is too large, or takes longer
    // than `bound`; a missing answer also marks the owner as stalled.
    std::optional<Data> convert(xcb_atom_t target, std::chrono::milliseconds bound, size_t cap)
    {
        xcb_connection_t *c = m_connection.get();
        QElapsedTimer clock;
        clock.start();
        // A property of its own for each request: an abandoned transfer cannot mix into the next.
        m_property = atom(QByteArray("PARLO_SELECTION_" + QByteArray::number(++m_requests)).constData());
        if (!m_property)
            return std::nullopt;
        xcb_convert_selection(c, m_window, m_selection, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(c);
        Reply<xcb_generic_event_t> event;
        for (;;) {
            event = waitFor(XCB_SELECTION_NOTIFY, clock, bound);
            if (!event) {
                m_stalled = true;
                return std::nullopt;
            }
            const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event.get());
            if (notify->requestor == m_window && notify->target == target)
                break;
        }
        if (reinterpret_cast<xcb_selection_notify_event_t *>(event.get())->property == XCB_ATOM_NONE)
            return std::nullopt;
        auto data = takeProperty(cap);
        if (!data || data->type != m_incr)
            return data;
        if (data->bytes.size() == 4 && *reinterpret_cast<const quint32 *>(data->bytes.constData()) > cap) {
            m_tooLarge = true;
            return std::nullopt; // announced larger than what is left
        }

        // Sent in parts: each new value of the property is the next part, an empty one ends.
        Data whole;
        for (;;) {
            Reply<xcb_generic_event_t> change = waitFor(XCB_PROPERTY_NOTIFY, clock, bound);
            if (!change) {
                m_stalled = true;
                return std::nullopt;
            }
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(change.get());
            if (notify->window != m_window || notify->atom != m_property || notify->state != XCB_PROPERTY_NEW_VALUE)
                continue;
            const size_t room = cap > size_t(whole.bytes.size()) ? cap - size_t(whole.bytes.size()) : 0;
            auto part = takeProperty(room);
            if (!part)
                return std::nullopt; // too large: the owner gives up on its own
            if (part->bytes.isEmpty())
                return whole;
            whole.type = part->type;
            whole.bytes += part->bytes;
        }
    }

    Limits m_limits;
    QElapsedTimer m_clock;
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    bool m_ready = false;
    bool m_stalled = false;
    bool m_tooLarge = false;
    int m_requests = 0;
};

} // namespace

PasteboardContents read(Pasteboarding::Selection selection, const Limits &limits)
{
    return Session(selection, limits).read();
}

} // namespace X11SelectionReader
