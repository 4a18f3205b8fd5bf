/*
 * Reads little-endian integers and runs of bytes forward from a fixed buffer, keeping a position;
 * a read that would go past the end fails and leaves the position where it was.
 */
#pragma once
// Little-endian fields of a mapped model file; every read is bounds-checked.

#include <QtEndian>

#include <string>

class ModelFileReader
{
public:
    ModelFileReader(const uchar *data, qint64 size) : m_data(data), m_size(size) {}

    bool i32(qint32 &v)
    {
        if (remaining() < 4)
            return false;
        v = qFromLittleEndian<qint32>(m_data + m_pos);
        m_pos += 4;
        return true;
    }
    bool u32(quint32 &v)
    {
        qint32 s = 0;
        if (!i32(s))
            return false;
        // The four bytes are reinterpreted rather than range-checked, so a stored -1 comes back as
        // 4 294 967 295.
        v = static_cast<quint32>(s);
        return true;
    }
    bool bytes(qint64 n, std::string &out)
    {
        if (n < 0 || n > remaining())
            return false;
        out.assign(reinterpret_cast<const char *>(m_data + m_pos), static_cast<size_t>(n));
        m_pos += n;
        return true;
    }
    bool skip(qint64 n)
    {
        if (n < 0 || n > remaining())
            return false;
        m_pos += n;
        return true;
    }
    qint64 remaining() const { return m_size - m_pos; }

private:
    const uchar *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};
