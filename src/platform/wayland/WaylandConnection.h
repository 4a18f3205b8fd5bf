#pragma once
// A connection of Parlo's own to the Wayland compositor named by $WAYLAND_DISPLAY, with the
// seat and one protocol manager bound (and any other globals asked for): what each Wayland
// service starts from.

#include <wayland-client.h>

#include <initializer_list>
#include <vector>

class WaylandConnection
{
public:
    // The manager is bound at the highest version both sides know, up to managerVersion.
    explicit WaylandConnection(const wl_interface &managerInterface,
                               std::initializer_list<const wl_interface *> others = {}, uint32_t managerVersion = 1);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection &) = delete;
    WaylandConnection &operator=(const WaylandConnection &) = delete;

    // Both the seat and the manager are there.
    bool hasManager() const { return m_seat && m_manager; }
    // The compositor closed the connection, or refused a request with a protocol error.
    bool hasFailed() const { return !m_display || wl_display_get_error(m_display) != 0; }

    // Reads and handles the events that arrived (a socket notifier saw the connection
    // readable); false once the compositor has gone.
    bool handleEvents();

    wl_display *display() const { return m_display; }
    wl_seat *seat() const { return m_seat; }
    template<typename Manager>
    Manager *manager() const
    {
        return static_cast<Manager *>(m_manager);
    }

    // One of the other globals asked for, or null when the compositor has none.
    template<typename Global>
    Global *global(const wl_interface &interface) const
    {
        for (const auto &[bound, proxy] : m_others)
            if (bound == &interface)
                return static_cast<Global *>(proxy);
        return nullptr;
    }

private:
    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version);
    static void globalRemove(void *, wl_registry *, uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener{global, globalRemove};

    const wl_interface &m_managerInterface;
    const uint32_t m_managerVersion;
    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    void *m_manager = nullptr;
    std::vector<std::pair<const wl_interface *, void *>> m_others;
};
