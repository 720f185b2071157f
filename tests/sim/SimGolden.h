#pragma once

#include "SimHarness.h"

#include "link/Protocol.h"

// Byte strings the simulator's tests compare with: the built-in sample site as a load sends
// it, and a send of known values with what a load reports after it.
namespace qn520::simtest {

inline const QByteArray kAck(1, ACK);

// One field per string, as the blocks are laid out on the wire.
// clang-format off

// The sample site's general block and zone names, as a load sends them.
inline const QByteArray kSampleGeneral =
    Bytes("0102" "04" "10" "22" "30" "06" "15" "0012345" "7654321"
          "101" "102" "103" "104" "105" "106" "107" "108" "\r");
inline const QByteArray kSampleNames =
    Bytes("East Wing       " "West Wing       " "North Wing      " "Nurse Station   "
          "Lobby           " "Dining Room     " "Therapy         " "Exits           " "\r");

// A few records of the sample site, byte for byte.
inline const QByteArray kSampleSlot1 =
    Bytes("001" "001001001" "001" "076" "101" "001" "1001010"
          "Room 101 Bed A\0\0\0\0\0\0\0\0\0\0\0" "\r");
inline const QByteArray kSampleSlot36 =
    Bytes("036" "002001004" "001" "009" "000" "008" "4521\0\0\0"
          "Staff Lounge\0\0\0\0\0\0\0\0\0\0\0\0\0" "\r");
inline const QByteArray kSampleSlot44 =
    Bytes("044" "003000004" "065" "026" "044" "160" "5000004"
          "Caf\xE9 Entrance\0\0\0\0\0\0\0\0\0\0\0\0" "\r");
inline const QByteArray kSampleSlot300 =
    Bytes("300" "009000001" "001" "041" "000" "255" "6000001"
          "JRX Pendant\0\0\0\0\0\0\0\0\0\0\0\0\0\0" "\r");
inline const QByteArray kEndOfTable =
    Bytes("301" "000000000" "000" "000" "000" "000" "       " "                         " "\r");

// What a send writes: general values, the clock, eight zone IDs, CR, eight names, CR.
inline const QByteArray kSentGeneral =
    Bytes("100" "07" "15" "00" "45" "13" "05" "0000042" "0000000" "140509" "261215"
          "001" "007" "010" "100" "200" "300" "999" "000" "\r"
          "Hall            " "  Ward 2        " "Caf\xE9            " "Stairs B        "
          "Zone Four       " "                " "Kitchen         " "Exit Doors West " "\r");
// The same values as the controller then reports them in a load.
inline const QByteArray kStoredGeneral =
    Bytes("0102" "07" "15" "00" "45" "13" "05" "0000042" "0000000"
          "001" "007" "010" "100" "200" "300" "999" "000" "\r");
inline const QByteArray kStoredNames =
    Bytes("Hall            " "Ward 2          " "Caf\xE9            " "Stairs B        "
          "Zone Four       " "                " "Kitchen         " "Exit Doors West " "\r");
// Three records of a send: slot 0 (padded with spaces), slot 7 with an ID of three octets
// and a short text, and slot 300 with every field at its widest.
inline const QByteArray kSentRecords[] = {
    Bytes("000" "000000001" "001" "002" "000" "000" "       " "Spare                    " "\r"),
    Bytes("007" "018052086" "003" "010" "001" "005" "1234567"
          "Bed 7 Door\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0" "\r"),
    Bytes("300" "255255255" "127" "127" "999" "255" "9999999" "ABCDEFGHIJKLMNOPQRSTUVWXY" "\r"),
};

// clang-format on

} // namespace qn520::simtest
