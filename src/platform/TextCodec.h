// GBK (code page 936) at the file boundaries that store it; UTF-8 everywhere inside.
#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// Bytes that are valid UTF-8 are read as UTF-8; anything else as GBK. Bytes that are neither
// become U+FFFD, so garbled input never fails.
QString DecodeLocalText(const QByteArray& bytes);

// Strict GBK decoding (invalid sequences become U+FFFD).
QString FromGbk(const QByteArray& bytes);

// GBK encoding; characters GBK cannot hold become '?'.
QByteArray ToGbk(const QString& text);

bool IsValidUtf8(const QByteArray& bytes);

// Cuts a text to at most n characters without splitting a surrogate pair.
QString CutChars(const QString& text, int n);

} // namespace kv
