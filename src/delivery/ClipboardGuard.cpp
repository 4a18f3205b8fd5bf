/*
 * Records the change count of its own write and restores the earlier content only while that count
 * is still current, so a newer write by anyone else is kept.
 */
#include "ClipboardGuard.h"

void ClipboardGuard::put(const QString &text, const PasteboardContents &previous)
{
    m_previous = previous.isEmpty() ? std::nullopt : std::optional(previous);
    m_ourChangeCount = m_board.setString(text, m_selection);
}

bool ClipboardGuard::stillOurs() const
{
    return m_ourChangeCount && m_board.changeCount(m_selection) == *m_ourChangeCount;
}

void ClipboardGuard::restore()
{
    if (m_previous && stillOurs())
        m_board.setContents(*m_previous, m_selection);
}
