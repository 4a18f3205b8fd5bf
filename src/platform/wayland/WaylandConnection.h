#pragma once
// A connection of Parlo's own to the Wayland compositor named by $WAYLAND_DISPLAY, with the
// seat and one protocol manager bound: what each Wayland service starts from.

#include <wayland-client.h>

class WaylandConnection
{
public:
    explicit WaylandConnection(const wl_interface &managerInterface);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection &) = delete;
    WaylandConnection &operator=(const WaylandConnection &) = delete;

    // Both the seat and the manager are there.
    bool hasManager() const { return m_seat && m_manager; }
    // The compositor closed the connection, or refused a request with a protocol error.
    bool hasFailed() const { return !m_display || wl_display_get_error(m_display) != 0; }

    wl_display *display() const { return m_display; }
    wl_seat *seat() const { return m_seat; }
    template<typename Manager>
    Manager *manager() const
    {
        return static_cast<Manager *>(m_manager);
    }

private:
    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t);
    static void globalRemove(void *, wl_registry *, uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener{global, globalRemove};

    const wl_interface &m_managerInterface;
    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    void *m_manager = nullptr;
};
