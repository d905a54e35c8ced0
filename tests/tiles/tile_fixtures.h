// Small builders of packed bitmaps and helpers shared by the tile picture tests.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace kvtest {

using Bytes = std::vector<uchar>;

void Put16(Bytes& b, size_t at, quint32 v);
void Put32(Bytes& b, size_t at, quint32 v);

// A 40-byte information header.
Bytes InfoHeader(int width, int height, int bitCount, quint32 compression, quint32 imageSize,
                 quint32 colorsUsed = 0, quint32 important = 0, int planes = 1);

// Appends bytes.
void Append(Bytes& b, const Bytes& more);

// The test data folder, or an empty string when it is absent.
QString TestData(const char* sub);

// First pixel where the two images differ, as text; empty when they are equal (both are
// compared as ARGB32 with the alpha forced opaque).
std::string ImageDifference(const QImage& a, const QImage& b, int tolerance = 0);

// Whole file.
QByteArray ReadAll(const QString& path);

} // namespace kvtest
