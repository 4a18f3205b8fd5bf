#include "AtspiFocusedElements.h"

#include "core/Futures.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <atspi/atspi.h>

#include <cstring>
#include <mutex>
#include <vector>

// What a call to another application answered when it failed, never any text:
// QT_LOGGING_RULES="parlo.atspi.info=true".
Q_LOGGING_CATEGORY(lcAtspi, "parlo.atspi", QtWarningMsg)

namespace {

// Owns one GObject reference.
template <typename T> class Ref
{
public:
    Ref() = default;
    explicit Ref(T *object) : m_object(object) {}
    Ref(Ref &&other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Ref &operator=(Ref &&other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref()
    {
        if (m_object)
            g_object_unref(m_object);
    }
    T *get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object = nullptr;
};

// Errors are expected (an application that went away, a call that timed out) and mean "no".
struct Error
{
    GError *error = nullptr;
    ~Error()
    {
        if (error)
            g_error_free(error);
    }
    GError **out()
    {
        if (error)
            g_clear_error(&error);
        return &error;
    }
    bool failed() const { return error != nullptr; }
    const char *message() const { return error ? error->message : ""; }
};

// The time left of one request. Each call to the other application may take what is left.
class Deadline
{
public:
    explicit Deadline(int budgetMs) : m_budgetMs(budgetMs) { m_clock.start(); }
    // Bounds the next libatspi call by the time left; false when none is.
    bool arm() const
    {
        const qint64 left = m_budgetMs - m_clock.elapsed();
        if (left <= 0)
            return false;
        atspi_set_timeout(int(left), int(left));
        return true;
    }
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    int m_budgetMs;
    QElapsedTimer m_clock;
};

// Putting a field back as it was after an insertion that failed may take this long even when
// the request's time is up.
constexpr int kUndoLeastMs = 300;

// Toolkits that go through ATK offer each reader a private connection
// (GetApplicationBusAddress). libatspi opens it on its own and hands it to the GLib context
// of the process's main thread, which is the GUI's; the calls on it are made from the AT-SPI
// thread. When the GUI thread reads and hands over a reply first, the call waiting for it
// does not see it and fails after its whole timeout (a few answers in a hundred were lost so,
// more on a busy machine). Calls to the application go over the accessibility bus instead,
// where only the calling thread reads its replies. The private connection is left open and
// referenced to the end: the GUI thread's loop still watches it, and closing or releasing it
// from this thread would pull it from under that loop (a crash). It carries nothing more.
void keepOnAccessibilityBus(AtspiAccessible *accessible)
{
    AtspiApplication *application = accessible ? ATSPI_OBJECT(accessible)->app : nullptr;
    DBusConnection *bus = atspi_get_a11y_bus();
    if (!application || !application->bus || !bus || application->bus == bus)
        return;
    application->bus = dbus_connection_ref(bus); // the private connection's reference is kept
}

// Every registered application, before libatspi could close a private connection itself when
// the application leaves (from this thread, as above).
void keepAllOnAccessibilityBus()
{
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop || !desktop.get()->children)
        return;
    for (guint i = 0; i < desktop.get()->children->len; ++i)
        keepOnAccessibilityBus(static_cast<AtspiAccessible *>(g_ptr_array_index(desktop.get()->children, i)));
}

QString takeString(gchar *text)
{
    const QString result = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return result;
}

// How a toolkit counts text positions and the length of inserted text. Qt's bridge counts
// UTF-16 units for both; the toolkits that go through ATK count characters for positions
// and bytes for lengths. A wrong length truncates or pads silently, hence the read-back.
enum class Units { utf16, atk };

struct StateSet
{
    Ref<AtspiStateSet> set;
    bool has(AtspiStateType state) const { return set && atspi_state_set_contains(set.get(), state); }
};

StateSet statesOf(AtspiAccessible *object)
{
    return {Ref<AtspiStateSet>(atspi_accessible_get_state_set(object))};
}

// The toolkit's offset of a QString index, and back.
int toToolkit(const QString &text, qsizetype index, Units units)
{
    if (units == Units::utf16)
        return int(index);
    int characters = 0;
    for (qsizetype i = 0; i < index && i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate())
            ++characters;
    return characters;
}

qsizetype fromToolkit(const QString &text, int offset, Units units)
{
    if (offset < 0)
        return -1;
    if (units == Units::utf16)
        return offset <= text.size() ? offset : -1;
    qsizetype i = 0;
    for (int characters = 0; characters < offset; ++characters) {
        if (i >= text.size())
            return -1;
        i += text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
    }
    return i;
}

// The libatspi side of one focused element; every call runs on the worker thread.
struct ElementHandle
{
    Ref<AtspiAccessible> object;
    Units units = Units::atk;

    std::optional<QString> text() const
    {
        keepOnAccessibilityBus(object.get());
        const Deadline deadline(AtspiFocusedElements::kRequestBudgetMs);
        Ref<AtspiText> text(atspi_accessible_get_text_iface(object.get()));
        if (!text || !deadline.arm())
            return std::nullopt;
        Error error;
        const QString content = takeString(atspi_text_get_text(text.get(), 0, -1, error.out()));
        if (error.failed()) {
            qCInfo(lcAtspi, "reading the field failed after %lld ms: %s", deadline.elapsed(), error.message());
            return std::nullopt;
        }
        return content;
    }

    bool setSelectedText(const QString &inserted) const
    {
        keepOnAccessibilityBus(object.get());
        const Deadline deadline(AtspiFocusedElements::kRequestBudgetMs);
        Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object.get()));
        Ref<AtspiText> text(atspi_accessible_get_text_iface(object.get()));
        if (!editable || !text)
            return false;
        Error error;
        auto failed = [&](const char *step) {
            qCInfo(lcAtspi, "%s failed after %lld ms: %s", step, deadline.elapsed(),
                   error.failed() ? error.message() : "no time left");
            return false;
        };
        if (!deadline.arm())
            return failed("reading the field");
        const QString before = takeString(atspi_text_get_text(text.get(), 0, -1, error.out()));
        if (error.failed())
            return failed("reading the field");

        // The selection, or an empty range at the caret.
        int start = 0, end = 0;
        const int selections = deadline.arm() ? atspi_text_get_n_selections(text.get(), error.out()) : 0;
        if (!error.failed() && selections > 0 && deadline.arm()) {
            AtspiRange *range = atspi_text_get_selection(text.get(), 0, error.out());
            if (range) {
                start = std::min(range->start_offset, range->end_offset);
                end = std::max(range->start_offset, range->end_offset);
                g_free(range);
            }
        }
        if (error.failed() || start == end) {
            if (!deadline.arm())
                return failed("reading the caret");
            start = end = atspi_text_get_caret_offset(text.get(), error.out());
            if (error.failed())
                return failed("reading the caret");
        }
        const qsizetype from = fromToolkit(before, start, units);
        const qsizetype to = fromToolkit(before, end, units);
        if (from < 0 || to < 0)
            return false;

        if (end > start && (!deadline.arm() || !atspi_editable_text_delete_text(editable.get(), start, end, error.out())))
            return failed("deleting the selection");
        const QByteArray utf8 = inserted.toUtf8();
        const int length = units == Units::utf16 ? int(inserted.size()) : int(utf8.size());
        Error insertError;
        if (deadline.arm())
            atspi_editable_text_insert_text(editable.get(), start, utf8.constData(), length, insertError.out());
        if (insertError.failed())
            qCInfo(lcAtspi, "inserting answered no after %lld ms: %s", deadline.elapsed(), insertError.message());
        // Whether the text arrived is read from the field rather than taken from the answer
        // to the insertion, which may be lost or late while the application did insert. The
        // count as well as the text: text read over the bus ends at a NUL that padding may
        // have put in.
        const QString expected = before.left(from) + inserted + before.mid(to);
        std::optional<QString> after;
        if (deadline.arm()) {
            after = takeString(atspi_text_get_text(text.get(), 0, -1, error.out()));
            if (error.failed())
                after.reset();
        }
        const int count = after && deadline.arm() ? atspi_text_get_character_count(text.get(), error.out()) : -1;
        if (!after || error.failed() || *after != expected || count != toToolkit(expected, expected.size(), units)) {
            if (after && !error.failed())
                qCInfo(lcAtspi, "the field holds %lld characters where %lld were expected", qint64(after->size()),
                       qint64(expected.size()));
            else
                failed("reading the field back");
            // Put the field back as it was, so that the paste that follows does not add to
            // a half-done insertion. It reaches the application after the insertion, so it
            // undoes a late one too; its answer is awaited so that it comes before the paste.
            const int undoMs = std::max(int(AtspiFocusedElements::kRequestBudgetMs - deadline.elapsed()), kUndoLeastMs);
            atspi_set_timeout(undoMs, undoMs);
            Error undoError;
            atspi_editable_text_set_text_contents(editable.get(), before.toUtf8().constData(), undoError.out());
            return false;
        }
        if (deadline.arm())
            atspi_text_set_caret_offset(text.get(), start + toToolkit(inserted, inserted.size(), units), error.out());
        return true;
    }
};

FocusedElement::Role roleOf(AtspiAccessible *object, const StateSet &states, const Deadline &deadline)
{
    Error error;
    const AtspiRole role = deadline.arm() ? atspi_accessible_get_role(object, error.out()) : ATSPI_ROLE_INVALID;
    Ref<AtspiEditableText> editable(deadline.arm() ? atspi_accessible_get_editable_text_iface(object) : nullptr);
    if (editable && states.has(ATSPI_STATE_EDITABLE)) {
        Ref<AtspiAccessible> parent(deadline.arm() ? atspi_accessible_get_parent(object, error.out()) : nullptr);
        if (parent && deadline.arm() && atspi_accessible_get_role(parent.get(), error.out()) == ATSPI_ROLE_COMBO_BOX)
            return FocusedElement::Role::comboBox;
        return states.has(ATSPI_STATE_MULTI_LINE) ? FocusedElement::Role::textArea : FocusedElement::Role::textField;
    }
    if (role == ATSPI_ROLE_DOCUMENT_WEB)
        return FocusedElement::Role::webArea;
    return FocusedElement::Role::other;
}

// Depth first through what is showing; a branch that manages its descendants (long lists,
// tables) creates them on demand and is not entered.
class FocusSearch
{
public:
    explicit FocusSearch(const Deadline &deadline) : m_deadline(deadline) {}

    Ref<AtspiAccessible> find(AtspiAccessible *root) { return visit(root, true); }

private:
    Ref<AtspiAccessible> visit(AtspiAccessible *object, bool isRoot)
    {
        if (!m_deadline.arm())
            return {};
        const StateSet states = statesOf(object);
        if (!states.set)
            return {};
        if (states.has(ATSPI_STATE_FOCUSED))
            return Ref<AtspiAccessible>(static_cast<AtspiAccessible *>(g_object_ref(object)));
        if (!isRoot && (!states.has(ATSPI_STATE_SHOWING) || states.has(ATSPI_STATE_MANAGES_DESCENDANTS)))
            return {};
        Error error;
        const int count = m_deadline.arm() ? atspi_accessible_get_child_count(object, error.out()) : 0;
        for (int i = 0; !error.failed() && i < count && m_deadline.arm(); ++i) {
            Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, i, error.out()));
            if (!child)
                continue;
            if (Ref<AtspiAccessible> found = visit(child.get(), false))
                return found;
        }
        return {};
    }

    const Deadline &m_deadline;
};

// Runs every libatspi call on one thread of its own, whose event loop also dispatches the
// accessibility bus: libatspi is not thread-safe, and its calls wait on other applications.
class AtspiWorker : public QObject
{
public:
    // On the worker thread.
    bool connect()
    {
        if (m_connected)
            return true;
        // libatspi asks the session bus for the accessibility bus without a time limit; ask
        // first, with one, so that a missing or stuck bus costs a bounded moment.
        QDBusMessage address = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                              QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply =
            QDBusConnection::sessionBus().call(address, QDBus::Block, AtspiFocusedElements::kWatchCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        atspi_set_timeout(AtspiFocusedElements::kWatchCallTimeoutMs, AtspiFocusedElements::kWatchCallTimeoutMs);
        if (atspi_init() > 1)
            return false;
        // The bus is dispatched by this thread's loop, not the application's main loop.
        if (GMainContext *context = g_main_context_get_thread_default())
            atspi_set_main_context(context);
        // Private connections come with the answers this loop dispatches; each is set aside
        // before the loop sleeps again.
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &keepAllOnAccessibilityBus);
        m_connected = true;
        return true;
    }

    std::shared_ptr<ElementHandle> find(qint32 pid, FocusedElement::Role &role, bool &secure, bool &settable)
    {
        if (!connect())
            return nullptr;
        const Deadline deadline(AtspiFocusedElements::kRequestBudgetMs);
        deadline.arm();
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop)
            return nullptr;
        Error error;
        Ref<AtspiAccessible> application;
        const int count = atspi_accessible_get_child_count(desktop.get(), error.out());
        for (int i = 0; !error.failed() && i < count && !application && deadline.arm(); ++i) {
            Ref<AtspiAccessible> candidate(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
            Error pidError;
            if (candidate && atspi_accessible_get_process_id(candidate.get(), pidError.out()) == guint(pid)
                && !pidError.failed())
                application = std::move(candidate);
        }
        if (!application)
            return nullptr;
        keepOnAccessibilityBus(application.get());

        auto answered = [&](const char *step) {
            if (!error.failed() && deadline.arm())
                return true;
            qCInfo(lcAtspi, "%s failed after %lld ms: %s", step, deadline.elapsed(),
                   error.failed() ? error.message() : "no time left");
            return false;
        };
        if (!answered("finding the application"))
            return nullptr;
        // The toolkit's name only chooses how positions count.
        Error toolkitError;
        const QString toolkit = takeString(atspi_accessible_get_toolkit_name(application.get(), toolkitError.out()));
        const Units units = toolkit.compare(u"Qt", Qt::CaseInsensitive) == 0 ? Units::utf16 : Units::atk;

        // Cached states can lag behind the application; read them afresh.
        atspi_accessible_clear_cache(application.get());
        Ref<AtspiAccessible> focused = FocusSearch(deadline).find(application.get());
        if (!focused) {
            if (!deadline.arm())
                answered("the search for the focused element");
            return nullptr;
        }
        if (!deadline.arm())
            return nullptr;
        const StateSet states = statesOf(focused.get());
        if (!states.set || !answered("reading the focused element"))
            return nullptr;
        secure = atspi_accessible_get_role(focused.get(), error.out()) == ATSPI_ROLE_PASSWORD_TEXT;
        if (!answered("reading the focused element's role"))
            return nullptr;
        role = roleOf(focused.get(), states, deadline);
        Ref<AtspiEditableText> editable(deadline.arm() ? atspi_accessible_get_editable_text_iface(focused.get()) : nullptr);
        Ref<AtspiText> text(deadline.arm() ? atspi_accessible_get_text_iface(focused.get()) : nullptr);
        settable = editable && text && states.has(ATSPI_STATE_EDITABLE);
        auto handle = std::make_shared<ElementHandle>();
        handle->object = std::move(focused);
        handle->units = units;
        return handle;
    }

    // Reports the application whose window has the ACTIVE state now, then at every window
    // activation and deactivation the toolkits announce.
    void watchActiveWindow(std::function<void(const std::optional<AtspiFocusedElements::ActiveApplication> &)> report)
    {
        if (!connect() || m_activeListener)
            return;
        m_report = std::move(report);
        m_activeListener = atspi_event_listener_new(&AtspiWorker::windowEvent, this, nullptr);
        Error error;
        atspi_event_listener_register(m_activeListener, "window:activate", error.out());
        atspi_event_listener_register(m_activeListener, "window:deactivate", error.out());
        // An application whose window became active before its accessibility bridge had
        // registered (a program just started, on a busy machine) announced nothing: while
        // no application is known to be in front, each registration brings a few fresh looks.
        m_lookAgain.setInterval(kLookAgainInterval);
        QObject::connect(&m_lookAgain, &QTimer::timeout, this, [this] { lookAgain(); });
        m_active = activeApplication();
        m_registered = registeredApplications();
        m_report(m_active);
        followUnknown();
    }

    ~AtspiWorker() override
    {
        if (m_activeListener) {
            atspi_event_listener_deregister(m_activeListener, "window:activate", nullptr);
            atspi_event_listener_deregister(m_activeListener, "window:deactivate", nullptr);
            g_object_unref(m_activeListener);
        }
    }

private:
    static constexpr std::chrono::milliseconds kLookAgainInterval{1000};
    static constexpr int kLooksPerRegistration = 3;

    static int registeredApplications()
    {
        atspi_set_timeout(AtspiFocusedElements::kWatchCallTimeoutMs, AtspiFocusedElements::kWatchCallTimeoutMs);
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        Error error;
        return desktop ? atspi_accessible_get_child_count(desktop.get(), error.out()) : 0;
    }

    void followUnknown()
    {
        if (m_active)
            m_lookAgain.stop();
        else if (!m_lookAgain.isActive())
            m_lookAgain.start();
    }

    void lookAgain()
    {
        if (const int registered = registeredApplications(); registered != m_registered) {
            m_registered = registered;
            m_looksLeft = kLooksPerRegistration;
        }
        if (m_looksLeft == 0)
            return;
        --m_looksLeft;
        if (auto active = activeApplication()) {
            m_active = std::move(active);
            m_report(m_active);
            followUnknown();
        }
    }

    static std::optional<AtspiFocusedElements::ActiveApplication> applicationOf(AtspiAccessible *accessible)
    {
        keepOnAccessibilityBus(accessible);
        atspi_set_timeout(AtspiFocusedElements::kWatchCallTimeoutMs, AtspiFocusedElements::kWatchCallTimeoutMs);
        Error error;
        Ref<AtspiAccessible> application(atspi_accessible_get_application(accessible, error.out()));
        if (!application)
            return std::nullopt;
        const guint pid = atspi_accessible_get_process_id(application.get(), error.out());
        if (error.failed() || pid == 0)
            return std::nullopt;
        return AtspiFocusedElements::ActiveApplication{qint32(pid), takeString(atspi_accessible_get_name(application.get(), error.out()))};
    }

    // The first application with a top-level window in the ACTIVE state.
    static std::optional<AtspiFocusedElements::ActiveApplication> activeApplication()
    {
        atspi_set_timeout(AtspiFocusedElements::kWatchCallTimeoutMs, AtspiFocusedElements::kWatchCallTimeoutMs);
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        Error error;
        const int count = desktop ? atspi_accessible_get_child_count(desktop.get(), error.out()) : 0;
        for (int i = 0; i < count; ++i) {
            Ref<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
            if (application) {
                keepOnAccessibilityBus(application.get());
                atspi_accessible_clear_cache(application.get()); // window states change without a word to us
            }
            const int windows = application ? atspi_accessible_get_child_count(application.get(), error.out()) : 0;
            for (int j = 0; j < windows; ++j) {
                Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(application.get(), j, error.out()));
                if (window && statesOf(window.get()).has(ATSPI_STATE_ACTIVE))
                    return applicationOf(window.get());
            }
        }
        return std::nullopt;
    }

    static void windowEvent(AtspiEvent *event, void *data)
    {
        auto *self = static_cast<AtspiWorker *>(data);
        const bool activated = std::strcmp(event->type, "window:activate") == 0;
        const auto application = event->source ? applicationOf(event->source) : std::nullopt;
        g_boxed_free(ATSPI_TYPE_EVENT, event); // handed over to the listener
        if (activated)
            self->m_active = application;
        else if (self->m_active && application && self->m_active->pid == application->pid)
            self->m_active.reset(); // until the next window says it is active
        else
            return;
        self->m_report(self->m_active);
        self->followUnknown();
    }

    bool m_connected = false;
    QTimer m_lookAgain{this};
    int m_registered = 0;
    int m_looksLeft = 0;
    AtspiEventListener *m_activeListener = nullptr;
    std::function<void(const std::optional<AtspiFocusedElements::ActiveApplication> &)> m_report;
    std::optional<AtspiFocusedElements::ActiveApplication> m_active;
};

class AtspiElement : public FocusedElement
{
    // Quitting, with libatspi's thread gone: the object is left to the process's end, as freeing
    // it on another thread is not safe. Kept where the leak checker sees it is meant to be.
    static void keepUntilExit(std::shared_ptr<ElementHandle> handle)
    {
        static QBasicMutex lock;
        static auto *kept = new std::vector<std::shared_ptr<ElementHandle>>;
        const std::lock_guard guard(lock);
        kept->push_back(std::move(handle));
    }

public:
    AtspiElement(QPointer<QObject> worker, std::shared_ptr<ElementHandle> handle, Role role, bool secure, bool settable)
        : m_worker(std::move(worker)), m_handle(std::move(handle)), m_role(role), m_secure(secure), m_settable(settable)
    {
    }
    ~AtspiElement() override
    {
        // The last reference to a libatspi object is dropped on the thread that uses libatspi.
        if (m_worker)
            QMetaObject::invokeMethod(m_worker, [handle = std::move(m_handle)]() mutable { handle.reset(); });
        else
            keepUntilExit(std::move(m_handle));
    }

    Role role() const override { return m_role; }
    bool isSecure() const override { return m_secure; }
    bool isSelectedTextSettable() const override { return m_settable; }

    QFuture<bool> setSelectedText(const QString &text) override
    {
        return Futures::onThreadOf<bool>(m_worker, [handle = m_handle, text] { return handle->setSelectedText(text); });
    }
    QFuture<std::optional<QString>> text() override
    {
        return Futures::onThreadOf<std::optional<QString>>(m_worker, [handle = m_handle] { return handle->text(); });
    }

private:
    QPointer<QObject> m_worker;
    std::shared_ptr<ElementHandle> m_handle;
    Role m_role;
    bool m_secure;
    bool m_settable;
};

} // namespace

struct AtspiFocusedElements::Thread
{
    QThread thread;
    AtspiWorker *worker = new AtspiWorker;
};

AtspiFocusedElements::AtspiFocusedElements() : m_thread(std::make_unique<Thread>())
{
    m_thread->thread.setObjectName(QStringLiteral("parlo-atspi"));
    m_thread->worker->moveToThread(&m_thread->thread);
    QObject::connect(&m_thread->thread, &QThread::finished, m_thread->worker, &QObject::deleteLater);
    m_thread->thread.start();
}

AtspiFocusedElements::~AtspiFocusedElements()
{
    // Every call on the worker is bounded, so this wait is too.
    m_thread->thread.quit();
    m_thread->thread.wait();
}

void AtspiFocusedElements::watchActiveWindow(QObject *receiver, std::function<void(const std::optional<ActiveApplication> &)> report)
{
    AtspiWorker *worker = m_thread->worker;
    QPointer<QObject> to(receiver);
    QMetaObject::invokeMethod(worker, [worker, to, report = std::move(report)] {
        worker->watchActiveWindow([to, report](const std::optional<ActiveApplication> &application) {
            QMetaObject::invokeMethod(to, [to, report, application] {
                if (to)
                    report(application);
            });
        });
    });
}

QFuture<std::shared_ptr<FocusedElement>> AtspiFocusedElements::focusedElement(qint32 pid)
{
    // Our own windows would have to answer the worker while the main thread serves them;
    // they are never a dictation's target.
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return QtFuture::makeReadyFuture(std::shared_ptr<FocusedElement>());
    AtspiWorker *worker = m_thread->worker;
    QPointer<QObject> guard(worker);
    return Futures::onThreadOf<std::shared_ptr<FocusedElement>>(worker, [worker, guard, pid]() -> std::shared_ptr<FocusedElement> {
        FocusedElement::Role role = FocusedElement::Role::other;
        bool secure = false, settable = false;
        auto handle = worker->find(pid, role, secure, settable);
        if (!handle)
            return nullptr;
        return std::make_shared<AtspiElement>(guard, std::move(handle), role, secure, settable);
    });
}
