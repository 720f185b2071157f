#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qn520 {

// Device texts, capcodes and zone names travel as bytes in Windows-1252, in files and on the
// wire, on every platform, so that they match what the Windows tool writes and sends.
//
// Decoding maps every byte to one character; the five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same value,
// as Windows does, so any byte a controller sends survives a decode and an encode.
// Encoding maps each character to its byte, and a character the code page lacks to "?".
QString FromAnsi(QByteArrayView bytes);
QByteArray ToAnsi(QStringView text);

// The characters of text that Windows-1252 cannot hold (each once, in the order of their first
// appearance), which ToAnsi would turn into "?"; empty when it holds them all.
QString AnsiMissing(QStringView text);
// The first character of AnsiMissing (both halves of a character outside the basic plane), or
// an empty string when the code page holds it all.
QString FirstCharOutsideAnsi(QStringView text);

} // namespace qn520
