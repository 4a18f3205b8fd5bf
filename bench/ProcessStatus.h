#pragma once
// Figures of this process from /proc/self/status, for the benchmarks.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

// A line of /proc/self/status ("VmRSS:", "VmHWM:", …), in kB; -1 when it cannot be read.
inline long statusKB(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}
