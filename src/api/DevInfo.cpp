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

namespace {

ListedStatus ListedStatusOf(const devInfo& device)
{
    switch (device.push) {
    case PushOutcome::Applied:
        return ListedStatus::Applied;
    case PushOutcome::NotApplied:
        return ListedStatus::NotApplied;
    case PushOutcome::Unconfirmed:
        return ListedStatus::Unconfirmed;
    case PushOutcome::Unanswered:
    case PushOutcome::Gone:
        return ListedStatus::NoReply;
    case PushOutcome::None:
    case PushOutcome::Answered:
        break;
    }
    // A push under way shows nothing of the sessions that make and prove it until it is
    // decided: an identity accepted or a logout answered is not its outcome. Only a session
    // that ended refused before any dev/set went shows as such.
    const PushProof& proof = device.proof;
    const bool refusedBeforePush = device.state == SessionState::Done && !device.awaitingReply && proof.attempts == 0;
    if (proof.active && !refusedBeforePush)
        return proof.missing ? ListedStatus::NoReply : ListedStatus::Running;
    // A session that broke off on a reply is an error whatever its login did.
    if (device.aborted)
        return ListedStatus::Error;
    if (device.loginDone)
        return device.failed ? ListedStatus::Deny : ListedStatus::Finish;
    return device.failed ? ListedStatus::Error : ListedStatus::Running;
}

} // namespace

const char* FieldName(ProvenField field)
{
    switch (field) {
    case ProvenField::Ip:
        break;
    case ProvenField::Netmask:
        return "netmask";
    case ProvenField::TxPower:
        return "txpower";
    case ProvenField::Bandwidth:
        return "bandwidth";
    }
    return "ip";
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
    shown.status = ListedStatusOf(device);
    shown.mismatch = device.push == PushOutcome::NotApplied ? device.proof.mismatch : std::nullopt;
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
