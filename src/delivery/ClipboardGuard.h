#pragma once

#include "platform/Pasteboarding.h"

#include <optional>

// Borrows one selection for one paste and gives back what was there, unless someone wrote
// to it in the meantime: then their newer content wins.
class ClipboardGuard
{
public:
    explicit ClipboardGuard(Pasteboarding &board, Pasteboarding::Selection selection = Pasteboarding::Selection::clipboard)
        : m_board(board), m_selection(selection)
    {
    }

    Pasteboarding::Selection selection() const { return m_selection; }
    // Puts the text there alone, remembering `previous` (what the selection held, read just
    // before) to give back.
    void put(const QString &text, const PasteboardContents &previous);
    // Puts the remembered content back if the selection still holds what put wrote. With
    // nothing remembered (it was empty) the text stays.
    void restore();
    // Whether the selection still holds what put wrote.
    bool stillOurs() const;

    const std::optional<PasteboardContents> &previous() const { return m_previous; }
    const std::optional<qint64> &ourChangeCount() const { return m_ourChangeCount; }

private:
    Pasteboarding &m_board;
    Pasteboarding::Selection m_selection;
    std::optional<PasteboardContents> m_previous;
    std::optional<qint64> m_ourChangeCount;
};
