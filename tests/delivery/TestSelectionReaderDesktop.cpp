// The clipboard read as Parlo reads it before a paste, from owners that offer exactly the
// targets of each case: a bare X client on the session's real X server, as browsers, editors
// and toolkits other than Qt are, which offer their own mix of names for the same text.
#include "platform/linux/X11SelectionReader.h"

#include <QTest>

#include <xcb/xcb.h>

#include <atomic>
#include <cstring>
#include <poll.h>
#include <thread>

namespace {

using Formats = QList<QPair<QByteArray, QByteArray>>;

// Owns CLIPBOARD on a connection and thread of its own and answers every request for one of
// its targets (and TARGETS) with the bytes as they are; refuses the rest.
class BareOwner
{
public:
    explicit BareOwner(Formats formats) : m_formats(std::move(formats))
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = atom("CLIPBOARD");
        m_targets = atom("TARGETS");
        for (const auto &format : m_formats)
            m_atoms.append(atom(format.first.constData()));
        xcb_set_selection_owner(m_c, m_window, m_clipboard, XCB_CURRENT_TIME);
        auto *reply = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr);
        m_owning = reply && reply->owner == m_window;
        free(reply);
        m_thread = std::thread([this] { serve(); });
    }
    ~BareOwner()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_c);
    }
    bool owning() const { return m_owning; }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    void serve()
    {
        while (!m_stop) {
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, 50);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                    answer(*reinterpret_cast<xcb_selection_request_event_t *>(event));
                free(event);
            }
        }
    }

    void answer(const xcb_selection_request_event_t &request)
    {
        xcb_atom_t property = request.property ? request.property : request.target;
        if (request.target == m_targets) {
            QList<xcb_atom_t> list{m_targets};
            list += m_atoms;
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(list.size()), list.constData());
        } else if (const qsizetype i = m_atoms.indexOf(request.target); i >= 0) {
            const QByteArray &bytes = m_formats.at(i).second;
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                uint32_t(bytes.size()), bytes.constData());
        } else {
            property = XCB_ATOM_NONE;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
        xcb_flush(m_c);
    }

    Formats m_formats;
    QList<xcb_atom_t> m_atoms;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    bool m_owning = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestSelectionReaderDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every format comes back with its bytes; the text once, as "text/plain", under whichever
    // name its owner gave it.
    void readsEveryFormatTheOwnerOffers_data()
    {
        QTest::addColumn<Formats>("offered");
        QTest::addColumn<QList<QPair<QString, QByteArray>>>("read");
        const QByteArray png("\x89PNG\r\n\x1a\n picture", 17);
        QTest::newRow("text/plain beside rich formats")
            << Formats{{"text/plain", "plain words"}, {"text/html", "<b>rich</b> words"}, {"image/png", png}}
            << QList<QPair<QString, QByteArray>>{{u"text/plain"_qs, "plain words"},
                                                 {u"text/html"_qs, "<b>rich</b> words"},
                                                 {u"image/png"_qs, png}};
        QTest::newRow("text/plain alone") << Formats{{"text/plain", "plain words"}}
                                          << QList<QPair<QString, QByteArray>>{{u"text/plain"_qs, "plain words"}};
        QTest::newRow("UTF8_STRING preferred")
            << Formats{{"text/html", "<i>é</i>"}, {"text/plain", "plain"}, {"UTF8_STRING", "é"}}
            << QList<QPair<QString, QByteArray>>{{u"text/plain"_qs, "é"}, {u"text/html"_qs, "<i>é</i>"}};
        QTest::newRow("STRING in Latin-1") << Formats{{"STRING", "caf\xe9"}}
                                           << QList<QPair<QString, QByteArray>>{{u"text/plain"_qs, "café"}};
    }

    void readsEveryFormatTheOwnerOffers()
    {
        QFETCH(Formats, offered);
        BareOwner owner(offered);
        QVERIFY2(owner.owning(), "needs the desktop session's X server");
        QTEST(X11SelectionReader::read(Pasteboarding::Selection::clipboard).formats, "read");
    }
};

QTEST_GUILESS_MAIN(TestSelectionReaderDesktop)
#include "TestSelectionReaderDesktop.moc"
