#pragma once

#include "delivery/Pasteboarding.h"

// An in-memory clipboard with the system clipboard's rules: every write replaces all formats
// and raises the change count.
class FakePasteboard : public Pasteboarding
{
public:
    static inline const QString kText = QStringLiteral("text/plain");

    qint64 changeCount() const override { return m_changeCount; }
    std::optional<QString> string() const override
    {
        for (const auto &[format, bytes] : m_contents.formats)
            if (format == kText)
                return QString::fromUtf8(bytes);
        return std::nullopt;
    }
    qint64 setString(const QString &text) override
    {
        return setContents(PasteboardContents{{{kText, text.toUtf8()}}});
    }
    PasteboardContents contents() const override { return m_contents; }
    qint64 setContents(const PasteboardContents &contents) override
    {
        m_contents = contents;
        ++writes;
        return ++m_changeCount;
    }

    int writes = 0;

private:
    PasteboardContents m_contents;
    qint64 m_changeCount = 0;
};
