#include "api/DeviceSessions.h"

#include "BuildConfig.h"
#include "api/ApiFraming.h"
#include "api/LoginDigest.h"

#include <QStringBuilder>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The member `name` of an object; null when it has none. Looked up once: asking whether it is
// there and then reading it would search the object twice. Like jsoncpp's own lookups it
// throws on a value that is neither an object nor null.
const Json::Value* Member(const Json::Value& object, const char* name)
{
    return object.find(name, name + std::strlen(name));
}

// jsoncpp reads a missing member or a number as text without complaint; members the session
// needs as text must be JSON strings, else the reply is abandoned like any other jsoncpp error.
QByteArrayView RequiredBytes(const Json::Value* member, const char* name)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!member || !member->isString() || !member->getString(&begin, &end))
        throw std::runtime_error(std::string("member \"") + name + "\" is not a string");
    return QByteArrayView(begin, end - begin);
}

// At most kMaxShownText characters of `text`, never half of a surrogate pair.
QString Cut(QString text)
{
    if (text.size() > kMaxShownText)
        text.truncate(text.at(kMaxShownText - 1).isHighSurrogate() ? kMaxShownText - 1 : kMaxShownText);
    return text;
}

// A text the device sends for showing, cut to its bound. Only the bytes that can make the
// characters kept are converted: a UTF-8 character takes at most four, and a character cut
// short at that border lies past the bound.
QString ShownText(const Json::Value* member, const char* name)
{
    const QByteArrayView bytes = RequiredBytes(member, name);
    return Cut(QString::fromUtf8(bytes.first(std::min(bytes.size(), 4 * kMaxShownText))));
}

QString ShownText(const Json::Value& object, const char* name)
{
    return ShownText(Member(object, name), name);
}

bool IsStation(const Json::Value& element)
{
    const Json::Value* mode = Member(element, "mode");
    return mode && RequiredBytes(mode, "mode") == QByteArrayView("station");
}

// What a reply's "result" must be for the step that waits for it, and where the session goes
// when it is something else.
struct ReplyShape {
    SessionState state;
    Json::ValueType type;
    SessionState failTo;
    bool failed;
    // Without it the session cannot go on: it ends as one whose reply could not be read.
    bool aborted;
};

constexpr ReplyShape kReplyShapes[] = {
    {SessionState::Info, Json::objectValue, SessionState::Done, true, false},
    {SessionState::Challenge, Json::objectValue, SessionState::Done, true, true},
    {SessionState::Login, Json::objectValue, SessionState::Done, true, false},
    {SessionState::SystemStatus, Json::objectValue, SessionState::Logout, false, false},
    {SessionState::BridgeConfig, Json::objectValue, SessionState::Logout, false, false},
    {SessionState::WirelessConfig, Json::arrayValue, SessionState::Logout, false, false},
    {SessionState::BridgeStatus, Json::objectValue, SessionState::Logout, true, false},
    {SessionState::WirelessStatus, Json::objectValue, SessionState::Logout, true, false},
};

const ReplyShape* ShapeOf(SessionState state)
{
    for (const ReplyShape& shape : kReplyShapes) {
        if (shape.state == state)
            return &shape;
    }
    return nullptr;
}

// The member at `path` of nested objects; null where one is missing or not an object.
const Json::Value* At(const Json::Value& value, std::initializer_list<const char*> path)
{
    const Json::Value* at = &value;
    for (const char* name : path) {
        if (!at->isObject() || !(at = Member(*at, name)))
            return nullptr;
    }
    return at;
}

// The fields of a settings text that the status reads show, with the values pushed: the
// bridge's address and netmask, the first radio's power, and its bandwidth when it is one
// width (20 or 40; a 20/40 shows as neither).
std::vector<PushedField> ProvableFields(const QString& settings)
{
    std::vector<PushedField> fields;
    Json::Value root;
    if (!Json::Reader().parse(settings.toStdString(), root, false))
        return fields;
    const auto add = [&fields](ProvenField field, const Json::Value* value) {
        if (value && value->isString())
            fields.push_back({field, QString::fromStdString(value->asString()), {}});
    };
    if (const Json::Value* bridge = At(root, {"net", "bridge"}); bridge && bridge->isObject()) {
        add(ProvenField::Ip, Member(*bridge, "ip"));
        add(ProvenField::Netmask, Member(*bridge, "netmask"));
    }
    const Json::Value* radios = At(root, {"wlan", "radio"});
    if (radios && radios->isArray() && !radios->empty() && (*radios)[0].isObject()) {
        const Json::Value& radio = (*radios)[0];
        add(ProvenField::TxPower, Member(radio, "txpower"));
        const Json::Value* bandwidth = Member(radio, "bandwidth");
        if (bandwidth && bandwidth->isString()) {
            bool number = false;
            const double width = QString::fromStdString(bandwidth->asString()).toDouble(&number);
            if (number && (width == 20 || width == 40))
                add(ProvenField::Bandwidth, bandwidth);
        }
    }
    return fields;
}

// What the device's last reads show of a field.
const QString& ReadValue(const devInfo& device, ProvenField field)
{
    switch (field) {
    case ProvenField::Ip:
        break;
    case ProvenField::Netmask:
        return device.configNetmask;
    case ProvenField::TxPower:
        return device.power;
    case ProvenField::Bandwidth:
        return device.width;
    }
    return device.configIp;
}

// A dotted IPv4 address as a number; none for any other text. Leading zeros mean nothing, as
// a firmware may pad what it stores.
std::optional<quint32> Ipv4(QStringView text)
{
    quint32 address = 0;
    int parts = 0;
    for (const QStringView part : text.split(u'.')) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 10);
        if (!ok || value > 255 || ++parts > 4)
            return std::nullopt;
        address = address << 8 | value;
    }
    return parts == 4 ? std::optional(address) : std::nullopt;
}

// Whether a read shows the value pushed: addresses as addresses, power and width as numbers,
// anything else only as the same text.
bool SameValue(ProvenField field, const QString& pushed, const QString& read)
{
    if (field == ProvenField::Ip || field == ProvenField::Netmask) {
        const std::optional<quint32> a = Ipv4(pushed);
        const std::optional<quint32> b = Ipv4(read);
        if (a && b)
            return *a == *b;
    } else {
        bool pushedNumber = false;
        bool readNumber = false;
        const double a = pushed.toDouble(&pushedNumber);
        const double b = read.toDouble(&readNumber);
        if (pushedNumber && readNumber)
            return a == b;
    }
    return pushed == read;
}

} // namespace

DeviceSessions::DeviceSessions(Diagnostics& diagnostics)
    : diagnostics(diagnostics)
{
}

void DeviceSessions::SetLogin(const QString& userName, const QString& password)
{
    this->userName = userName;
    const QByteArray user = WideToAnsi(userName);
    // What the digest needs of the user name and password, once, not at every device's login.
    loginSecret = LoginSecret(user, WideToAnsi(password));
    // The second login's body as jsoncpp's styled writer puts it, written once: a digest is
    // 32 hex characters, which no writer escapes, so each login only puts its own in place.
    // Members go in key order, so the digest's stands before the user name.
    Json::Value body(Json::objectValue);
    body["username"] = user.toStdString();
    body["digest"] = std::string(kDigestLength, '0');
    loginBody = QString::fromStdString(Json::StyledWriter().write(body));
    loginDigestAt = loginBody.indexOf(QString(kDigestLength, QLatin1Char('0')));
}

const devInfo* DeviceSessions::Find(const MacAddress& mac) const
{
    const auto found = devMap.find(mac);
    return found == devMap.end() ? nullptr : &found->second;
}

devInfo& DeviceSessions::Restore(const devInfo& record)
{
    devInfo& device = devMap.insert_or_assign(record.mac, record).first->second;
    device.serial = nextSerial++;
    madeOrder.emplace_back(device.serial, device.mac);
    emit DeviceAdded(device.mac);
    return device;
}

void DeviceSessions::Changed(devInfo& device)
{
    Publish(device);
    emit DeviceChanged(device.mac);
}

bool SessionLost(const devInfo& device, const AwaitedReply& awaited, std::chrono::steady_clock::time_point now)
{
    if (!device.awaitingReply || !device.requestKept)
        return false;
    // A session has one request out at a time, and those of a session before were forgotten.
    return awaited.since ? now - *awaited.since > kReplyTimeout : !awaited.kept;
}

bool DeviceSessions::Lost(const devInfo& device) const
{
    return sink && SessionLost(device, sink->Awaited(device.mac), clock());
}

void DeviceSessions::Clear()
{
    devMap.clear();
    madeOrder.clear();
    pushesLeaving.clear();
    emit Cleared();
}

void DeviceSessions::Send(devInfo& device, SessionState state, const QString& body)
{
    // The paths as texts once, not at every request, and whether the token follows them.
    struct Path {
        QString text;
        bool token;
    };
    static const auto paths = [] {
        std::array<Path, std::size(kSessionChain)> texts;
        for (size_t i = 0; i < texts.size(); ++i) {
            texts[i].text = QString::fromLatin1(kSessionChain[i].path);
            texts[i].token = texts[i].text.endsWith(QLatin1String("token="));
        }
        return texts;
    }();
    const SessionStep* step = StepOf(state);
    const Path& path = paths[size_t(step - std::begin(kSessionChain))];
    device.awaitingReply = true;
    device.requestKept = false;
    // Before the request goes: the socket may report it sent at once.
    device.state = state;
    if (state == SessionState::Settings)
        pushesLeaving.insert(device.mac);
    if (sink) {
        const QStringView token = path.token ? QStringView(device.token) : QStringView();
        device.requestKept =
            sink->SendRequest(step->post ? ApiPost(path.text, token, body) : ApiGet(path.text, token), &device.mac)
            == 0;
    }
}

void DeviceSessions::OnRequestSent(const MacAddress& mac)
{
    if (pushesLeaving.erase(mac) == 0)
        return;
    const auto found = devMap.find(mac);
    if (found == devMap.end())
        return;
    devInfo& device = found->second;
    // A session has one request out at a time, and requests of a session that started again
    // were forgotten before they could leave; so this one is the dev/set.
    if (device.state != SessionState::Settings || device.settingsPushed)
        return;
    device.settingsPushed = true;
    device.pushSentAt = clock();
    PushProof& proof = device.proof;
    if (!proof.active)
        return;
    ++proof.attempts;
    proof.answered = false;
    proof.heard = false;
    proof.missing = false;
    proof.readFrom = *device.pushSentAt + kPushSettle;
}

LateReply DeviceSessions::OnReplyLate(const MacAddress& mac)
{
    const auto found = devMap.find(mac);
    if (found == devMap.end())
        return LateReply::Leave;
    devInfo& device = found->second;
    if (device.state == SessionState::Settings)
        return LateReply::Leave;
    if (device.state != SessionState::Challenge && device.state != SessionState::Login)
        return LateReply::SendAgain;
    if (device.loginRestarts >= kMaxLoginRestarts || !sink)
        return LateReply::Leave;
    ++device.loginRestarts;
    ++loginRestartCount;
    // Whatever still comes for the login given up must answer nothing.
    sink->ForgetRequests(mac);
    Send(device, SessionState::Challenge, QStringLiteral("{}"));
    return LateReply::Leave;
}

void DeviceSessions::ExpirePushes()
{
    const auto now = clock();
    for (auto& [mac, device] : devMap) {
        if (!device.pushSentAt)
            continue;
        PushProof& proof = device.proof;
        if (!proof.active) {
            if (now - *device.pushSentAt > kReplyTimeout)
                DecidePush(device, PushOutcome::Unanswered);
        } else if (!proof.heard && !proof.missing && !proof.reading && now >= *proof.readFrom) {
            proof.missing = true;
            Changed(device);
        }
    }
}

void DeviceSessions::GiveUpPushes()
{
    for (auto& [mac, device] : devMap) {
        const PushProof& proof = device.proof;
        if (!proof.active) {
            if (device.pushSentAt)
                DecidePush(device, PushOutcome::Unanswered);
        } else if (device.pushSentAt) {
            DecidePush(device, proof.heard || proof.reading ? PushOutcome::Unconfirmed : PushOutcome::Gone);
        } else if (proof.mismatch) {
            // Between attempts: the last read-back found the push not taken.
            DecidePush(device, PushOutcome::NotApplied);
        }
    }
}

void DeviceSessions::DecidePush(devInfo& device, PushOutcome outcome)
{
    device.pushSentAt.reset();
    device.push = outcome;
    PushProof& proof = device.proof;
    proof.active = false;
    proof.readFrom.reset();
    proof.missing = false;
    proof.reading = false;
    proof.again = false;
    Changed(device);
}

void DeviceSessions::OnDiscoveryReply(const quint8* data, int length)
{
    const MacAddress mac = MacAddress::FromBytes(data);
    const auto found = devMap.find(mac);
    if (found == devMap.end()) {
        if (devMap.size() >= maxDevices && !MakeRoom())
            return;
        devInfo& record = devMap.try_emplace(mac).first->second;
        record.mac = mac;
        record.adapter = adapter;
        if (length >= 14) {
            record.ipAddress = IpToText(data + 6);
            record.netmask = IpToText(data + 10);
        }
        record.serial = nextSerial++;
        madeOrder.emplace_back(record.serial, mac);
        StartSession(record);
        emit DeviceAdded(mac);
        return;
    }
    devInfo& device = found->second;
    const PushProof& proof = device.proof;
    if (proof.active && device.pushSentAt && !proof.reading) {
        // Heard again after an attempt: read back once it has settled; until then its
        // session is left alone, whatever it waits for.
        device.proof.heard = true;
        if (clock() >= *proof.readFrom)
            StartReadBack(device);
    } else if (Lost(device)) {
        // A reply still on its way to the lost session must not drive the new one.
        if (sink)
            sink->ForgetRequests(mac);
        StartSession(device);
    }
}

bool DeviceSessions::MakeRoom()
{
    // Every entry is passed over at most once, so making room costs a few steps on average.
    while (!madeOrder.empty()) {
        const auto [serial, mac] = madeOrder.front();
        madeOrder.pop_front();
        const auto found = devMap.find(mac);
        if (found == devMap.end() || found->second.serial != serial || found->second.replied)
            continue;
        // Whatever the device still answers must not meet a request of the record that goes.
        if (sink)
            sink->ForgetRequests(mac);
        devMap.erase(found);
        emit DeviceRemoved(mac);
        return true;
    }
    return false;
}

void DeviceSessions::StartSession(devInfo& device)
{
    // The requests of the session before are forgotten, so a push still waiting gets no reply;
    // a proven one is read back instead.
    if (device.pushSentAt && !device.proof.active)
        DecidePush(device, PushOutcome::Unanswered);
    device.proof.again = false;
    device.proof.read.clear();
    Send(device, SessionState::Info);
    device.aborted = false;
    device.loginRestarts = 0;
}

void DeviceSessions::StartReadBack(devInfo& device)
{
    PushProof& proof = device.proof;
    proof.reading = true;
    // Whatever the attempt's session still waits for (the dev/set's reply, its logout's)
    // answers nothing any more.
    if (sink)
        sink->ForgetRequests(device.mac);
    StartSession(device);
    if (std::exchange(proof.missing, false))
        Changed(device);
}

void DeviceSessions::EndReadBack(devInfo& device, bool brokeOff)
{
    PushProof& proof = device.proof;
    proof.reading = false;
    bool compared = false;
    bool took = false;
    std::optional<PushMismatch> mismatch;
    for (const PushedField& pushed : proof.fields) {
        if (std::find(proof.read.begin(), proof.read.end(), pushed.field) == proof.read.end())
            continue;
        compared = true;
        const QString& read = ReadValue(device, pushed.field);
        if (!SameValue(pushed.field, pushed.value, read)) {
            if (!mismatch)
                mismatch = PushMismatch{pushed.field, pushed.value, read};
        } else if (!SameValue(pushed.field, pushed.value, pushed.before)) {
            took = true;
        }
    }
    if (!compared) {
        // Refused or broken off before a read: the push ends as its session did.
        if (brokeOff) {
            proof.active = false;
            device.pushSentAt.reset();
            proof.readFrom.reset();
            return;
        }
        DecidePush(device, PushOutcome::Unconfirmed);
        return;
    }
    if (!mismatch) {
        DecidePush(device, PushOutcome::Applied);
        return;
    }
    proof.mismatch = mismatch;
    // Only a dev/set that had no reply and left no trace may have been lost on its way: a
    // device that answered it, or took part of it, heard it, and would apply a second one
    // again.
    if (proof.answered || took || proof.attempts >= kMaxPushAttempts) {
        DecidePush(device, PushOutcome::NotApplied);
        return;
    }
    proof.again = true;
    device.settingsPushed = false;
    device.pushSentAt.reset();
    proof.readFrom.reset();
}

bool DeviceSessions::ApplySettings(const MacAddress& mac, const QString& settingsText)
{
    const auto found = devMap.find(mac);
    if (found == devMap.end())
        return false;
    // A reply still on its way to the session being replaced must not drive the new one.
    if (sink)
        sink->ForgetRequests(mac);
    devInfo& device = found->second;
    device.settings = settingsText;
    device.settingsPushed = false;
    if (provePushes) {
        // A new push: whatever the one before had reached is left behind.
        device.pushSentAt.reset();
        device.push = PushOutcome::None;
        device.proof = PushProof{};
        device.proof.active = true;
        device.proof.fields = ProvableFields(settingsText);
        for (PushedField& field : device.proof.fields)
            field.before = ReadValue(device, field.field);
    }
    StartSession(device);
    return true;
}

void DeviceSessions::OnApiReply(const MacAddress& mac, QByteArrayView reply)
{
    const auto found = devMap.find(mac);
    if (found == devMap.end())
        return;
    devInfo& device = found->second;
    // This reply ends the wait; a handler that asks the next question starts another.
    device.awaitingReply = false;
    // A reply that fails the header checks leaves the value null; one whose body does not
    // parse leaves what the reader built. Either way the handler decides on what is there.
    // A step that reads nothing of its reply (the dev/set's, the logout's) has it not parsed.
    Json::Value root;
    if (ShapeOf(device.state))
        ParseApiReply(reply, root);
    try {
        while (RunState(device, root)) {}
    } catch (const std::exception& error) {
        device.state = SessionState::Done;
        device.aborted = true;
        diagnostics.Write(QByteArray("JsonStringToStructData exception ") + error.what() + ".\n");
        OnDone(device);
    }
}

bool DeviceSessions::RunState(devInfo& device, const Json::Value& root)
{
    if (const ReplyShape* shape = ShapeOf(device.state)) {
        const Json::Value& result = root["result"];
        // The second login reply completes the login, whatever it says.
        if (device.state == SessionState::Login)
            device.loginDone = true;
        if (result.type() != shape->type) {
            device.failed = device.failed || shape->failed;
            device.aborted = device.aborted || shape->aborted;
            return FailTo(device, shape->failTo);
        }
        switch (device.state) {
        case SessionState::Info:
            return OnInfo(device, result);
        case SessionState::Challenge:
            return OnChallenge(device, result);
        case SessionState::Login:
            return OnLogin(device, result);
        case SessionState::SystemStatus:
            return OnSystemStatus(device, result);
        case SessionState::BridgeConfig:
            return OnBridgeConfig(device, result);
        case SessionState::WirelessConfig:
            return OnWirelessConfig(device, result);
        case SessionState::BridgeStatus:
            return OnBridgeStatus(device, result);
        case SessionState::WirelessStatus:
            return OnWirelessStatus(device, result);
        default:
            break;
        }
    }
    switch (device.state) {
    case SessionState::New:
        // No request has gone out yet, so nothing is answered.
        break;
    case SessionState::Settings:
        // What the device said to the settings is not looked at: any reply answers the
        // attempt, however late, as long as its request was still kept. Log out either way.
        if (device.settingsPushed) {
            if (device.proof.active)
                device.proof.answered = true;
            else
                DecidePush(device, PushOutcome::Answered);
        }
        return FailTo(device, SessionState::Logout);
    case SessionState::Logout:
        return OnLogout(device);
    case SessionState::Done:
        return OnDone(device);
    default:
        break;
    }
    return false;
}

bool DeviceSessions::FailTo(devInfo& device, SessionState state)
{
    device.state = state;
    return true;
}

bool DeviceSessions::Abort(devInfo& device)
{
    device.failed = true;
    device.aborted = true;
    return FailTo(device, SessionState::Done);
}

bool DeviceSessions::OnInfo(devInfo& device, const Json::Value& result)
{
    const QString build = QString::fromUtf8(RequiredBytes(Member(result, "build"), "build"));
    device.version = ShownText(result, "version");
    static const QString tag = QString::fromUtf8(kFirmwareBuildTag);
    if (!build.startsWith(tag, Qt::CaseInsensitive)) {
        device.failed = true;
        return FailTo(device, SessionState::Done);
    }
    // Before the next request, which then goes out as a known device's.
    if (!std::exchange(device.replied, true) && sink)
        sink->DeviceAnswered(device.mac);
    Changed(device);
    Send(device, NextState(SessionState::Info), QStringLiteral("{}"));
    return false;
}

bool DeviceSessions::OnChallenge(devInfo& device, const Json::Value& result)
{
    // Read leniently: no digest is an empty nonce, a number its text.
    const QByteArray nonce = QByteArray::fromStdString(result["digest"].asString());
    // Hashed whole or not at all: a cut challenge would only be refused by the device.
    if (nonce.size() > kMaxChallengeBytes)
        return Abort(device);
    if (userName.isEmpty()) {
        device.failed = true;
        return FailTo(device, SessionState::Done);
    }
    // Only the digest leaves the tool, never the password.
    const QStringView body(loginBody);
    Send(device, NextState(SessionState::Challenge),
         body.first(loginDigestAt) % QLatin1String(LoginAnswer(loginSecret, nonce))
             % body.sliced(loginDigestAt + kDigestLength));
    return false;
}

bool DeviceSessions::OnLogin(devInfo& device, const Json::Value& result)
{
    const Json::Value* token = Member(result, "token");
    if (!token || !token->isString()) {
        device.failed = true;
        return FailTo(device, SessionState::Done);
    }
    // Sent back with every request: cut, it would be refused; kept whole, it costs its length
    // in every record.
    const QByteArrayView tokenBytes = RequiredBytes(token, "token");
    if (tokenBytes.size() > kMaxTokenBytes)
        return Abort(device);
    device.token = QString::fromUtf8(tokenBytes);
    // Settings go out once: a session started again after their dev/set reads the status.
    if (!device.settings.isEmpty() && !device.settingsPushed) {
        Send(device, SessionState::Settings, device.settings);
    } else {
        Send(device, SessionState::SystemStatus);
        device.failed = false;
    }
    return false;
}

bool DeviceSessions::OnSystemStatus(devInfo& device, const Json::Value& result)
{
    if (const Json::Value* status = Member(result, "status")) {
        if (const Json::Value* model = Member(*status, "sbi_info"))
            device.model = ShownText(model, "sbi_info");
    }
    Send(device, NextState(SessionState::SystemStatus));
    return false;
}

bool DeviceSessions::OnBridgeConfig(devInfo& device, const Json::Value& result)
{
    if (const Json::Value* dhcpc = Member(result, "dhcpc"))
        device.addressMode = dhcpc->asBool() ? AddressMode::DhcpStatic : AddressMode::Static;
    // Each as soon as it is read: a reply that breaks off later keeps what came before.
    device.ipAddress = device.configIp = ShownText(result, "ip");
    device.netmask = device.configNetmask = ShownText(result, "netmask");
    if (device.proof.reading)
        device.proof.read.insert(device.proof.read.end(), {ProvenField::Ip, ProvenField::Netmask});
    Send(device, NextState(SessionState::BridgeConfig));
    return false;
}

bool DeviceSessions::OnWirelessConfig(devInfo& device, const Json::Value& result)
{
    device.stationCount = 0;
    for (Json::ArrayIndex i = 0; i < result.size(); ++i) {
        const Json::Value& element = result[i];
        // The SSID of the last interface up to the first station: the station's own link.
        if (const Json::Value* ssid = Member(element, "ssid"); ssid && device.stationCount == 0)
            device.ssid = ShownText(ssid, "ssid");
        if (IsStation(element))
            ++device.stationCount;
    }
    Send(device, NextState(SessionState::WirelessConfig));
    return false;
}

bool DeviceSessions::OnBridgeStatus(devInfo& device, const Json::Value& result)
{
    const Json::Value& interfaces = result["status"];
    for (Json::ArrayIndex i = 0; i < interfaces.size(); ++i) {
        if (i == 0) {
            device.ipAddress.clear();
            device.netmask.clear();
        }
        const Json::Value& element = interfaces[i];
        if (const Json::Value* ip = Member(element, "ip")) {
            // However many interfaces the device lists, the list is one text with one bound.
            device.ipAddress = Cut(device.ipAddress + ShownText(ip, "ip") + QLatin1Char(' '));
            device.netmask = Cut(device.netmask + ShownText(element, "netmask") + QLatin1Char(' '));
        }
    }
    Send(device, NextState(SessionState::BridgeStatus));
    return false;
}

bool DeviceSessions::OnWirelessStatus(devInfo& device, const Json::Value& result)
{
    const Json::Value& interfaces = result["status"];
    for (Json::ArrayIndex i = 0; i < interfaces.size(); ++i) {
        const Json::Value& element = interfaces[i];
        if (IsStation(element)) {
            const Json::Value* signal = Member(element, "signal");
            device.signal = signal ? ShownText(signal, "signal") : QString();
            if (const Json::Value* bssid = Member(element, "bssid"))
                device.bssid = ShownText(bssid, "bssid");
        } else {
            const Json::Value* users = Member(element, "users");
            device.users = users ? users->asInt() : 0;
            if (const Json::Value* mac = Member(element, "mac"))
                device.bssid = ShownText(mac, "mac");
        }
        // The radio settings are the first interface's alone.
        if (i == 0) {
            device.power = ShownText(element, "power");
            std::vector<ProvenField>& read = device.proof.read;
            if (device.proof.reading)
                read.push_back(ProvenField::TxPower);
            if (const Json::Value* channel = Member(element, "channel")) {
                device.channel = ShownText(channel, "channel");
                device.frequency = ShownText(element, "frequency");
                const Json::Value* width = Member(element, "width");
                device.width = width ? ShownText(width, "width") : QString();
                if (device.proof.reading && width)
                    read.push_back(ProvenField::Bandwidth);
            } else {
                device.channel.clear();
                device.frequency.clear();
                device.width.clear();
            }
        }
    }
    // The last status read; the step after it is the logout.
    return OnLogout(device);
}

bool DeviceSessions::OnLogout(devInfo& device)
{
    Send(device, SessionState::Done);
    // The reads are over once the logout has gone, so that an owner who ends with the
    // outcome ends after it.
    if (device.proof.reading)
        EndReadBack(device, false);
    return false;
}

bool DeviceSessions::OnDone(devInfo& device)
{
    PushProof& proof = device.proof;
    if (proof.reading)
        EndReadBack(device, true);
    if (std::exchange(proof.again, false)) {
        // The read-back found nothing of an attempt whose dev/set had no reply: it never
        // reached the device, and goes again in a session of its own.
        if (sink)
            sink->ForgetRequests(device.mac);
        StartSession(device);
        Changed(device);
        return false;
    }
    // An attempt's session that ended before its dev/set left was refused: the push ends
    // with what the last read-back found, or as that session ended.
    if (proof.active && !device.settingsPushed) {
        if (proof.mismatch) {
            DecidePush(device, PushOutcome::NotApplied);
            return false;
        }
        proof.active = false;
    }
    Changed(device);
    return false;
}
