// Texts coming back from a driver: UTF-8, or GBK (the code page of old Access libraries) when
// the bytes are not valid UTF-8.
#pragma once

#include <QString>

namespace kv {

// Decodes `length` bytes. A UTF-8 sequence cut off at the end (a value cut at its buffer) is
// dropped rather than making the whole text read as GBK.
QString DriverText(const char* bytes, int length);

} // namespace kv
