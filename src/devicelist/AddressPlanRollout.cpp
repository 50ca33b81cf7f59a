#include "devicelist/AddressPlanRollout.h"

namespace {

// The first of the addresses a device shows (a list of them, each followed by a blank).
QString First(const QString& list)
{
    return list.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

} // namespace

std::vector<PlanLine> PreviewPlan(const std::vector<PlannedDevice>& plan, const DeviceSessions& sessions)
{
    std::vector<PlanLine> lines;
    lines.reserve(plan.size());
    for (const PlannedDevice& planned : plan) {
        PlanLine line;
        line.planned = planned;
        if (const devInfo* device = sessions.Find(planned.mac)) {
            line.found = true;
            line.ip = First(device->ipAddress);
            line.netmask = First(device->netmask);
            // The plan's reader writes addresses back plainly, as devices report them.
            const NetworkSettings& settings = planned.settings;
            line.unchanged = line.ip == settings.ip && line.netmask == settings.netmask
                             && settings.gateway == kBlankAddress && settings.dns == kBlankAddress
                             && !settings.setManagement;
        }
        lines.push_back(line);
    }
    return lines;
}

std::map<MacAddress, QString> RolloutTexts(const std::vector<PlanLine>& lines)
{
    std::map<MacAddress, QString> texts;
    for (const PlanLine& line : lines) {
        if (!line.unchanged)
            texts.emplace(line.planned.mac, BuildNetworkSettings(line.planned.settings));
    }
    return texts;
}

QByteArray AddressPlanCsv(const std::vector<const devInfo*>& devices, int* leftOut)
{
    QByteArray csv = "mac,ip,netmask\r\n";
    *leftOut = 0;
    for (const devInfo* device : devices) {
        const QString ip = First(device->ipAddress);
        const QString netmask = First(device->netmask);
        // Only a dotted address goes in: whatever else a device sent would refuse the plan
        // on a line that no edit of the user's made wrong.
        if (!DottedAddress(ip) || !DottedAddress(netmask)) {
            ++*leftOut;
            continue;
        }
        csv += (device->mac.Text() + QLatin1Char(',') + *DottedAddress(ip) + QLatin1Char(',') + *DottedAddress(netmask))
                   .toLatin1()
               + "\r\n";
    }
    return csv;
}
