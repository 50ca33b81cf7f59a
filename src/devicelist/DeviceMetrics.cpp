#include "devicelist/DeviceMetrics.h"

#include "devicelist/DeviceExport.h"
#include "platform/DeviceText.h"

#include <QLocale>

#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace {

// A label value as the text format quotes it: the format knows three escapes, and a device's
// text could otherwise end the value, the line or a reader's view of it.
QByteArray LabelValue(const Json::Value& value)
{
    const QString text = value.isString() ? QString::fromStdString(value.asString()) : QString();
    QByteArray escaped;
    for (const char c : EscapeForTerminal(text).toUtf8()) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return '"' + escaped + '"';
}

QByteArray Number(double value)
{
    // Whole numbers as such: a frequency in hertz reads 5745000000, not 5.745e+09.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QByteArray::number(qint64(value));
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// The family's HELP and TYPE lines; every family here is a gauge.
QByteArray Family(const char* name, const char* help)
{
    return QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + " gauge\n";
}

struct Reading {
    const char* name;
    const char* help;
    const char* key; // the export's key
    double scale;
};

// Devices send their frequency in MHz.
const Reading kReadings[] = {
    {"halvane_station_signal_dbm", "Signal of a station's link, in dBm.", "signal", 1},
    {"halvane_master_stations", "Stations linked to a master.", "stations", 1},
    {"halvane_radio_channel", "Channel of the device's radio.", "channel", 1},
    {"halvane_radio_frequency_hertz", "Frequency of the device's radio.", "frequency", 1e6},
    {"halvane_radio_tx_power_dbm", "Transmit power of the device's radio, in dBm.", "txPower", 1},
};

} // namespace

QByteArray MetricsText(const std::vector<const devInfo*>& devices, double scanSeconds)
{
    std::vector<Json::Value> finished;
    std::vector<Json::Value> readings; // one record per MAC
    std::set<MacAddress> read;
    std::map<SessionOutcome, int> counts;
    for (const devInfo* device : devices) {
        const SessionOutcome outcome = OutcomeOf(*device);
        ++counts[outcome];
        if (outcome != SessionOutcome::Finish)
            continue;
        Json::Value record = ExportRecord(*device);
        if (read.insert(device->mac).second)
            readings.push_back(record);
        finished.push_back(std::move(record));
    }

    QByteArray text = Family("halvane_device_info", "A device whose session finished, with what it reported.");
    for (const Json::Value& record : finished) {
        text += "halvane_device_info{";
        const char* separator = "";
        for (const char* key : {"mac", "model", "firmware", "ssid", "role", "adapter"}) {
            text += separator;
            text += key;
            text += '=' + LabelValue(record[key]);
            separator = ",";
        }
        text += "} 1\n";
    }
    for (const Reading& reading : kReadings) {
        text += Family(reading.name, reading.help);
        for (const Json::Value& record : readings) {
            // A value the device did not send as a number has no sample.
            const Json::Value& value = record[reading.key];
            if (value.isNumeric())
                text += QByteArray(reading.name) + "{mac=" + LabelValue(record["mac"]) + "} "
                        + Number(value.asDouble() * reading.scale) + '\n';
        }
    }
    text += Family("halvane_scan_duration_seconds", "How long the scan ran.");
    text += "halvane_scan_duration_seconds " + Number(scanSeconds) + '\n';
    text += Family("halvane_scan_devices", "Devices the scan listed, by how their session ended.");
    for (const SessionOutcome outcome :
         {SessionOutcome::Finish, SessionOutcome::Error, SessionOutcome::Deny, SessionOutcome::Pending})
        text += QByteArray("halvane_scan_devices{status=\"") + StatusName(outcome) + "\"} "
                + QByteArray::number(counts[outcome]) + '\n';
    return text;
}
