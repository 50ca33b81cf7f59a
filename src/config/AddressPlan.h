#pragma once
#include "config/NetworkSettings.h"
#include "platform/MacAddress.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// One device of an address plan and the Config Network dialog's fields for it.
struct PlannedDevice {
    MacAddress mac;
    NetworkSettings settings;
};

// Why a plan was refused; front ends word it.
// The most an address plan may hold, in bytes. A line of every column, zero-padded and
// quoted, takes about 120 bytes: 30,000 devices, the most a scan lists, take about 3.6 MB.
inline constexpr qsizetype kMaxPlanBytes = 4 * 1024 * 1024;

enum class PlanFault {
    None,
    TooLarge, // above kMaxPlanBytes; `line` 0
    NotUtf8,
    BadQuoting,          // a quote inside an unquoted field, text after a closing quote, or no closing quote
    UnknownColumn,       // `value`: the header's name
    RepeatedColumn,      // `value`
    MissingColumn,       // `value`: mac, ip or netmask
    FieldCount,          // `count` fields where the header has `expected`
    MissingField,        // `value`: the column left empty
    BadMac,              // `value`
    BadAddress,          // `value`
    BadNetmask,          // `value`: an address, but its ones not all ahead of its zeros
    BadRemote,           // `value`
    BadServer,           // `value`: neither a dotted address nor a host name
    ServerWithoutRemote, // a server on a line whose remote is not "enable"
    RepeatedMac,         // `value`, first named on `firstLine`
    RepeatedAddress,     // `value`: an IP address given on `firstLine` too
    NoDevices,
};

// An address plan as read: its devices in the file's order, or why the whole plan is refused,
// on which line of the file (counted from 1, the header's; a field with line breaks in
// quotes counts them too), with no device.
struct AddressPlan {
    std::vector<PlannedDevice> devices;
    PlanFault fault = PlanFault::None;
    int line = 0;
    QString value;
    int firstLine = 0;
    int count = 0;
    int expected = 0;
};

// CSV (RFC 4180, UTF-8, a byte order mark allowed): a header naming the columns mac, ip,
// netmask, gateway, dns, remote and server, in any order (mac, ip and netmask required), then
// one device a line; blank lines are skipped and blanks around a field ignored. mac, ip and
// netmask must be filled in; gateway and dns may be empty, which leaves them out of the text
// as the dialog leaves out an empty optional field; remote is enable, disable or empty (the
// dialog's default: no management member); server a dotted address or a host name, with
// remote enable only. A MAC named twice, or one IP address on two devices, refuses the plan.
AddressPlan ReadAddressPlan(const QByteArray& csv);

// An IPv4 address as people type it and spreadsheets save it: four decimal numbers from 0 to
// 255, dotted, leading zeros allowed and meaning nothing (192.168.001.010 is 192.168.1.10),
// written back plainly; none for any other text (hex, fewer or more numbers, blanks, signs).
// Kept apart from the settings builder, which the scan links, so that only what reads
// addresses from people loads the network library.
std::optional<QString> DottedAddress(QStringView text);
