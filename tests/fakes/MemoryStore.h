/*
 * Tests can seed the store through the constructor, then read back every entry with values() and
 * the number of writes with writeCount().
 */
#pragma once

#include "core/KeyValueStore.h"

#include <QHash>

// A store that lives in memory only; for tests.
class MemoryStore : public KeyValueStore
{
public:
    MemoryStore() = default;
    explicit MemoryStore(QHash<QString, StoredValue> values) : m_values(std::move(values)) {}

    std::optional<StoredValue> value(const QString &key) const override;
    void setValue(const QString &key, const StoredValue &value) override;
    void remove(const QString &key) override;

    const QHash<QString, StoredValue> &values() const { return m_values; }
    // Counts calls, not changes; seeding through the constructor is not counted.
    int writeCount() const { return m_writes; }

private:
    QHash<QString, StoredValue> m_values;
    int m_writes = 0;
};
