#pragma once
// A structural check of a Parakeet TDT model file in whisper.cpp's format, run before
// whisper.cpp's Parakeet engine loads it.
//
// The format begins like a Whisper model (the same magic number), so the header tells the two
// apart: Whisper's vocabularies have 51 864 tokens and more, Parakeet's a few thousand. The engine
// trusts the file as whisper.cpp does: it reads past a truncated file's end, accepts a file that
// stops after the vocabulary as an empty model, sizes its work from unchecked header fields and
// walks the audio by frame counts (durations) that a damaged file can make negative. This check
// walks the whole layout against the file's size and bounds every field the engine relies on.

#include "WhisperModelFile.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ParakeetModelFile {

// The first header fields, enough to tell a Parakeet file from a Whisper file.
struct Shape
{
    int vocabulary = 0;
    int state = 0;
    int layers = 0;
};

// The header of a file that starts like a Parakeet model; nothing for anything else (a Whisper
// model included). Says nothing about the rest of the file.
std::optional<Shape> peek(const QString &path);

bool isWellFormed(const QString &path);
bool isWellFormed(const uchar *data, qint64 size);
std::optional<WhisperModelFile::Footprint> footprint(const QString &path);

// The languages a Parakeet TDT model transcribes, told by its vocabulary: the English model (v2)
// has 1 024 tokens, the European one (v3) 8 192.
QStringList languages(int vocabulary);
// v3's 25 European languages.
const QStringList &europeanLanguages();

} // namespace ParakeetModelFile
