/*
 * Keeps values in a QHash; each setValue or remove adds one write, even when removing an absent
 * key.
 */
#include "MemoryStore.h"

std::optional<StoredValue> MemoryStore::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

void MemoryStore::setValue(const QString &key, const StoredValue &value)
{
    m_values.insert(key, value);
    ++m_writes;
}

void MemoryStore::remove(const QString &key)
{
    m_values.remove(key);
    ++m_writes;
}
