#include "SwayShortcuts.h"

#include "SwayIpc.h"
#include "core/KeyShortcut.h"
#include "platform/linux/ApplicationKeyMonitor.h"
#include "platform/linux/X11KeyTable.h"

#include <QStringList>

#include <xkbcommon/xkbcommon.h>

namespace {

// The tag of Parlo's bindings: "nop parlo-shortcut <id> down|up".
const QString kTag = QStringLiteral("nop parlo-shortcut ");

} // namespace

SwayShortcuts::SwayShortcuts(SwayIpc &sway, QObject *parent)
    : QObject(parent), m_sway(sway), m_local(std::make_unique<ApplicationKeyMonitor>())
{
    connect(&m_sway, &SwayIpc::bindingRan, this, &SwayShortcuts::bindingRan);
}

SwayShortcuts::~SwayShortcuts()
{
    while (!m_bindings.empty())
        unbind(m_bindings.begin()->first);
}

std::optional<QString> SwayShortcuts::bindingKeys(quint32 keyCode, quint32 modifiers)
{
    const auto keysym = X11KeyTable::keysymForKeyCode(keyCode);
    if (!keysym)
        return std::nullopt;
    char name[64];
    if (xkb_keysym_get_name(xkb_keysym_t(*keysym), name, sizeof name) <= 0)
        return std::nullopt;
    QStringList parts;
    if (modifiers & KeyShortcut::controlBit)
        parts << QStringLiteral("Ctrl");
    if (modifiers & KeyShortcut::optionBit)
        parts << QStringLiteral("Mod1");
    if (modifiers & KeyShortcut::shiftBit)
        parts << QStringLiteral("Shift");
    if (modifiers & KeyShortcut::commandBit)
        parts << QStringLiteral("Mod4");
    parts << QString::fromLatin1(name);
    return parts.join(u'+');
}

std::optional<quint64> SwayShortcuts::bind(const QString &keys, std::function<void(bool down)> onEvent)
{
    if (!m_sway.watchBindings())
        return std::nullopt;
    const quint64 id = ++m_nextID;
    const QString press = QStringLiteral("bindsym --no-repeat %1 %2%3 down").arg(keys, kTag).arg(id);
    const QString release = QStringLiteral("bindsym --release %1 %2%3 up").arg(keys, kTag).arg(id);
    if (!m_sway.runCommand(press))
        return std::nullopt;
    if (!m_sway.runCommand(release)) {
        m_sway.runCommand(QStringLiteral("unbindsym %1").arg(keys));
        return std::nullopt;
    }
    m_bindings[id] = Binding{keys, std::move(onEvent)};
    return id;
}

void SwayShortcuts::unbind(quint64 id)
{
    const auto it = m_bindings.find(id);
    if (it == m_bindings.end())
        return;
    m_sway.runCommand(QStringLiteral("unbindsym %1").arg(it->second.keys));
    m_sway.runCommand(QStringLiteral("unbindsym --release %1").arg(it->second.keys));
    m_bindings.erase(it);
}

void SwayShortcuts::bindingRan(const QString &command)
{
    if (!command.startsWith(kTag))
        return;
    const QStringList parts = command.mid(kTag.size()).split(u' ');
    const auto it = parts.size() == 2 ? m_bindings.find(parts[0].toULongLong()) : m_bindings.end();
    if (it == m_bindings.end())
        return;
    // A copy: the handler may unregister the binding.
    const auto onEvent = it->second.onEvent;
    onEvent(parts[1] == QLatin1String("down"));
}

void SwayShortcuts::installHandler(Handler handler)
{
    m_handler = std::move(handler);
}

std::optional<GlobalHotKeys::HotKeyRef> SwayShortcuts::registerHotKey(quint32 keyCode, quint32 modifiers)
{
    const auto keys = bindingKeys(keyCode, modifiers);
    if (!keys)
        return std::nullopt;
    return bind(*keys, [this](bool down) {
        if (m_handler)
            m_handler(down ? EventKind::pressed : EventKind::released);
    });
}

void SwayShortcuts::unregisterHotKey(HotKeyRef ref)
{
    unbind(ref);
}

std::optional<KeyEventMonitoring::MonitorToken> SwayShortcuts::addGlobalKeyMonitor(quint16 keyCode, quint32 mask,
                                                                                   GlobalHandler handler)
{
    // Only a single modifier key going down and up can be had as a binding of its own.
    const auto modifier = KeyShortcut::modifierKey(keyCode);
    if (!(mask & KeyEventMask::flagsChanged) || !modifier)
        return std::nullopt;
    const auto keys = bindingKeys(keyCode, 0);
    if (!keys)
        return std::nullopt;
    const quint64 flag = modifier->eventFlag;
    return bind(*keys, [keyCode, flag, handler = std::move(handler)](bool down) {
        handler(KeyEvent{KeyEvent::Type::flagsChanged, keyCode, down ? flag : 0});
    });
}

std::optional<KeyEventMonitoring::MonitorToken> SwayShortcuts::addLocalMonitor(quint32 mask, LocalHandler handler)
{
    const MonitorToken token = ++m_nextID;
    m_local->add(token, mask, std::move(handler));
    return token;
}

void SwayShortcuts::removeMonitor(MonitorToken token)
{
    if (!m_local->remove(token))
        unbind(token);
}
