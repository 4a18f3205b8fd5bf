/*
 * Wraps the application's QClipboard for the CLIPBOARD selection. A dataChanged connection counts
 * every change Qt reports. Writes build a fresh QMimeData, which QClipboard takes over, and return
 * the count as it stands after the call. Reads look at the current MIME data directly.
 */
#include "SystemPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Formats Qt makes up from others (a decoded image); the originals are kept instead.
bool isDerived(const QString &format)
{
    return format.startsWith(u"application/x-qt-image");
}

} // namespace

SystemPasteboard::SystemPasteboard(QObject *parent) : QObject(parent), m_clipboard(QGuiApplication::clipboard())
{
    // The count includes Parlo's own writes, since they raise dataChanged too.
    connect(m_clipboard, &QClipboard::dataChanged, this, [this] { ++m_changeCount; });
}

std::optional<QString> SystemPasteboard::string() const
{
    const QMimeData *data = m_clipboard->mimeData(QClipboard::Clipboard);
    // An empty clipboard and one without text both give nullopt, not an empty string.
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

qint64 SystemPasteboard::setString(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    return m_changeCount;
}

PasteboardContents SystemPasteboard::contents() const
{
    PasteboardContents contents;
    const QMimeData *data = m_clipboard->mimeData(QClipboard::Clipboard);
    // With no MIME data the contents have no formats at all.
    if (!data)
        return contents;
    for (const QString &format : data->formats()) {
        // An image stored as image/png, for example, also shows up as a Qt image format; only the
        // original bytes are kept.
        if (isDerived(format))
            continue;
        contents.formats.append({format, data->data(format)});
    }
    return contents;
}

qint64 SystemPasteboard::setContents(const PasteboardContents &contents)
{
    auto *data = new QMimeData;
    for (const auto &[format, bytes] : contents.formats)
        data->setData(format, bytes);
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    return m_changeCount;
}
