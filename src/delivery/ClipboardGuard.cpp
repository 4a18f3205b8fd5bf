#include "ClipboardGuard.h"

void ClipboardGuard::put(const QString &text)
{
    PasteboardContents contents = m_board.contents();
    m_previous = contents.isEmpty() ? std::nullopt : std::optional(std::move(contents));
    m_ourChangeCount = m_board.setString(text);
}

void ClipboardGuard::restore()
{
    if (m_previous && m_ourChangeCount && m_board.changeCount() == *m_ourChangeCount)
        m_board.setContents(*m_previous);
}
