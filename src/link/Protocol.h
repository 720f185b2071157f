#pragma once

#include "model/ZoneLampList.h"

#include <QByteArrayView>

namespace qn520 {

// Constants of the controller's serial protocol.
inline constexpr char ACK = 0x06; // acknowledges a command word, a block or a record
inline constexpr char CR = 0x0D;

inline constexpr int kBaudRate = 2400;
// One character on the 8N1 line: start bit, 8 data bits, stop bit.
inline constexpr int kBitsPerCharacter = 10;
inline constexpr int kHandshakeReplySize = 4;
inline constexpr int kHandshakeAttempts = 2;

inline constexpr QByteArrayView kLoadCommand = "QNS\r"; // the controller uploads to the tool
inline constexpr QByteArrayView kSendCommand = "QNR\r"; // the tool downloads to the controller

inline constexpr int kGeneralBlockSize = 55;      // controller to tool
inline constexpr int kGeneralSendBlockSize = 195; // tool to controller
// The eight names after the general block of a load, and the one byte after them.
inline constexpr int kZoneNamesSize = kZoneLampCount * kZoneNameSize;

inline constexpr int kRecordSize = 57;
inline constexpr int kEndOfTableIndex = 301; // any index above 300 ends the table

// The pause after the controller acknowledged the general block of a send.
inline constexpr int kAfterGeneralBlockPauseMs = 1000;

// The byte that addresses station s: s + 122 when that is at most 126, else s + 86.
constexpr unsigned char StationByte(int station) {
    const int byte = station + 122 <= 126 ? station + 122 : station + 86;
    return static_cast<unsigned char>(byte & 0xFF);
}

// How the controller's two-character numbers are read: leading white space skipped, one
// sign, then digits up to the first byte that is not one; no digits read as 0.
int ReadControllerNumber(QByteArrayView bytes);

} // namespace qn520
