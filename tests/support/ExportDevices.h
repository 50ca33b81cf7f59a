#pragma once
// The devices of the export tests, as a scan of eight devices could leave them: a master and
// two stations that finished (values that are numbers and texts, several addresses, an SSID
// that CSV must quote, an empty signal, a Chinese SSID), and one device of each other
// outcome. Top row of the list first.
#include "api/DeviceSessions.h"

#include <vector>

// How the device's row was last written: not yet (only the MAC shows), when its info reply
// was accepted (it reads "Running"), or when its session ended.
enum class RowWritten { Never, AfterInfo, AtEnd };

struct ExportDevice {
    devInfo record;
    RowWritten row = RowWritten::AtEnd;
};

inline std::vector<ExportDevice> ExportDevices()
{
    const auto device = [](const char* mac, const char* ip, const char* netmask) {
        devInfo d;
        d.mac = *MacAddress::Parse(QString::fromLatin1(mac));
        d.ipAddress = QString::fromLatin1(ip);
        d.netmask = QString::fromLatin1(netmask);
        d.adapter = QStringLiteral("eth0");
        d.state = SessionState::Done;
        return d;
    };
    const auto finished = [](devInfo d) {
        d.loginDone = true;
        d.version = QStringLiteral("2.4.1");
        return d;
    };
    std::vector<ExportDevice> devices;

    devInfo master = finished(device("02:11:22:00:10:01", "192.168.1.20 ", "255.255.255.0 "));
    master.model = QStringLiteral("HX-5AC/rev2");
    master.addressMode = AddressMode::DhcpStatic;
    master.users = 2;
    master.power = QStringLiteral("27");
    master.channel = QStringLiteral("149");
    master.frequency = QStringLiteral("5745");
    master.width = QStringLiteral("40");
    master.ssid = QStringLiteral("halvane-link");
    master.bssid = QStringLiteral("02:11:22:00:10:01");
    master.push = PushOutcome::Answered;
    devices.push_back({master});

    devInfo station = finished(device("02:11:22:00:10:02", "192.168.1.21 10.10.0.21 ", "255.255.255.0 255.255.0.0 "));
    station.model = QStringLiteral("HX-5AC/rev3");
    station.addressMode = AddressMode::Static;
    station.stationCount = 1;
    station.signal = QStringLiteral("-61");
    station.power = QStringLiteral("17.5");
    station.channel = QStringLiteral("6");
    station.frequency = QStringLiteral("2437");
    station.width = QStringLiteral("20/40");
    station.ssid = QStringLiteral("yard \"north\", gate 2");
    station.bssid = QStringLiteral("02:11:22:00:10:01");
    devices.push_back({station});

    // No "/" in the model, no "dhcpc", a first radio without a channel, no link.
    devInfo unlinked = finished(device("02:11:22:00:10:03", "192.168.1.22 ", "255.255.255.0 "));
    unlinked.model = QStringLiteral("HX-2N");
    unlinked.stationCount = 1;
    unlinked.power = QStringLiteral("20");
    unlinked.ssid = QStringLiteral("仓库");
    // Its read-back found the address pushed not taken.
    unlinked.push = PushOutcome::NotApplied;
    unlinked.proof.mismatch = PushMismatch{ProvenField::Ip, QStringLiteral("10.9.0.22"), QStringLiteral("192.168.1.22")};
    devices.push_back({unlinked});

    // Refused at login; the SSID is a previous session's.
    devInfo denied = finished(device("02:11:22:00:10:04", "192.168.1.30", "255.255.255.0"));
    denied.failed = true;
    denied.ssid = QStringLiteral("old-link");
    devices.push_back({denied});

    devInfo foreign = device("02:11:22:00:10:05", "192.168.1.40", "255.255.255.0");
    foreign.version = QStringLiteral("1.0.3");
    foreign.failed = true;
    devices.push_back({foreign});

    // Its system status could not be read: the session ended in error.
    devInfo unreadable = finished(device("02:11:22:00:10:06", "192.168.1.50", "255.255.255.0"));
    unreadable.aborted = true;
    devices.push_back({unreadable});

    // Waiting for its wireless status: the values read so far are not yet a result.
    devInfo reading = finished(device("02:11:22:00:10:07", "192.168.1.60 ", "255.255.255.0 "));
    reading.model = QStringLiteral("HX-5AC/rev2");
    reading.addressMode = AddressMode::DhcpStatic;
    reading.ssid = QStringLiteral("halvane-link");
    reading.state = SessionState::WirelessStatus;
    reading.awaitingReply = true;
    devices.push_back({reading, RowWritten::AfterInfo});

    devInfo silent = device("02:11:22:00:10:08", "10.0.0.9", "255.0.0.0");
    silent.state = SessionState::Info;
    silent.awaitingReply = true;
    devices.push_back({silent, RowWritten::Never});
    return devices;
}

// Puts the devices into the scan's records, the first on top of the list, each showing what
// its session last published.
inline void ListDevices(DeviceSessions& sessions, const std::vector<ExportDevice>& devices)
{
    for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
        devInfo record = it->record;
        if (it->row == RowWritten::AfterInfo) {
            devInfo afterInfo = record;
            afterInfo.loginDone = false;
            afterInfo.failed = false;
            Publish(afterInfo);
            record.shown = afterInfo.shown;
        } else if (it->row == RowWritten::AtEnd) {
            Publish(record);
        }
        sessions.Restore(record);
    }
}
