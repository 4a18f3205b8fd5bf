#include "SwayShortcuts.h"

#include "KeyBindingName.h"
#include "SwayIpc.h"
#include "core/KeyShortcut.h"
#include "platform/freedesktop/ApplicationKeyMonitor.h"

#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The tag of Parlo's bindings: "nop parlo-shortcut <id> down|up".
const QString kTag = QStringLiteral("nop parlo-shortcut ");

// A key combination as sway matches it: modifier bits and key symbols, however written.
struct Combination
{
    quint32 modifiers = 0;
    std::vector<xkb_keysym_t> keysyms; // sorted

    bool operator==(const Combination &other) const
    {
        return modifiers == other.modifiers && keysyms == other.keysyms;
    }
};

// sway's reading of "Ctrl+Mod1+space": modifier names and key symbol names, both in any case.
// None for what names no key (a mouse button, a typo).
std::optional<Combination> parseCombination(QString keys)
{
    static const std::pair<const char *, quint32> modifierNames[] = {
        {"Shift", 1 << 0}, {"Lock", 1 << 1},  {"Control", 1 << 2}, {"Ctrl", 1 << 2},
        {"Mod1", 1 << 3},  {"Alt", 1 << 3},   {"Mod2", 1 << 4},    {"Mod3", 1 << 5},
        {"Mod4", 1 << 6},  {"Super", 1 << 6}, {"Mod5", 1 << 7},
    };
    if (keys.size() >= 2 && keys.startsWith(u'"') && keys.endsWith(u'"'))
        keys = keys.mid(1, keys.size() - 2);
    Combination combination;
    for (const QString &part : keys.split(u'+')) {
        const auto modifier = std::find_if(std::begin(modifierNames), std::end(modifierNames), [&](const auto &name) {
            return part.compare(QLatin1String(name.first), Qt::CaseInsensitive) == 0;
        });
        if (modifier != std::end(modifierNames)) {
            combination.modifiers |= modifier->second;
            continue;
        }
        const xkb_keysym_t keysym = xkb_keysym_from_name(part.toUtf8().constData(), XKB_KEYSYM_CASE_INSENSITIVE);
        if (keysym == XKB_KEY_NoSymbol)
            return std::nullopt;
        combination.keysyms.push_back(keysym);
    }
    if (combination.keysyms.empty())
        return std::nullopt;
    std::sort(combination.keysyms.begin(), combination.keysyms.end());
    return combination;
}

// The line with its $variables replaced, the longest name first, as sway does.
QString expandVariables(QString line, const std::vector<std::pair<QString, QString>> &variables)
{
    for (qsizetype at = line.indexOf(u'$'); at >= 0; at = line.indexOf(u'$', at)) {
        if (at > 0 && line[at - 1] == u'\\') {
            ++at;
            continue;
        }
        const auto variable = std::find_if(variables.begin(), variables.end(), [&](const auto &v) {
            return QStringView(line).mid(at).startsWith(v.first);
        });
        if (variable == variables.end()) {
            ++at;
            continue;
        }
        line.replace(at, variable->first.size(), variable->second);
        at += variable->second.size();
    }
    return line;
}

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

bool SwayShortcuts::configBinds(const QString &config, const QString &keys)
{
    const auto wanted = parseCombination(keys);
    if (!wanted)
        return false;
    // sway's reading of its configuration, in what matters here: lines continued by a
    // backslash, comments, blocks whose opening words go before each of their lines, variables;
    // bindsym and unbindsym, in mode blocks other than the default mode's or outside them.
    std::vector<std::pair<QString, QString>> variables; // longest name first
    std::vector<std::pair<Combination, bool>> bound;    // and whether on the key's release
    QStringList blocks;
    QString line;
    const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString &physical : config.split(u'\n')) {
        line += physical.trimmed();
        if (line.endsWith(u'\\')) {
            line.chop(1);
            continue;
        }
        const QString text = std::exchange(line, QString());
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        if (text.startsWith(u'}')) {
            if (!blocks.isEmpty())
                blocks.removeLast();
            continue;
        }
        if (text.endsWith(u'{')) {
            blocks << text.chopped(1).trimmed();
            continue;
        }
        QStringList words = (blocks + QStringList{text}).join(u' ').split(space, Qt::SkipEmptyParts);
        if (words.size() >= 3 && words[0].compare(QLatin1String("set"), Qt::CaseInsensitive) == 0
            && words[1].startsWith(u'$')) {
            const QString name = words[1];
            const QString value = expandVariables(words.mid(2).join(u' '), variables);
            std::erase_if(variables, [&](const auto &v) { return v.first == name; });
            variables.emplace_back(name, value);
            std::stable_sort(variables.begin(), variables.end(),
                             [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
            continue;
        }
        words = expandVariables(words.join(u' '), variables).split(space, Qt::SkipEmptyParts);
        if (!words.isEmpty() && words[0].compare(QLatin1String("mode"), Qt::CaseInsensitive) == 0) {
            words.removeFirst();
            while (!words.isEmpty() && words[0].startsWith(QLatin1String("--")))
                words.removeFirst();
            if (words.isEmpty() || (words[0] != QLatin1String("default") && words[0] != QLatin1String("\"default\"")))
                continue;
            words.removeFirst();
        }
        if (words.isEmpty())
            continue;
        const bool binds = words[0].compare(QLatin1String("bindsym"), Qt::CaseInsensitive) == 0;
        if (!binds && words[0].compare(QLatin1String("unbindsym"), Qt::CaseInsensitive) != 0)
            continue;
        words.removeFirst();
        bool release = false;
        while (!words.isEmpty() && words[0].startsWith(QLatin1String("--"))) {
            release = release || words[0] == QLatin1String("--release");
            words.removeFirst();
        }
        const auto combination = words.isEmpty() ? std::nullopt : parseCombination(words[0]);
        if (!combination)
            continue;
        const std::pair binding{*combination, release};
        std::erase(bound, binding);
        if (binds)
            bound.push_back(binding);
    }
    return std::any_of(bound.begin(), bound.end(), [&](const auto &binding) { return binding.first == *wanted; });
}

std::optional<quint64> SwayShortcuts::bind(const QString &keys, bool keyMonitor, std::function<void(bool down)> onEvent)
{
    if (m_outsideSway) {
        // Kept as the user's choice; the desktop's own shortcut settings run the commands.
        const quint64 id = ++m_nextID;
        m_bindings[id] = Binding{keys, {}, 0, false, keyMonitor};
        return id;
    }
    if (!m_sway.isConnected())
        return std::nullopt;
    const quint64 id = ++m_nextID;
    m_bindings[id] = Binding{keys, std::move(onEvent), 2, false, keyMonitor};
    // Keys the user's configuration binds are theirs: it is read before anything is bound.
    m_sway.config([self = QPointer(this), id](const std::optional<QString> &config) {
        if (self)
            self->configAnswered(id, config);
    });
    return id;
}

void SwayShortcuts::configAnswered(quint64 id, const std::optional<QString> &config)
{
    const auto it = m_bindings.find(id);
    // Given up before sway answered.
    if (it == m_bindings.end())
        return;
    const QString keys = it->second.keys;
    // Without an answer sway is gone, and would not bind either.
    if (!config || configBinds(*config, keys)) {
        if (config)
            qWarning("sway's configuration binds %s already", qPrintable(keys));
        const bool keyMonitor = it->second.keyMonitor;
        m_bindings.erase(it);
        answer(id, keyMonitor, false);
        return;
    }
    it->second.sent = true;
    // sway answers later; a binding it refuses is taken back then.
    const auto answered = [self = QPointer(this), id](bool added) {
        if (self)
            self->bindAnswered(id, added);
    };
    m_sway.runCommand(QStringLiteral("bindsym --no-repeat %1 %2%3 down").arg(keys, kTag).arg(id), answered);
    m_sway.runCommand(QStringLiteral("bindsym --release %1 %2%3 up").arg(keys, kTag).arg(id), answered);
}

void SwayShortcuts::bindAnswered(quint64 id, bool added)
{
    const auto it = m_bindings.find(id);
    // Given up before sway answered, or already refused by its twin.
    if (it == m_bindings.end())
        return;
    const bool keyMonitor = it->second.keyMonitor;
    if (!added) {
        qWarning("sway refused the key binding %s", qPrintable(it->second.keys));
        unbind(id);
    } else if (--it->second.unanswered > 0) {
        return;
    }
    answer(id, keyMonitor, added);
}

void SwayShortcuts::answer(quint64 id, bool keyMonitor, bool inForce)
{
    if (keyMonitor) {
        if (m_monitorAnswer)
            m_monitorAnswer(MonitorToken{id}, inForce);
    } else if (m_answer) {
        m_answer(HotKeyRef{id}, inForce);
    }
}

void SwayShortcuts::unbind(quint64 id)
{
    const auto it = m_bindings.find(id);
    if (it == m_bindings.end())
        return;
    const QString keys = it->second.keys;
    const bool sent = it->second.sent;
    m_bindings.erase(it);
    // Keys never bound by Parlo may be the user's: they are never unbound.
    if (m_outsideSway || !sent)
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
    const auto id = bind(*keys, false, [this](bool down) {
        if (m_handler)
            m_handler(down ? EventKind::pressed : EventKind::released);
    });
    return id ? std::optional(HotKeyRef{*id}) : std::nullopt;
}

void SwayShortcuts::unregisterHotKey(HotKeyRef ref)
{
    unbind(ref.value);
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
    const auto id = bind(*keys, true, [keyCode, flag, handler = std::move(handler)](bool down) {
        handler(KeyEvent{KeyEvent::Type::flagsChanged, keyCode, down ? flag : 0});
    });
    return id ? std::optional(MonitorToken{*id}) : std::nullopt;
}

std::optional<KeyEventMonitoring::MonitorToken> SwayShortcuts::addLocalMonitor(quint32 mask, LocalHandler handler)
{
    const MonitorToken token{++m_nextID};
    m_local->add(token, mask, std::move(handler));
    return token;
}

void SwayShortcuts::removeMonitor(MonitorToken token)
{
    if (!m_local->remove(token))
        unbind(token.value);
}
