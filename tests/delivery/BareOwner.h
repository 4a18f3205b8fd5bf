/*
 * Serves one X selection from its own xcb connection and a background thread, so a test can stand
 * in for an owner outside Qt. The constructor connects, creates an input-only window, interns the
 * selection, TARGETS and every format name, claims the selection and checks the claim, and only
 * then starts the thread. The thread polls for SelectionRequest events and hands each to answer(),
 * which writes the requestor's property and sends SelectionNotify. The destructor raises the stop
 * flag, joins the thread and disconnects.
 */
#pragma once
// A bare X client that owns a selection, as browsers, editors and toolkits other than Qt do,
// offering exactly the targets a test gives it: each answered with its bytes as they are,
// except those it is told never to answer (an owner that hangs on them).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <thread>

using Formats = QList<QPair<QByteArray, QByteArray>>;

// Owns the selection on a connection and thread of its own and answers every request for one
// of its targets (and TARGETS) with the bytes as they are; refuses the rest.
class BareOwner
{
public:
    explicit BareOwner(Formats formats, const char *selection = "CLIPBOARD", QSet<QByteArray> silent = {})
        : m_formats(std::move(formats)), m_silent(std::move(silent))
    {
        m_c = xcb_connect(nullptr, nullptr);
        // On a failed connection the constructor stops here: no window, no thread, and owning()
        // stays false.
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = atom(selection);
        m_targets = atom("TARGETS");
        for (const auto &format : m_formats)
            m_atoms.append(atom(format.first.constData()));
        xcb_set_selection_owner(m_c, m_window, m_clipboard, XCB_CURRENT_TIME);
        auto *reply = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr);
        // Setting the owner has no reply, so the owner is read back; any other window there leaves
        // m_owning false.
        m_owning = reply && reply->owner == m_window;
        free(reply);
        // The thread starts last, so serve() sees every atom already interned.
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
                // Masking off the high bit also accepts requests that arrived through SendEvent.
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                    answer(*reinterpret_cast<xcb_selection_request_event_t *>(event));
                free(event);
            }
        }
    }

    void answer(const xcb_selection_request_event_t &request)
    {
        // A request with no property asks for the answer under the target's own name.
        xcb_atom_t property = request.property ? request.property : request.target;
        if (request.target == m_targets) {
            // TARGETS lists itself first, then the formats in the order given, as 32-bit atoms.
            QList<xcb_atom_t> list{m_targets};
            list += m_atoms;
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(list.size()), list.constData());
        } else if (const qsizetype i = m_atoms.indexOf(request.target); i >= 0 && m_silent.contains(m_formats.at(i).first)) {
            // A silent target gets neither a property nor a notify, so the requestor waits until
            // its own timeout.
            return;
        } else if (i >= 0) {
            const QByteArray &bytes = m_formats.at(i).second;
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                uint32_t(bytes.size()), bytes.constData());
        } else {
            // An unknown target is refused by notifying with property None.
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
    QSet<QByteArray> m_silent;
    // Index-aligned with m_formats, so indexOf on a target finds its bytes.
    QList<xcb_atom_t> m_atoms;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    bool m_owning = false;
    // Atomic because the destructor writes it while the serving thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

