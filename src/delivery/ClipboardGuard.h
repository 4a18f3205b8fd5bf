#pragma once

#include "Pasteboarding.h"

#include <optional>

// Borrows the clipboard for one paste and gives back what was there, unless someone wrote
// to the clipboard in the meantime: then their newer content wins.
class ClipboardGuard
{
public:
    explicit ClipboardGuard(Pasteboarding &board) : m_board(board) {}

    // Remembers every format on the clipboard, then puts the text there alone.
    void put(const QString &text);
    // Puts the remembered content back if the clipboard still holds what put wrote. With
    // nothing remembered (the clipboard was empty) the text stays.
    void restore();

    const std::optional<PasteboardContents> &previous() const { return m_previous; }
    const std::optional<qint64> &ourChangeCount() const { return m_ourChangeCount; }

private:
    Pasteboarding &m_board;
    std::optional<PasteboardContents> m_previous;
    std::optional<qint64> m_ourChangeCount;
};
