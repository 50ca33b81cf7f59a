#pragma once
#include <QString>
#include <QStringList>

// The "distance" value sent for the drop-down entry "Default". The entry's text is
// translated; what a device receives must not depend on the user's language.
inline constexpr char kDefaultDistance[] = "Default";

// The radio settings text devices take in a dev/set request, from the texts of the three
// chosen drop-down entries. An entry that begins with a blank ("don't modify", in any
// language) leaves its member out; power and distance send the number before the blank,
// bandwidth its whole text. Every value is a JSON string.
QString BuildWirelessSettings(const QString& txPower, const QString& bandwidth, const QString& distance);

// The entries that choose a value, after "don't modify" (and, for the distance, "Default"),
// in the order the Config Wireless dialog lists them; the same in every language. The
// command line takes the same choices.
QStringList TxPowerEntries();   // "1 dBm" to "27 dBm"
QStringList BandwidthEntries(); // "20", "20/40", "40"
QStringList DistanceEntries();  // "3000 m", "5000 m", "10000 m"
