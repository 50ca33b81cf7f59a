#pragma once
#include <QString>

// The "distance" value sent for the drop-down entry "Default". The entry's text is
// translated; what a device receives must not depend on the user's language.
inline constexpr char kDefaultDistance[] = "Default";

// The radio settings text devices take in a dev/set request, from the texts of the three
// chosen drop-down entries. An entry that begins with a blank ("don't modify", in any
// language) leaves its member out; power and distance send the number before the blank,
// bandwidth its whole text. Every value is a JSON string.
QString BuildWirelessSettings(const QString& txPower, const QString& bandwidth, const QString& distance);
