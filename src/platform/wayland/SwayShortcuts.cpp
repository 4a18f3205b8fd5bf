#include "SwayShortcuts.h"

#include "KeyBindingName.h"
#include "SwayIpc.h"
#include "core/KeyShortcut.h"
#include "platform/linux/ApplicationKeyMonitor.h"

#include <QPointer>
#include <QStringList>

namespace {

// The tag of Parlo's bindings: "nop parlo-shortcut <id> down|up".
const QString kTag = QStringLiteral("nop parlo-shortcut ");

} // namespace

SwayShortcuts::SwayShortcuts(SwayIpc &sway, QObject *parent)
    : QObject(parent), m_sway(sway), m_outsideSway(!sway.isConnected()),
      m_local(std::make_unique<ApplicationKeyMonitor>())
{
    connect(&m_sway, &SwayIpc::bindingRan, this, &SwayShortcuts::bindingRan);
}

SwayShortcuts::~SwayShortcuts()
{
    while (!m_bindings.empty())
        unbind(m_bindings.begin()->first);
    // sway drops what a closed connection asked without answering it.
    m_sway.finishPending();
}

std::optional<QString> SwayShortcuts::bindingKeys(quint32 keyCode, quint32 modifiers)
{
    return keyBindingName(keyCode, modifiers, {"Ctrl", "Mod1", "Shift", "Mod4"});
}

std::optional<quint64> SwayShortcuts::bind(const QString &keys, std::function<void(bool down)> onEvent)
{
    if (m_outsideSway) {
        // Kept as the user's choice; the desktop's own shortcut settings run the commands.
        const quint64 id = ++m_nextID;
        m_bindings[id] = Binding{keys, {}};
        return id;
    }
    if (!m_sway.isConnected())
        return std::nullopt;
    const quint64 id = ++m_nextID;
    m_bindings[id] = Binding{keys, std::move(onEvent), 2};
    // sway answers later; a binding it refuses is taken back then.
    const auto answered = [self = QPointer(this), id](bool added) {
        if (self)
            self->bindAnswered(id, added);
    };
    m_sway.runCommand(QStringLiteral("bindsym --no-repeat %1 %2%3 down").arg(keys, kTag).arg(id), answered);
    m_sway.runCommand(QStringLiteral("bindsym --release %1 %2%3 up").arg(keys, kTag).arg(id), answered);
    return id;
}

void SwayShortcuts::bindAnswered(quint64 id, bool added)
{
    const auto it = m_bindings.find(id);
    // Given up before sway answered, or already refused by its twin.
    if (it == m_bindings.end())
        return;
    if (!added) {
        qWarning("sway refused the key binding %s", qPrintable(it->second.keys));
        unbind(id);
    } else if (--it->second.unanswered > 0) {
        return;
    }
    if (m_answer)
        m_answer(id, added);
}

void SwayShortcuts::unbind(quint64 id)
{
    const auto it = m_bindings.find(id);
    if (it == m_bindings.end())
        return;
    const QString keys = it->second.keys;
    m_bindings.erase(it);
    if (m_outsideSway)
        return;
    // A newer binding of the same keys (the shortcut registered again) replaced this one in
    // sway and stays.
    for (const auto &[otherID, other] : m_bindings)
        if (other.keys == keys)
            return;
    m_sway.runCommand(QStringLiteral("unbindsym %1").arg(keys));
    m_sway.runCommand(QStringLiteral("unbindsym --release %1").arg(keys));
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
    if (m_outsideSway)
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
