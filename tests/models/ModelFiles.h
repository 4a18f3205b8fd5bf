#pragma once
// Model files for tests: the whisper.cpp signature followed by a hole, so a file of any
// catalogue size costs a few bytes of disk, and small complete models for downloads.

#include "TestModelWriter.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <map>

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

// A complete model of the smallest shape whisper.cpp loads (about 1.3 MB), different for each
// seed: a finished download is checked structurally, not only by its size and signature.
inline QByteArray modelBody(char seed = 'a')
{
    static std::map<char, QByteArray> made;
    QByteArray &body = made[seed];
    if (body.isEmpty()) {
        TestModelSpec spec = TestModelSpec::smallest();
        spec.seed = static_cast<uint32_t>(seed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("model.bin"));
        if (!writeTestModel(path.toStdString(), spec).empty())
            qFatal("cannot write a test model");
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            body = file.readAll();
    }
    return body;
}

// The catalogue digest of modelBody(seed): what a test catalogue carries for the files it serves.
inline QString modelDigest(char seed = 'a')
{
    return QStringLiteral("sha256:")
        + QString::fromLatin1(QCryptographicHash::hash(modelBody(seed), QCryptographicHash::Sha256).toHex());
}
