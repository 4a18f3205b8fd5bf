#pragma once
// Model files for tests: the whisper.cpp signature followed by a hole, so a file of any
// catalogue size costs a few bytes of disk.

#include <QByteArray>
#include <QFile>
#include <QString>

inline const QByteArray kModelSignature("\x6C\x6D\x67\x67", 4);

// Writes `size` bytes starting with `head` (the signature unless told otherwise); the rest is a hole.
inline bool writeSparseFile(const QString &path, qint64 size, const QByteArray &head = kModelSignature)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray start = head.left(size);
    return file.write(start) == start.size() && file.resize(size);
}

// A small body that passes the validity test for a model of `size` bytes, different for each seed.
inline QByteArray modelBody(qint64 size, char seed = 'a')
{
    QByteArray body = kModelSignature;
    while (body.size() < size)
        body.append(char(seed + body.size() % 23));
    return body;
}
