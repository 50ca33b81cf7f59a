#pragma once
#include "api/DeviceSessions.h"
#include "config/AddressPlan.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

// One line of an address plan against the devices listed now, as the preview before a
// rollout shows it.
struct PlanLine {
    PlannedDevice planned;
    // The device is in the list, with the address and netmask it shows first.
    bool found = false;
    QString ip;
    QString netmask;
    // Found, its address and netmask already the planned ones and nothing else planned:
    // pushing would change nothing, so it is not pushed.
    bool unchanged = false;
};

// The plan's lines in its order, each against the device of its MAC in `sessions`.
std::vector<PlanLine> PreviewPlan(const std::vector<PlannedDevice>& plan, const DeviceSessions& sessions);

// Each line to push and its settings text, the text the Config Network dialog and the command
// line build for its fields; unchanged lines are left out. A device not found yet is in it, to
// be pushed once it is.
std::map<MacAddress, QString> RolloutTexts(const std::vector<PlanLine>& lines);

// The devices as an address plan (CSV, the columns mac, ip and netmask, CRLF line ends), each
// with the first address and netmask it shows; a device that shows none is left out and
// counted in `leftOut`. Devices that share an address are written as they are: the plan's
// reader then names the lines to edit.
QByteArray AddressPlanCsv(const std::vector<const devInfo*>& devices, int* leftOut);
