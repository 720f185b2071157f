#pragma once

#include "IniFile.h"
#include "TimeNotation.h"

#include <QString>

#include <vector>

namespace qn520 {

// A value of a configuration file that the load does not take as the file reads it (by the
// profile rules, which take off the blanks around a value and one pair of quotation marks), or
// a part of the file that the load passes over: what a person must be told about before the
// configuration is trusted.
struct ReadIssue {
    int line = 0;    // the file's line, from 1
    QString section; // the section's name as the file spells it
    QString key;     // empty when the whole section is meant
    QString written; // the value as the file reads it
    QString problem; // what is wrong with it
    QString taken;   // what the tool made of it

    // "line 14, [Device 5] Device ID "1e3": it is not a plain decimal number; taken as 0, so
    // the slot stays free: nothing of this section is shown or sent"
    QString Text() const;
    bool operator==(const ReadIssue&) const = default;
};

// Checks the file against what ReadConfiguration makes of it, in file order:
// - numbers: each must be plain decimal digits (a minus sign before them where the value is
//   negative) that the tool holds as written: not empty, no plus sign, hexadecimal or
//   exponent, nothing the field cannot hold; "Station", "Fault" and "Momentary" within the
//   ranges of the General page;
// - texts: the device's "Text" and "Capcode", "Level 1" and "Level 2" and the zone lamp names
//   within their lengths (25, 7, 7, 7) and the controller's code page;
// - times: a time of day the notation reads, without seconds (the page has none);
// - zone lamps: an ID of digits (or none, for a lamp without a name), and no two of a name
//   the file cannot tell apart;
// - sections: a device section (one with any of the device keys, or named "Device ...")
//   needs an "Index" of 0 to 300 and a "Device ID"; a slot that a later section gives again,
//   a second section of one name and a key that stands twice in one section are not read.
std::vector<ReadIssue> ConfigReadIssues(const IniFile& file, const TimeNotation& notation);

// The issues one a line; past `limit` lines (all when negative) a last line says how many
// more there are.
QString ReadIssuesText(const std::vector<ReadIssue>& issues, int limit = -1);

} // namespace qn520
