#include "api/DevInfo.h"

SessionOutcome OutcomeOf(const devInfo& device)
{
    const bool ended = device.state == SessionState::Done && !device.awaitingReply;
    if (!ended)
        return SessionOutcome::Pending;
    if (device.aborted)
        return SessionOutcome::Error;
    if (device.loginDone)
        return device.failed ? SessionOutcome::Deny : SessionOutcome::Finish;
    return device.failed ? SessionOutcome::Error : SessionOutcome::Pending;
}

void Publish(devInfo& device)
{
    DeviceShown& shown = device.shown;
    shown.written = true;
    shown.ipAddress = device.ipAddress;
    shown.netmask = device.netmask;
    // A model without a "/" past its first character leaves the one shown before.
    if (const qsizetype slash = device.model.indexOf(QLatin1Char('/')); slash >= 1)
        shown.model = device.model.left(slash);
    shown.version = device.version;
    // A session that broke off on a reply is an error whatever its login did.
    shown.status = device.push == PushOutcome::Unanswered ? ListedStatus::NoReply
                   : device.aborted                       ? ListedStatus::Error
                   : device.loginDone                     ? (device.failed ? ListedStatus::Deny : ListedStatus::Finish)
                                      : (device.failed ? ListedStatus::Error : ListedStatus::Running);
    // Only what a complete session read is shown as its result.
    if (!device.loginDone || device.failed || device.aborted)
        return;
    shown.hasResult = true;
    shown.addressMode = device.addressMode;
    shown.stationCount = device.stationCount;
    shown.users = device.users;
    shown.power = device.power;
    shown.channel = device.channel;
    shown.frequency = device.frequency;
    shown.width = device.width;
    shown.signal = device.signal;
    shown.ssid = device.ssid;
    shown.bssid = device.bssid;
}
