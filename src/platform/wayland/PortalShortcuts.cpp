#include "PortalShortcuts.h"

#include "KeyBindingName.h"
#include "core/KeyShortcut.h"
#include "platform/freedesktop/ApplicationKeyMonitor.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QPointer>
#include <QTimer>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

// A shortcut as the portal lists them: its id and properties.
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

static QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

static const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// A portal that has not created a session by then is not going to.
constexpr int kCreateTimeoutMs = 30000;

// The Response signal of one portal request object, handed to a function once.
class PortalResponse : public QObject
{
    Q_OBJECT

public:
    PortalResponse(QDBusConnection bus, QString path, std::function<void(bool, const QVariantMap &)> done,
                   QObject *parent)
        : QObject(parent), m_bus(std::move(bus)), m_path(std::move(path)), m_done(std::move(done))
    {
        m_bus.connect(kPortal, m_path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                      this, SLOT(response(uint, QVariantMap)));
    }

    void finish(bool ok, const QVariantMap &results)
    {
        if (!m_done)
            return;
        m_bus.disconnect(kPortal, m_path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                         this, SLOT(response(uint, QVariantMap)));
        const auto done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        done(ok, results);
    }

public Q_SLOTS:
    // 0: done; 1: the user cancelled; 2: ended otherwise.
    void response(uint code, const QVariantMap &results) { finish(code == 0, results); }

private:
    QDBusConnection m_bus;
    QString m_path;
    std::function<void(bool, const QVariantMap &)> m_done;
};

// A trigger of the shortcuts format ("CTRL+ALT+space", "SHIFT+LOGO+k") as Qt names keys; none
// for a key Qt has no name for.
std::optional<QKeyCombination> qtKeys(const QString &trigger)
{
    QStringList parts = trigger.split(u'+');
    for (QString &part : parts) {
        if (part == QLatin1String("LOGO")) {
            part = QStringLiteral("Meta");
        } else if (part == QLatin1String("CTRL") || part == QLatin1String("ALT") || part == QLatin1String("SHIFT")) {
            part = part.at(0) + part.mid(1).toLower();
        } else if (part == QLatin1String("Prior")) {
            part = QStringLiteral("PgUp");
        } else if (part == QLatin1String("Next")) {
            part = QStringLiteral("PgDown");
        } else if (part.size() > 1) {
            // Punctuation by its character ("comma": ",").
            const char32_t character =
                xkb_keysym_to_utf32(xkb_keysym_from_name(part.toUtf8().constData(), XKB_KEYSYM_NO_FLAGS));
            if (character > 0x20 && character < 0x7f)
                part = QChar(character);
        }
    }
    const QKeySequence keys = QKeySequence::fromString(parts.join(u'+'), QKeySequence::PortableText);
    if (keys.count() != 1 || keys[0].key() == Qt::Key_unknown || keys[0].toCombined() == 0)
        return std::nullopt;
    return keys[0];
}

// Whether the desktop's description of a shortcut's keys ("Ctrl+Alt+Space", several joined by
// ", ") names the trigger Parlo asked for. Keys it describes in words Qt cannot read are taken
// at their word; no keys at all is no trigger.
bool describesTrigger(const QString &description, const QString &trigger)
{
    if (description.trimmed().isEmpty())
        return false;
    const auto wanted = qtKeys(trigger);
    if (!wanted)
        return true;
    bool unread = false;
    for (const QString &part : description.split(QStringLiteral(", "))) {
        std::optional<QKeyCombination> keys;
        for (const auto format : {QKeySequence::NativeText, QKeySequence::PortableText}) {
            const QKeySequence sequence = QKeySequence::fromString(part.trimmed(), format);
            if (sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown && sequence[0].toCombined() != 0) {
                keys = sequence[0];
                break;
            }
        }
        if (keys == wanted)
            return true;
        unread = unread || !keys;
    }
    return unread;
}

// The key sequences of an answer of KDE's global shortcuts service (a(ai): each sequence as
// its keys' Qt codes).
QList<QList<int>> keySequences(const QDBusMessage &reply)
{
    QList<QList<int>> sequences;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || reply.signature() != QLatin1String("a(ai)"))
        return sequences;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QList<int> keys;
        argument.beginStructure();
        argument >> keys;
        argument.endStructure();
        sequences << keys;
    }
    argument.endArray();
    return sequences;
}

bool holdsKeys(const QList<QList<int>> &sequences, QKeyCombination keys)
{
    return std::any_of(sequences.begin(), sequences.end(), [&](const QList<int> &sequence) {
        return !sequence.isEmpty() && sequence.constFirst() == keys.toCombined();
    });
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

PortalShortcuts::PortalShortcuts(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus), m_local(std::make_unique<ApplicationKeyMonitor>())
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Slots taking the message itself: the portal's signals are read whatever their types.
    m_bus.connect(kPortal, kPortalPath, kInterface, QStringLiteral("Activated"), this,
                  SLOT(shortcutSignal(QDBusMessage)));
    m_bus.connect(kPortal, kPortalPath, kInterface, QStringLiteral("Deactivated"), this,
                  SLOT(shortcutSignal(QDBusMessage)));
    m_bus.connect(kPortal, kPortalPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(shortcutsChanged(QDBusMessage)));
    connect(this, &PortalShortcuts::bound, this, [this](HotKeyRef ref) {
        if (m_answer)
            m_answer(ref, true);
    });
    connect(this, &PortalShortcuts::refused, this, [this](HotKeyRef ref) {
        if (m_answer)
            m_answer(ref, false);
    });
}

PortalShortcuts::~PortalShortcuts()
{
    // The portal also ends the sessions when Parlo leaves the bus.
    for (const auto &[ref, binding] : m_bindings)
        closeSession(binding.session);
}

bool PortalShortcuts::offeredFor(const QString &currentDesktops, const QString &portalsDir)
{
    const QStringList desktops = currentDesktops.toLower().split(u':', Qt::SkipEmptyParts);
    const QDir dir(portalsDir);
    for (const QString &name : dir.entryList({QStringLiteral("*.portal")}, QDir::Files)) {
        // A desktop entry style file: "Interfaces=a;b;" and "UseIn=kde;" in the [portal] group.
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QStringList interfaces, useIn;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const QString key = line.section(u'=', 0, 0).trimmed();
            const QStringList values = line.section(u'=', 1).trimmed().toLower().split(u';', Qt::SkipEmptyParts);
            if (key == QLatin1String("Interfaces"))
                interfaces = values;
            else if (key == QLatin1String("UseIn"))
                useIn = values;
        }
        if (!interfaces.contains(QLatin1String("org.freedesktop.impl.portal.globalshortcuts")))
            continue;
        for (const QString &desktop : std::as_const(useIn))
            if (desktops.contains(desktop))
                return true;
    }
    return false;
}

std::optional<QString> PortalShortcuts::trigger(quint32 keyCode, quint32 modifiers)
{
    if (modifiers == 0 && KeyShortcut::modifierKey(keyCode))
        return std::nullopt;
    return keyBindingName(keyCode, modifiers, {"CTRL", "ALT", "SHIFT", "LOGO"});
}

void PortalShortcuts::installHandler(Handler handler)
{
    m_handler = std::move(handler);
}

std::optional<GlobalHotKeys::HotKeyRef> PortalShortcuts::registerHotKey(quint32 keyCode, quint32 modifiers)
{
    const auto keys = trigger(keyCode, modifiers);
    if (!keys || !m_bus.isConnected())
        return std::nullopt;
    // One session per trigger: a second one would have the same handle (below).
    for (const auto &[existing, binding] : m_bindings)
        if (binding.trigger == *keys)
            return existing;
    const HotKeyRef ref{++m_nextID};
    // Named after the trigger: the desktop remembers a shortcut by its name, and would give an
    // older trigger back for a name it knows.
    const QString shortcutID = QStringLiteral("dictation ") + *keys;
    m_bindings[ref] = Binding{*keys, shortcutID, {}};
    // Plasma files a session's shortcuts under its handle token, and a key stays with what it
    // was given to after the session ends: a token of its own for each trigger lets a trigger
    // Parlo held before (at an earlier start, or before the user chose another) come back.
    QString sessionToken = QStringLiteral("parlo_") + *keys;
    for (QChar &c : sessionToken)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = u'_';
    const QList<PortalShortcut> shortcuts{{shortcutID,
                                           {{QStringLiteral("description"), QStringLiteral("Dictation")},
                                            {QStringLiteral("preferred_trigger"), *keys}}}};
    QVariantMap options{{QStringLiteral("session_handle_token"), sessionToken},
                        {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}};
    request(QStringLiteral("CreateSession"), {}, options,
            [self = QPointer(this), ref](bool ok, const QVariantMap &results) {
                if (!self)
                    return;
                if (ok)
                    self->created(ref, results);
                else
                    self->refuse(ref);
            });
    return ref;
}

void PortalShortcuts::unregisterHotKey(HotKeyRef ref)
{
    const auto it = m_bindings.find(ref);
    if (it == m_bindings.end())
        return;
    // A session still being created is closed when it arrives (the binding is gone then).
    if (it->second.session.isEmpty())
        m_givenUpTriggers.insert(ref, it->second.trigger);
    closeSession(it->second.session);
    m_bindings.erase(it);
}

void PortalShortcuts::request(const QString &method, QList<QVariant> arguments, QVariantMap options,
                              std::function<void(bool, const QVariantMap &)> done)
{
    const QString token = QStringLiteral("parlo%1").arg(++m_nextID);
    options.insert(QStringLiteral("handle_token"), token);
    // The request's object path follows from the token: listen before asking, so no answer
    // comes before anyone listens.
    const QString sender = m_bus.baseService().mid(1).replace(u'.', u'_');
    auto *response = new PortalResponse(
        m_bus, QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token), std::move(done), this);
    if (method == QLatin1String("CreateSession"))
        QTimer::singleShot(kCreateTimeoutMs, response, [response] { response->finish(false, {}); });
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kInterface, method);
    call.setArguments(arguments << options);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), response);
    connect(watcher, &QDBusPendingCallWatcher::finished, response, [response, watcher, method] {
        watcher->deleteLater();
        if (watcher->isError()) {
            qWarning("The desktop portal refused %s: %s", qPrintable(method), qPrintable(watcher->error().message()));
            response->finish(false, {});
        }
    });
}

void PortalShortcuts::created(HotKeyRef ref, const QVariantMap &results)
{
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    const QString session = handle.canConvert<QDBusObjectPath>() && handle.userType() == qMetaTypeId<QDBusObjectPath>()
                                ? handle.value<QDBusObjectPath>().path()
                                : handle.toString();
    const auto it = m_bindings.find(ref);
    if (it == m_bindings.end()) {
        // Given up; unless asked for again meanwhile, which reuses the session's handle.
        const QString trigger = m_givenUpTriggers.take(ref);
        if (std::none_of(m_bindings.begin(), m_bindings.end(), [&](const auto &b) { return b.second.trigger == trigger; }))
            closeSession(session);
        return;
    }
    it->second.session = session;
    if (session.isEmpty())
        return refuse(ref);
    // Plasma 5.27 binds what the session was created with; later portals want BindShortcuts.
    if (const auto bound = boundTrigger(ref, results))
        return answered(ref, *bound);
    bindShortcuts(ref);
}

void PortalShortcuts::bindShortcuts(HotKeyRef ref)
{
    const Binding &binding = m_bindings.at(ref);
    const QList<PortalShortcut> shortcuts{{binding.shortcutID,
                                           {{QStringLiteral("description"), QStringLiteral("Dictation")},
                                            {QStringLiteral("preferred_trigger"), binding.trigger}}}};
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(binding.session)), QVariant::fromValue(shortcuts), QString()}, {},
            [self = QPointer(this), ref](bool ok, const QVariantMap &results) {
                if (!self || !self->m_bindings.count(ref))
                    return;
                const auto bound = ok ? self->boundTrigger(ref, results) : std::nullopt;
                if (!bound)
                    return self->refuse(ref);
                self->answered(ref, *bound);
            });
}

void PortalShortcuts::answered(HotKeyRef ref, const QString &description)
{
    const Binding &binding = m_bindings.at(ref);
    // No keys, or others than asked for: the desktop gave them to something else.
    if (!describesTrigger(description, binding.trigger))
        return refuse(ref);
    confirmBound(ref, description);
}

void PortalShortcuts::confirmBound(HotKeyRef ref, const QString &description)
{
    // Plasma 5.27's portal describes a new shortcut with the keys asked for even when KDE's
    // global shortcuts service gave them to another action and left the shortcut without
    // keys. Where that service runs it tells the truth: it files a session's shortcuts under
    // the session's handle token (Plasma 5.27) or "token_" and the token (later), with the
    // keys asked for as their default. A shortcut it does not know that way is taken at the
    // portal's word.
    const auto it = m_bindings.find(ref);
    const auto wanted = it != m_bindings.end() ? qtKeys(it->second.trigger) : std::nullopt;
    if (!wanted) {
        Q_EMIT bound(ref, description);
        return;
    }
    const QString token = it->second.session.section(u'/', -1);
    askGlobalAccel(ref, description, *wanted, {token, QStringLiteral("token_") + token});
}

void PortalShortcuts::askGlobalAccel(HotKeyRef ref, const QString &description, QKeyCombination keys,
                                     QStringList components)
{
    const auto it = m_bindings.find(ref);
    if (it == m_bindings.end())
        return;
    if (components.isEmpty()) {
        Q_EMIT bound(ref, description);
        return;
    }
    const QStringList actionID{components.takeFirst(), it->second.shortcutID, QString(), QString()};
    const QString session = it->second.session;
    const auto ask = [this, actionID](const char *method) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"),
                                                           QStringLiteral("/kglobalaccel"),
                                                           QStringLiteral("org.kde.KGlobalAccel"),
                                                           QString::fromLatin1(method));
        call << actionID;
        // Never started for the question: where it does not run, nothing of it counts.
        call.setAutoStartService(false);
        return new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    };
    // Whether the binding is still the one asked about.
    const auto current = [this, ref, session] {
        const auto it = m_bindings.find(ref);
        return it != m_bindings.end() && it->second.session == session;
    };
    auto *defaults = ask("defaultShortcutKeys");
    connect(defaults, &QDBusPendingCallWatcher::finished, this, [=, this] {
        defaults->deleteLater();
        if (!current())
            return;
        if (!holdsKeys(keySequences(defaults->reply()), keys))
            return askGlobalAccel(ref, description, keys, components);
        auto *active = ask("shortcutKeys");
        connect(active, &QDBusPendingCallWatcher::finished, this, [=, this] {
            active->deleteLater();
            if (!current())
                return;
            if (holdsKeys(keySequences(active->reply()), keys))
                Q_EMIT bound(ref, description);
            else
                refuse(ref);
        });
    });
}

std::optional<QString> PortalShortcuts::boundTrigger(HotKeyRef ref, const QVariantMap &results) const
{
    if (!results.contains(QStringLiteral("shortcuts")))
        return std::nullopt;
    return boundTrigger(ref, qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts"))));
}

std::optional<QString> PortalShortcuts::boundTrigger(HotKeyRef ref, const QList<PortalShortcut> &shortcuts) const
{
    const auto it = m_bindings.find(ref);
    if (it == m_bindings.end())
        return std::nullopt;
    for (const PortalShortcut &shortcut : shortcuts)
        if (shortcut.id == it->second.shortcutID)
            return shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    return std::nullopt;
}

void PortalShortcuts::refuse(HotKeyRef ref)
{
    const auto it = m_bindings.find(ref);
    if (it == m_bindings.end())
        return;
    qWarning("The desktop portal did not take the shortcut %s", qPrintable(it->second.trigger));
    unregisterHotKey(ref);
    Q_EMIT refused(ref);
}

void PortalShortcuts::closeSession(const QString &session)
{
    if (session.isEmpty())
        return;
    m_bus.send(QDBusMessage::createMethodCall(kPortal, session, QStringLiteral("org.freedesktop.portal.Session"),
                                              QStringLiteral("Close")));
}

namespace {

// A signal's session handle: an object path, or a string from portals that send one.
QString sessionPath(const QVariant &session)
{
    return session.userType() == qMetaTypeId<QDBusObjectPath>() ? session.value<QDBusObjectPath>().path()
                                                                 : session.toString();
}

} // namespace

void PortalShortcuts::shortcutSignal(const QDBusMessage &message)
{
    // Activated and Deactivated: (session handle, shortcut id, timestamp, options).
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const QString path = sessionPath(arguments[0]);
    const QString shortcutID = arguments[1].toString();
    const bool down = message.member() == QLatin1String("Activated");
    for (const auto &[ref, binding] : m_bindings)
        if (binding.session == path && binding.shortcutID == shortcutID) {
            if (m_handler)
                m_handler(down ? EventKind::pressed : EventKind::released);
            return;
        }
}

void PortalShortcuts::shortcutsChanged(const QDBusMessage &message)
{
    // ShortcutsChanged: (session handle, shortcuts), when the user or the desktop changed
    // which keys a session's shortcuts have.
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const QString path = sessionPath(arguments[0]);
    const auto shortcuts = qdbus_cast<QList<PortalShortcut>>(arguments[1]);
    for (const auto &[ref, binding] : m_bindings) {
        if (binding.session != path)
            continue;
        const auto described = boundTrigger(ref, shortcuts);
        if (described && !describesTrigger(*described, binding.trigger))
            refuse(ref);
        return;
    }
}

std::optional<KeyEventMonitoring::MonitorToken> PortalShortcuts::addLocalMonitor(quint32 mask, LocalHandler handler)
{
    const MonitorToken token{++m_nextID};
    m_local->add(token, mask, std::move(handler));
    return token;
}

void PortalShortcuts::removeMonitor(MonitorToken token)
{
    m_local->remove(token);
}

#include "PortalShortcuts.moc"
