/*
 * Opens a client connection to the compositor and, during one roundtrip in the constructor, binds
 * the seat, the single manager global and any extra globals the caller lists, as the registry
 * announces them. Afterwards handleEvents pumps the connection when its socket is readable, and
 * the destructor releases the bound proxies before the registry and the display they came from.
 */
#include "WaylandConnection.h"

#include <algorithm>
#include <cstring>

WaylandConnection::WaylandConnection(const wl_interface &managerInterface,
                                     std::initializer_list<const wl_interface *> others, uint32_t managerVersion)
    : m_managerInterface(managerInterface), m_managerVersion(managerVersion)
{
    // Each extra global starts unbound; global() fills its slot only if the compositor announces
    // that interface.
    for (const wl_interface *other : others)
        m_others.emplace_back(other, nullptr);
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return;
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &kRegistryListener, this);
    // The roundtrip makes the compositor send every global announcement now, so when the
    // constructor returns each global is either bound or known to be absent.
    wl_display_roundtrip(m_display);
}

WaylandConnection::~WaylandConnection()
{
    // Proxies are destroyed before the registry and the display that created them.
    for (const auto &[interface, proxy] : m_others)
        if (proxy)
            wl_proxy_destroy(static_cast<wl_proxy *>(proxy));
    if (m_manager)
        wl_proxy_destroy(static_cast<wl_proxy *>(m_manager));
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void WaylandConnection::global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                               uint32_t version)
{
    auto *self = static_cast<WaylandConnection *>(data);
    // Only the first seat and the first manager are bound; a repeat announcement falls through to
    // the extra globals. The manager's version is the lowest of three: the compositor offers 4,
    // the caller caps at 2 and the library knows 3, which gives 2.
    if (!self->m_seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        self->m_seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!self->m_manager && std::strcmp(interface, self->m_managerInterface.name) == 0)
        self->m_manager = wl_registry_bind(registry, name, &self->m_managerInterface,
                                           std::min({version, self->m_managerVersion,
                                                     uint32_t(self->m_managerInterface.version)}));
    else
        for (auto &[other, proxy] : self->m_others)
            if (!proxy && std::strcmp(interface, other->name) == 0)
                proxy = wl_registry_bind(registry, name, other, 1);
}

bool WaylandConnection::handleEvents()
{
    // A non-zero prepare_read means events are already queued, so reading is skipped and they are
    // only dispatched; a failed read means the connection is gone.
    if (wl_display_prepare_read(m_display) == 0 && wl_display_read_events(m_display) != 0)
        return false;
    wl_display_dispatch_pending(m_display);
    // Sends any requests the event handlers queued.
    wl_display_flush(m_display);
    return true;
}
