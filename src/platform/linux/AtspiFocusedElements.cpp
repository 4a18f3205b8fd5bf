#include "AtspiFocusedElements.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <atspi/atspi.h>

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
};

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

class AtspiElement : public FocusedElement
{
public:
    AtspiElement(Ref<AtspiAccessible> object, Units units, Role role, bool secure)
        : m_object(std::move(object)), m_units(units), m_role(role), m_secure(secure)
    {
    }

    Role role() const override { return m_role; }
    bool isSecure() const override { return m_secure; }

    bool isSelectedTextSettable() override
    {
        Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(m_object.get()));
        Ref<AtspiText> text(atspi_accessible_get_text_iface(m_object.get()));
        return editable && text && statesOf(m_object.get()).has(ATSPI_STATE_EDITABLE);
    }

    bool setSelectedText(const QString &inserted) override
    {
        Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(m_object.get()));
        Ref<AtspiText> text(atspi_accessible_get_text_iface(m_object.get()));
        if (!editable || !text)
            return false;
        Error error;
        const QString before = takeString(atspi_text_get_text(text.get(), 0, -1, error.out()));
        if (error.failed())
            return false;

        // The selection, or an empty range at the caret.
        int start = 0, end = 0;
        const int selections = atspi_text_get_n_selections(text.get(), error.out());
        if (!error.failed() && selections > 0) {
            AtspiRange *range = atspi_text_get_selection(text.get(), 0, error.out());
            if (range) {
                start = std::min(range->start_offset, range->end_offset);
                end = std::max(range->start_offset, range->end_offset);
                g_free(range);
            }
        }
        if (error.failed() || start == end) {
            start = end = atspi_text_get_caret_offset(text.get(), error.out());
            if (error.failed())
                return false;
        }
        const qsizetype from = fromToolkit(before, start, m_units);
        const qsizetype to = fromToolkit(before, end, m_units);
        if (from < 0 || to < 0)
            return false;

        if (end > start && !atspi_editable_text_delete_text(editable.get(), start, end, error.out()))
            return false;
        const QByteArray utf8 = inserted.toUtf8();
        const int length = m_units == Units::utf16 ? int(inserted.size()) : int(utf8.size());
        const bool insertedOk = atspi_editable_text_insert_text(editable.get(), start, utf8.constData(), length,
                                                                error.out());
        const QString expected = before.left(from) + inserted + before.mid(to);
        // The count as well as the text: text read over the bus ends at a NUL that padding
        // may have put in.
        const QString after = takeString(atspi_text_get_text(text.get(), 0, -1, error.out()));
        const bool readable = !error.failed();
        const int count = atspi_text_get_character_count(text.get(), error.out());
        if (!insertedOk || !readable || error.failed() || after != expected
            || count != toToolkit(expected, expected.size(), m_units)) {
            // Put the field back as it was, so that the paste that follows does not add to
            // a half-done insertion.
            atspi_editable_text_set_text_contents(editable.get(), before.toUtf8().constData(), error.out());
            return false;
        }
        atspi_text_set_caret_offset(text.get(), start + toToolkit(inserted, inserted.size(), m_units), error.out());
        return true;
    }

private:
    Ref<AtspiAccessible> m_object;
    Units m_units;
    Role m_role;
    bool m_secure;
};

FocusedElement::Role roleOf(AtspiAccessible *object, const StateSet &states)
{
    Error error;
    const AtspiRole role = atspi_accessible_get_role(object, error.out());
    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
    if (editable && states.has(ATSPI_STATE_EDITABLE)) {
        Ref<AtspiAccessible> parent(atspi_accessible_get_parent(object, error.out()));
        if (parent && atspi_accessible_get_role(parent.get(), error.out()) == ATSPI_ROLE_COMBO_BOX)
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
    Ref<AtspiAccessible> find(AtspiAccessible *root)
    {
        m_clock.start();
        return visit(root, true);
    }

private:
    Ref<AtspiAccessible> visit(AtspiAccessible *object, bool isRoot)
    {
        if (m_clock.elapsed() > AtspiFocusedElements::kSearchBudgetMs)
            return {};
        const StateSet states = statesOf(object);
        if (!states.set)
            return {};
        if (states.has(ATSPI_STATE_FOCUSED))
            return Ref<AtspiAccessible>(static_cast<AtspiAccessible *>(g_object_ref(object)));
        if (!isRoot && (!states.has(ATSPI_STATE_SHOWING) || states.has(ATSPI_STATE_MANAGES_DESCENDANTS)))
            return {};
        Error error;
        const int count = atspi_accessible_get_child_count(object, error.out());
        for (int i = 0; !error.failed() && i < count; ++i) {
            Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, i, error.out()));
            if (!child)
                continue;
            if (Ref<AtspiAccessible> found = visit(child.get(), false))
                return found;
        }
        return {};
    }

    QElapsedTimer m_clock;
};

} // namespace

bool AtspiFocusedElements::connect()
{
    if (m_connected)
        return true;
    // libatspi asks the session bus for the accessibility bus without a time limit; ask first,
    // with one, so that a missing or stuck bus costs a bounded moment.
    QDBusMessage address = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(address, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
    if (atspi_init() > 1)
        return false;
    m_connected = true;
    return true;
}

std::unique_ptr<FocusedElement> AtspiFocusedElements::focusedElement(qint32 pid)
{
    // Our own windows would have to answer while this thread waits for them.
    if (pid <= 0 || pid == QCoreApplication::applicationPid() || !connect())
        return nullptr;

    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    Error error;
    Ref<AtspiAccessible> application;
    const int count = atspi_accessible_get_child_count(desktop.get(), error.out());
    for (int i = 0; !error.failed() && i < count && !application; ++i) {
        Ref<AtspiAccessible> candidate(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
        Error pidError;
        if (candidate && atspi_accessible_get_process_id(candidate.get(), pidError.out()) == guint(pid)
            && !pidError.failed())
            application = std::move(candidate);
    }
    if (!application)
        return nullptr;

    const QString toolkit = takeString(atspi_accessible_get_toolkit_name(application.get(), error.out()));
    const Units units = toolkit.compare(u"Qt", Qt::CaseInsensitive) == 0 ? Units::utf16 : Units::atk;

    // Cached states can lag behind the application; read them afresh.
    atspi_accessible_clear_cache(application.get());
    Ref<AtspiAccessible> focused = FocusSearch().find(application.get());
    if (!focused)
        return nullptr;
    const StateSet states = statesOf(focused.get());
    const bool secure = atspi_accessible_get_role(focused.get(), error.out()) == ATSPI_ROLE_PASSWORD_TEXT;
    const FocusedElement::Role role = roleOf(focused.get(), states);
    return std::make_unique<AtspiElement>(std::move(focused), units, role, secure);
}
