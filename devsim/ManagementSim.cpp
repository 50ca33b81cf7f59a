#include "ManagementSim.h"

#include "BuildConfig.h"
#include "mgmt/ManagementHeader.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

using Mac = MacAddress;

constexpr int kHeaderLength = ManagementHeader::kLength;

// Misbehaviours a device can be told to show, by name in its "faults" list or for every
// device with --fault.
enum Fault : unsigned {
    DropReply = 1u << 0,              // API requests go unanswered
    DuplicateReply = 1u << 1,         // every API reply is sent twice
    WrongContentType = 1u << 2,       // API replies say "Content-Type: text/plain"
    ForeignDestination = 1u << 3,     // replies are addressed to a MAC that is not the requester's
    ZeroSource = 1u << 4,             // replies carry an all-zero source MAC
    ShortDiscovery = 1u << 5,         // the discovery reply stops after the MACs (26 bytes)
    NoSetReply = 1u << 6,             // dev/set requests are acted on but never answered
    ChallengeWithoutResult = 1u << 7, // the first login request is answered without a "result"
};

struct FaultName {
    const char* name;
    Fault fault;
};
constexpr FaultName kFaultNames[] = {
    {"drop-reply", DropReply},
    {"duplicate-reply", DuplicateReply},
    {"wrong-content-type", WrongContentType},
    {"foreign-destination", ForeignDestination},
    {"zero-source", ZeroSource},
    {"short-discovery", ShortDiscovery},
    {"no-set-reply", NoSetReply},
    {"challenge-without-result", ChallengeWithoutResult},
};

unsigned FaultByName(const QString& name)
{
    for (const FaultName& entry : kFaultNames) {
        if (name == QLatin1String(entry.name))
            return entry.fault;
    }
    Fail(QStringLiteral("unknown fault \"%1\"").arg(name));
}

// The settings a dev/set may carry, by the names a device's "ignore" gives them. A device
// keeps the first four and shows them in its reads; it takes the others in without a trace.
enum Setting : unsigned {
    Ip = 1u << 0,
    Netmask = 1u << 1,
    TxPower = 1u << 2,
    Bandwidth = 1u << 3,
    Gateway = 1u << 4,
    Dns = 1u << 5,
    Remote = 1u << 6,
    Distance = 1u << 7,
};

struct SettingName {
    const char* name;
    Setting setting;
};
constexpr SettingName kSettingNames[] = {
    {"ip", Ip},           {"netmask", Netmask}, {"txpower", TxPower}, {"bandwidth", Bandwidth},
    {"gateway", Gateway}, {"dns", Dns},         {"remote", Remote},   {"distance", Distance},
};

unsigned SettingByName(const Json::Value& name)
{
    for (const SettingName& entry : kSettingNames) {
        if (name.isString() && name.asString() == entry.name)
            return entry.setting;
    }
    Fail(QStringLiteral("\"ignore\" names settings among ip, netmask, txpower, bandwidth, gateway, dns, "
                        "remote and distance, not %1")
             .arg(QString::fromStdString(Json::FastWriter().write(name)).trimmed()));
}

// Reply bodies by request path (without its token parameter), written out once when the
// profile is read: a thousand devices share one profile and ask for each entry.
using Profile = std::map<std::string, QByteArray>;

// The reads that show what a device applied.
const std::string kBridgeConfig = "/api/tovmng/1/dev/get?path=net.bridge";
const std::string kBridgeStatus = "/api/tovmng/1/dev/status?name=net.bridge";
const std::string kRadioStatus = "/api/tovmng/1/dev/status?name=wlan.status";

// What dev/sets changed of what a device shows; its profile shows the rest.
struct Applied {
    bool ip = false;
    bool netmask = false;
    Json::Value txpower; // as given; null until applied
    Json::Value bandwidth;
};

struct Device {
    Mac mac{};
    DeviceAddressing addressing; // its current address and netmask, announced in the discovery reply
    std::string user;
    std::string password;
    std::string build;
    std::string version;
    std::shared_ptr<const Profile> profile;
    QByteArray infoBody; // the info reply, from build and version
    unsigned faults = 0;
    std::set<int> dropReplies; // which of its API requests (counted from 1) go unanswered
    std::set<int> loseRequests; // which of its API requests never reach it
    int requests = 0;          // API requests it received so far
    int discoveryLength = 34;
    // A radio that restarts its network after new settings hears nothing meanwhile: from
    // before its answer to the dev/set (silentAfterSet) or from just after it (restartAfterSet).
    int silentAfterSetMs = 0;
    int restartAfterSetMs = 0;
    QDeadlineTimer silentUntil; // expired while it hears
    std::string nonce;          // the challenge handed out by the first login request
    std::string token;          // of the session logged in; empty when none
    int applyAfterMs = 0;       // how long new settings take to apply once answered
    unsigned ignored = 0;       // Setting bits it answers but never applies
    Applied applied;
    // The profile's bodies of the reads that show what it applied, patched with it; only for
    // a device that applied something, since a thousand share the profile.
    std::map<std::string, QByteArray> shown;
    int applications = 0; // dev/sets it applied since the simulator started
};

// What the firmware's side of a login needs.
struct Firmware {
    std::string buildTag;
    QByteArray digestPrefix;
};

std::shared_ptr<const Profile> WriteProfile(const Json::Value& object)
{
    auto profile = std::make_shared<Profile>();
    for (const std::string& path : object.getMemberNames())
        (*profile)[path] = QByteArray::fromStdString(Json::FastWriter().write(object[path]));
    return profile;
}

// Profiles shared by many devices are read once.
std::shared_ptr<const Profile> LoadProfile(const Json::Value& member,
                                           std::map<std::string, std::shared_ptr<const Profile>>& cache)
{
    if (member.isObject())
        return WriteProfile(member);
    if (member.isNull())
        return std::make_shared<const Profile>();
    if (!member.isString())
        Fail(QStringLiteral("a device's \"profile\" must be a file name or an object"));
    auto& cached = cache[member.asString()];
    if (!cached) {
        const QString path = QString::fromStdString(member.asString());
        const QByteArray text = ReadGivenFile(path, QStringLiteral("profile"));
        Json::Value profile;
        if (!Json::Reader().parse(text.constData(), text.constData() + text.size(), profile) || !profile.isObject())
            Fail(QStringLiteral("profile %1 is not a JSON object").arg(path));
        cached = WriteProfile(profile);
    }
    return cached;
}

std::string Body(const Json::Value& result)
{
    Json::Value body;
    body["result"] = result;
    return Json::FastWriter().write(body);
}

// A device's member in seconds above 0, fractions too, as milliseconds (at least one); 0 when
// it is absent.
int Milliseconds(const Json::Value& object, const char* name)
{
    const Json::Value& value = object[name];
    if (value.isNull())
        return 0;
    // A day outlasts any test, and keeps the milliseconds within the timers' range.
    if (!value.isNumeric() || value.asDouble() <= 0 || value.asDouble() > 86400)
        Fail(QStringLiteral("\"%1\" is a number of seconds above 0, a day at most").arg(QLatin1String(name)));
    return std::max(1, int(value.asDouble() * 1000));
}

Device ParseDevice(const Json::Value& object, const QCommandLineParser& parser, const Firmware& firmware,
                   unsigned commonFaults, std::map<std::string, std::shared_ptr<const Profile>>& cache)
{
    Device device;
    device.mac = DeviceMac(object);
    device.addressing = ReadAddressing(object, parser);
    device.user = object.get("user", "admin").asString();
    device.password = object.get("password", "").asString();
    device.version = object.get("version", "2.4.1").asString();
    device.build = object.get("build", firmware.buildTag + device.version + "-r1024").asString();
    device.profile = LoadProfile(object["profile"], cache);
    Json::Value info;
    info["build"] = device.build;
    info["version"] = device.version;
    device.infoBody = QByteArray::fromStdString(Body(info));
    device.faults = commonFaults;
    for (const Json::Value& name : object["faults"])
        device.faults |= FaultByName(QString::fromStdString(name.asString()));
    const std::pair<const char*, std::set<int> Device::*> requestLists[] = {{"dropReplies", &Device::dropReplies},
                                                                           {"loseRequests", &Device::loseRequests}};
    for (const auto& [member, requests] : requestLists) {
        for (const Json::Value& number : object[member]) {
            if (!number.isInt() || number.asInt() < 1)
                Fail(QStringLiteral("\"%1\" counts requests from 1").arg(QLatin1String(member)));
            (device.*requests).insert(number.asInt());
        }
    }
    if (device.faults & ShortDiscovery)
        device.discoveryLength = kHeaderLength;
    if (object.isMember("discoveryLength"))
        device.discoveryLength = object["discoveryLength"].asInt();
    if (device.discoveryLength < kHeaderLength || device.discoveryLength > 34)
        Fail(QStringLiteral("\"discoveryLength\" must be 26 to 34"));
    device.silentAfterSetMs = Milliseconds(object, "silentAfterSet");
    device.restartAfterSetMs = Milliseconds(object, "restartAfterSet");
    if (device.silentAfterSetMs > 0 && device.restartAfterSetMs > 0)
        Fail(QStringLiteral("a device answers a dev/set before it restarts (\"restartAfterSet\") or never "
                            "(\"silentAfterSet\"), not both"));
    if (const int powerUpMs = Milliseconds(object, "powerUpAfter"); powerUpMs > 0)
        device.silentUntil.setRemainingTime(powerUpMs);
    device.applyAfterMs = Milliseconds(object, "applyAfter");
    const Json::Value& ignore = object["ignore"];
    if (!ignore.isNull() && !ignore.isArray())
        Fail(QStringLiteral("\"ignore\" is a list of setting names"));
    for (const Json::Value& name : ignore)
        device.ignored |= SettingByName(name);
    return device;
}

// Splits "path?a=1&token=x&b=2" into the profile key "path?a=1&b=2" and the token.
void SplitPath(const QByteArray& target, QByteArray* key, QByteArray* token)
{
    const qsizetype question = target.indexOf('?');
    if (question < 0) {
        *key = target;
        return;
    }
    QByteArrayList kept;
    for (const QByteArray& parameter : target.mid(question + 1).split('&')) {
        if (parameter.startsWith("token="))
            *token = parameter.mid(6);
        else
            kept << parameter;
    }
    *key = target.left(question);
    if (!kept.isEmpty())
        *key += '?' + kept.join('&');
}

QByteArray HexMd5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

std::string RandomHex()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0').toStdString();
}

// A member or the first element of a settings text, or null: the text comes from the
// network, whatever its shape.
const Json::Value& Member(const Json::Value& object, const char* name)
{
    static const Json::Value none;
    return object.isObject() ? object[name] : none;
}
const Json::Value& First(const Json::Value& list)
{
    static const Json::Value none;
    return list.isArray() && !list.empty() ? list[Json::ArrayIndex(0)] : none;
}

// An IPv4 text of a settings text, host byte order; nothing for anything else.
std::optional<quint32> Ipv4(const Json::Value& value)
{
    bool ok = false;
    const quint32 address =
        value.isString() ? QHostAddress(QString::fromStdString(value.asString())).toIPv4Address(&ok) : 0;
    return ok ? std::optional<quint32>(address) : std::nullopt;
}

std::string Dotted(quint32 address)
{
    return QHostAddress(address).toString().toStdString();
}

// The profile's body for `path` with its result patched, or nothing when the profile has no
// such body or its result is not an object. Written out as the profile is.
std::optional<QByteArray> Patched(const Profile& profile, const std::string& path,
                                  const std::function<void(Json::Value& result)>& patch)
{
    const auto entry = profile.find(path);
    Json::Value body;
    if (entry == profile.end()
        || !Json::Reader().parse(entry->second.constData(), entry->second.constData() + entry->second.size(), body)
        || !body.isObject() || !body["result"].isObject())
        return std::nullopt;
    patch(body["result"]);
    return QByteArray::fromStdString(Json::FastWriter().write(body));
}

// The first entry of a status list, made when the list has none.
Json::Value& FirstStatus(Json::Value& result)
{
    Json::Value& status = result["status"];
    if (!status.isArray())
        status = Json::arrayValue;
    Json::Value& first = status[Json::ArrayIndex(0)];
    if (!first.isObject())
        first = Json::objectValue;
    return first;
}

// Patches the reads that show what the device applied. A read whose values it never changed
// stays the profile's, byte for byte.
void Reshow(Device& device)
{
    const Applied& applied = device.applied;
    const auto keep = [&](const std::string& path, const std::optional<QByteArray>& body) {
        if (body)
            device.shown[path] = *body;
    };
    if (applied.ip || applied.netmask) {
        const auto bridge = [&](Json::Value& entry) {
            if (applied.ip)
                entry["ip"] = Dotted(device.addressing.address);
            if (applied.netmask)
                entry["netmask"] = Dotted(device.addressing.netmask);
        };
        keep(kBridgeConfig, Patched(*device.profile, kBridgeConfig, bridge));
        keep(kBridgeStatus,
             Patched(*device.profile, kBridgeStatus, [&](Json::Value& result) { bridge(FirstStatus(result)); }));
    }
    if (!applied.txpower.isNull() || !applied.bandwidth.isNull()) {
        keep(kRadioStatus, Patched(*device.profile, kRadioStatus, [&](Json::Value& result) {
                 Json::Value& radio = FirstStatus(result);
                 if (!applied.txpower.isNull())
                     radio["power"] = applied.txpower;
                 if (!applied.bandwidth.isNull())
                     radio["width"] = applied.bandwidth;
             }));
    }
}

// The device applies a settings text it acted on: what it does not ignore of the address and
// netmask of its bridge and the power and channel width of its first radio. Whatever else the
// text holds, or a text that is no JSON at all, it takes in and drops, as its firmware would;
// the application counts all the same.
void Apply(Device& device, const QByteArray& text)
{
    Json::Value settings;
    Json::Reader().parse(text.constData(), text.constData() + text.size(), settings);
    const Json::Value& bridge = Member(Member(settings, "net"), "bridge");
    const Json::Value& radio = First(Member(Member(settings, "wlan"), "radio"));
    const auto takes = [&](Setting setting) { return !(device.ignored & setting); };
    Applied& applied = device.applied;
    bool readsChange = false;
    const auto address = [&](Setting setting, const char* name, quint32& value, bool& taken) {
        const std::optional<quint32> given = Ipv4(Member(bridge, name));
        if (given && takes(setting)) {
            value = *given;
            taken = readsChange = true;
        }
    };
    address(Ip, "ip", device.addressing.address, applied.ip);
    address(Netmask, "netmask", device.addressing.netmask, applied.netmask);
    const auto radioValue = [&](Setting setting, const char* name, Json::Value& value) {
        const Json::Value& given = Member(radio, name);
        if (!given.isNull() && takes(setting)) {
            value = given;
            readsChange = true;
        }
    };
    radioValue(TxPower, "txpower", applied.txpower);
    radioValue(Bandwidth, "bandwidth", applied.bandwidth);
    if (readsChange)
        Reshow(device);
    ++device.applications;
    // One JSON line per application, for the tests to count; written by hand to keep this
    // order: a settings line is told by the MAC it ends with, and this one must not end so.
    std::printf("{\"applied\":{\"mac\":\"%s\",\"count\":%d,\"ip\":\"%s\"}}\n", qPrintable(device.mac.Text()),
                device.applications, Dotted(device.addressing.address).c_str());
    std::fflush(stdout);
}

// The radio link between the tool and the devices, as every device's datagrams cross it:
// each one, either way, lost with a chance; replies delayed, some held back long enough for
// later ones to overtake them, some arriving twice.
struct Air {
    double loss = 0;
    int delayMs = 0;
    int jitterMs = 0;
    double duplicate = 0;
    double reorder = 0;
};

bool Chance(double p)
{
    return p > 0 && QRandomGenerator::global()->generateDouble() < p;
}

class ManagementService : public SimulatedService {
public:
    ManagementService(std::vector<Device> list, Firmware firmware, double dropRate, Air air)
        : devices(std::move(list))
        , firmware(std::move(firmware))
        , dropRate(dropRate)
        , air(air)
    {
        for (size_t i = 0; i < devices.size(); ++i) {
            if (!byMac.emplace(devices[i].mac, i).second)
                Fail(QStringLiteral("two devices have the MAC %1").arg(devices[i].mac.Text()));
        }
    }

    void Handle(const Datagram& datagram, Replier& replier) override
    {
        const QByteArray& bytes = datagram.bytes;
        const std::optional<ManagementHeader> header = DecodeHeader(bytes.constData(), bytes.size());
        if (!header)
            return;
        const int seq = header->seq;
        const Mac destination = header->destination;
        const Mac source = header->source;

        if (seq == 0) {
            if (destination != Mac::Broadcast())
                return;
            for (const Device& device : devices) {
                if (device.silentUntil.hasExpired() && !Chance(air.loss))
                    SendDiscoveryReply(device, datagram, replier);
            }
            return;
        }
        const auto found = byMac.find(destination);
        if (found == byMac.end())
            return;
        Device& device = devices[found->second];
        if (!device.silentUntil.hasExpired() || Chance(air.loss))
            return;
        const int request = ++device.requests;
        if (device.loseRequests.count(request))
            return;
        // The device has acted on the request; only its reply is lost on the way back.
        std::optional<QByteArray> settings;
        const QByteArray body = Answer(device, bytes.mid(kHeaderLength), &settings);
        if (settings) {
            if (device.silentAfterSetMs > 0)
                device.silentUntil.setRemainingTime(device.silentAfterSetMs);
            if (device.applyAfterMs > 0)
                QTimer::singleShot(device.applyAfterMs, Qt::PreciseTimer,
                                   [this, index = found->second, text = *settings] { Apply(devices[index], text); });
            else
                Apply(device, *settings);
        }
        Respond(device, request, settings.has_value(), seq, source, body, datagram, replier);
        // Its answer has left; the network it went out on goes down.
        if (settings && device.restartAfterSetMs > 0)
            device.silentUntil.setRemainingTime(device.restartAfterSetMs);
    }

private:
    // Sends the device's answer to its `request`-th API request, unless it is lost.
    void Respond(const Device& device, int request, bool settingsReceived, int seq, Mac destination,
                 const QByteArray& body, const Datagram& to, Replier& replier) const
    {
        if ((device.faults & DropReply) || (settingsReceived && (device.faults & NoSetReply))
            || !device.silentUntil.hasExpired())
            return;
        if (device.dropReplies.count(request)
            || (dropRate > 0 && QRandomGenerator::global()->generateDouble() < dropRate)) {
            // One JSON line per reply lost, for the tests to read.
            Json::Value line;
            line["dropped"]["mac"] = device.mac.Text().toStdString();
            line["dropped"]["request"] = request;
            std::fputs(Json::FastWriter().write(line).c_str(), stdout);
            std::fflush(stdout);
            return;
        }
        QByteArray reply = Header(device, seq, destination);
        reply += device.faults & WrongContentType ? "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                                  : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        Transmit(to, reply, From(device, to), replier);
        if (device.faults & DuplicateReply)
            Transmit(to, reply, From(device, to), replier);
    }

    // Where the device's answer to a datagram leaves from and how. One that took its address
    // or netmask from a dev/set and no longer shares a subnet with the sender has no route
    // back to it: it can only broadcast. On the address it started with it answers as its
    // "reply" says, wherever that lies: devices files play routed networks that way.
    static DeviceAddressing From(const Device& device, const Datagram& to)
    {
        DeviceAddressing from = device.addressing;
        if ((device.applied.ip || device.applied.netmask) && from.address != 0
            && ((from.address ^ to.senderAddress) & from.netmask) != 0)
            from.mode = ReplyMode::LimitedBroadcast;
        return from;
    }

    // Sends a reply across the air.
    void Transmit(const Datagram& to, const QByteArray& bytes, const DeviceAddressing& from, Replier& replier) const
    {
        const int copies = Chance(air.duplicate) ? 2 : 1;
        for (int copy = 0; copy < copies; ++copy) {
            if (Chance(air.loss))
                continue;
            int delayMs =
                air.delayMs + (air.jitterMs > 0 ? int(QRandomGenerator::global()->bounded(air.jitterMs + 1)) : 0);
            // Held back past the longest delay, so that replies sent after it arrive first.
            if (Chance(air.reorder))
                delayMs += air.delayMs + air.jitterMs + 20;
            if (delayMs == 0)
                replier.Reply(to, bytes, from);
            else
                QTimer::singleShot(delayMs, Qt::PreciseTimer,
                                   [&replier, to, bytes, from] { replier.Reply(to, bytes, from); });
        }
    }

    QByteArray Header(const Device& device, int seq, Mac destination) const
    {
        if (device.faults & ForeignDestination) {
            quint8 foreign[6];
            std::memcpy(foreign, destination.data(), 6);
            foreign[5] ^= 1;
            destination = Mac::FromBytes(foreign);
        }
        return ManagementDatagram({quint16(seq), destination, device.faults & ZeroSource ? Mac() : device.mac});
    }

    void SendDiscoveryReply(const Device& device, const Datagram& to, Replier& replier) const
    {
        QByteArray reply = Header(device, 0, Mac::Broadcast());
        for (const quint32 value : {device.addressing.address, device.addressing.netmask}) {
            for (int shift = 24; shift >= 0; shift -= 8)
                reply += char((value >> shift) & 0xff);
        }
        Transmit(to, reply.left(device.discoveryLength), From(device, to), replier);
    }

    // The reply body for one request text. All but the info and login requests need the
    // session's token; the profile may stand in for any answer. The text stays narrow, as it
    // came: every request of a benchmark passes here.
    QByteArray Answer(Device& device, const QByteArray& request, std::optional<QByteArray>* settings) const
    {
        const QByteArray firstLine = request.left(request.indexOf("\r\n"));
        const qsizetype bodyStart = request.indexOf("\r\n\r\n");
        const QByteArray body = bodyStart < 0 ? QByteArray() : request.mid(bodyStart + 4);
        QByteArray key, token;
        SplitPath(firstLine.mid(firstLine.indexOf(' ') + 1), &key, &token);
        const bool info = key == "/api/tovmng/info";
        const bool login = key == "/api/tovmng/1/user/login";
        const bool logout = key == "/api/tovmng/1/user/logout";
        const bool set = key == "/api/tovmng/1/dev/set";

        if (!info && !login && (device.token.empty() || token.toStdString() != device.token))
            return "{\"error\":\"invalid token\"}\n";
        if (logout)
            device.token.clear();
        if (set) {
            *settings = body;
            // One JSON line per settings text received, for the tests to read.
            Json::Value line;
            line["set"]["mac"] = device.mac.Text().toStdString();
            line["set"]["body"] = body.toStdString();
            std::fputs(Json::FastWriter().write(line).c_str(), stdout);
            std::fflush(stdout);
        }

        const std::string path = key.toStdString();
        const auto patched = device.shown.find(path);
        if (patched != device.shown.end())
            return patched->second;
        const auto entry = device.profile->find(path);
        if (entry != device.profile->end())
            return entry->second;
        if (info)
            return device.infoBody;
        if (login)
            return QByteArray::fromStdString(Login(device, body));
        static const QByteArray emptyResult = QByteArray::fromStdString(Body(Json::objectValue));
        if (logout || set)
            return emptyResult;
        return "{\"error\":\"no such path\"}\n";
    }

    // The first request (no digest) gets a fresh challenge; the second is checked against
    // the device's user and password and gets a token, or no token at all.
    std::string Login(Device& device, const QByteArray& text) const
    {
        Json::Value request;
        const std::string body = text.toStdString();
        if (!Json::Reader().parse(body, request) || !request.isObject() || !request.isMember("digest")) {
            if (device.faults & ChallengeWithoutResult)
                return "{\"error\":\"busy\"}\n";
            device.nonce = RandomHex();
            Json::Value result;
            result["digest"] = device.nonce;
            return Body(result);
        }
        const QByteArray h1 = HexMd5(QByteArray::fromStdString(device.password) + '\n');
        const QByteArray h2 = HexMd5(h1 + firmware.digestPrefix + QByteArray::fromStdString(device.user) + '\n');
        const QByteArray expected = HexMd5(h2 + QByteArray::fromStdString(device.nonce) + '\n');
        const bool granted = !device.nonce.empty() && request["username"] == Json::Value(device.user)
                             && request["digest"] == Json::Value(expected.toStdString());
        device.nonce.clear();
        Json::Value result(Json::objectValue);
        if (granted) {
            device.token = RandomHex();
            result["token"] = device.token;
        } else {
            result["error"] = "login denied";
        }
        return Body(result);
    }

    std::vector<Device> devices;
    std::map<Mac, size_t> byMac;
    Firmware firmware;
    double dropRate = 0; // of every API reply, the chance that it is lost
    Air air;
};

const QCommandLineOption kFaultOption(
    QStringLiteral("fault"),
    QStringLiteral("Make every device show a fault: drop-reply, duplicate-reply, wrong-content-type,\n"
                   "foreign-destination, zero-source, short-discovery, no-set-reply,\n"
                   "challenge-without-result. May be repeated. A single device takes them as\n"
                   "\"faults\": [names] in the devices file."),
    QStringLiteral("name"));
const QCommandLineOption kBuildTagOption(
    QStringLiteral("build-tag"),
    QStringLiteral("Start of the devices' build text, to play a foreign firmware (default: the tool's)."),
    QStringLiteral("text"), QString::fromUtf8(kFirmwareBuildTag));
const QCommandLineOption kDigestPrefixOption(
    QStringLiteral("digest-prefix"),
    QStringLiteral("Word the devices' login digest uses, to play a foreign firmware (default: the tool's)."),
    QStringLiteral("text"), QString::fromUtf8(kDigestPrefix));
const QCommandLineOption kDropRateOption(
    QStringLiteral("drop-rate"),
    QStringLiteral("Lose each API reply of every device with probability p (0 to 1), as a lossy\n"
                   "network would. A single device loses the replies to chosen requests with\n"
                   "\"dropReplies\": [k, ...], its API requests counted from 1."),
    QStringLiteral("p"), QStringLiteral("0"));
const QCommandLineOption kLossOption(
    QStringLiteral("loss"),
    QStringLiteral("Play a radio link: lose each datagram, either way (probes and requests before a\n"
                   "device hears them, its replies after it acted), with probability p (0 to 1)."),
    QStringLiteral("p"), QStringLiteral("0"));
const QCommandLineOption kDelayOption(QStringLiteral("delay"),
                                      QStringLiteral("Delay every reply by this many milliseconds."),
                                      QStringLiteral("ms"), QStringLiteral("0"));
const QCommandLineOption kJitterOption(
    QStringLiteral("jitter"), QStringLiteral("Delay every reply by up to this many milliseconds more, at random."),
    QStringLiteral("ms"), QStringLiteral("0"));
const QCommandLineOption kDuplicateOption(
    QStringLiteral("duplicate"),
    QStringLiteral("Send a reply twice with probability p (each copy with its own delay)."), QStringLiteral("p"),
    QStringLiteral("0"));
const QCommandLineOption kReorderOption(
    QStringLiteral("reorder"),
    QStringLiteral("Hold a reply back with probability p, past the delay and jitter of the replies\n"
                   "sent after it, which overtake it."),
    QStringLiteral("p"), QStringLiteral("0"));
const QCommandLineOption kReplicateOption(
    QStringLiteral("replicate"),
    QStringLiteral("Simulate n copies of the first device, with consecutive MAC and IPv4 addresses."),
    QStringLiteral("n"));

void AddOptions(QCommandLineParser& parser)
{
    parser.addOptions({kFaultOption, kDropRateOption, kLossOption, kDelayOption, kJitterOption, kDuplicateOption,
                       kReorderOption, kReplicateOption, kBuildTagOption, kDigestPrefixOption});
}

SimulatedService* Create(const QCommandLineParser& parser, const Json::Value& objects)
{
    unsigned commonFaults = 0;
    for (const QString& name : parser.values(kFaultOption))
        commonFaults |= FaultByName(name);
    const Firmware firmware{parser.value(kBuildTagOption).toStdString(), parser.value(kDigestPrefixOption).toUtf8()};
    bool rateOk = false;
    const double dropRate = parser.value(kDropRateOption).toDouble(&rateOk);
    if (!rateOk || dropRate < 0 || dropRate > 1)
        Fail(QStringLiteral("--drop-rate needs a probability from 0 to 1"));
    const auto probability = [&](const QCommandLineOption& option) {
        bool ok = false;
        const double p = parser.value(option).toDouble(&ok);
        if (!ok || p < 0 || p > 1)
            Fail(QStringLiteral("--%1 needs a probability from 0 to 1").arg(option.names().first()));
        return p;
    };
    const auto milliseconds = [&](const QCommandLineOption& option) {
        bool ok = false;
        const int ms = parser.value(option).toInt(&ok);
        if (!ok || ms < 0 || ms > 60000)
            Fail(QStringLiteral("--%1 needs milliseconds from 0 to 60000").arg(option.names().first()));
        return ms;
    };
    const Air air{probability(kLossOption), milliseconds(kDelayOption), milliseconds(kJitterOption),
                  probability(kDuplicateOption), probability(kReorderOption)};
    std::map<std::string, std::shared_ptr<const Profile>> cache;
    std::vector<Device> devices;
    for (const Json::Value& object : objects)
        devices.push_back(ParseDevice(object, parser, firmware, commonFaults, cache));

    if (parser.isSet(kReplicateOption)) {
        bool ok = false;
        const int count = parser.value(kReplicateOption).toInt(&ok);
        if (!ok || count < 1 || devices.empty())
            Fail(QStringLiteral("--replicate needs a count of at least 1 and one device to copy"));
        const Device first = devices.front();
        quint64 mac = 0;
        for (int b = 0; b < 6; ++b)
            mac = mac << 8 | first.mac[b];
        devices.clear();
        for (int i = 0; i < count; ++i) {
            Device copy = first;
            quint8 bytes[6];
            for (int b = 0; b < 6; ++b)
                bytes[b] = quint8((mac + quint64(i)) >> (8 * (5 - b)));
            copy.mac = Mac::FromBytes(bytes);
            copy.addressing.address = first.addressing.address + quint32(i);
            devices.push_back(copy);
        }
    }
    return new ManagementService(std::move(devices), firmware, dropRate, air);
}

} // namespace

const ServiceFactory kManagementService = {&AddOptions, &Create};
