/*
 * Plays the bootloaders of the devices in a devices file, answering init and command datagrams as
 * each device is told to, properly or spoiled. ReadDevice turns each JSON object into a
 * BootDevice, CreateBootloaderSim moves the list into one BootloaderSim, and Handle matches each
 * datagram's target MAC against that list. An init's password is read once and then checked per
 * device by AnswerInit, which builds the reply from records prepared at start. Afterwards only
 * each device's count of inits heard changes.
 */
#include "BootloaderSim.h"

#include <QString>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The length 14 takes in the literal's closing zero byte, after 13 characters, so a datagram that
// begins "Tolverin inited" does not match this prefix.
const QByteArray kInit("Tolverin init", 14);
const QByteArray kCommand("Tolverin cmd", 13);
const QByteArray kEveryDevice(6, char(0xFF));

// How a device spoils its answer to "Tolverin init".
enum class BootFault { None, Short, WrongText, ExtraLetters, NoEquals, ZeroThenMore, Empty, Oversized };

const std::pair<const char*, BootFault> kFaultNames[] = {
    {"short", BootFault::Short},
    {"wrongText", BootFault::WrongText},
    {"extraLetters", BootFault::ExtraLetters},
    {"noEquals", BootFault::NoEquals},
    {"zeroThenMore", BootFault::ZeroThenMore},
    {"empty", BootFault::Empty},
    {"oversized", BootFault::Oversized},
};

struct BootDevice {
    QByteArray mac;
    DeviceAddressing addressing; // a bootloader answers from its built-in address
    // Without a value every init is accepted; an empty text is still a password, which an init
    // meets only with an empty "pwd=" record.
    std::optional<QByteArray> password;
    std::vector<QByteArray> records; // "key=value" texts, in the order given
    BootFault fault = BootFault::None;
    int answerFrom = 1; // the first init it answers, counted from 1: it was powered up meanwhile
    int initsHeard = 0;
    // Answers only this long after the link came up (its power came on), then boots on; 0: always.
    qint64 windowMs = 0;

    bool Listening() const
    {
        // A negative time counts as not listening. With windowMs 3000 the device answers at 2999
        // ms and ignores inits from 3000 on.
        const qint64 upFor = LinkUpForMs();
        return windowMs == 0 || (upFor >= 0 && upFor < windowMs);
    }
};

// The length byte counts itself and the closing zero: "key=abc" has 7 characters and goes out as
// 9, the 7 characters, 0. The text may have 253 bytes at most for the count to fit its byte.
void AppendRecord(QByteArray& datagram, const QByteArray& text)
{
    datagram.append(char(quint8(text.size() + 2))).append(text).append('\0');
}

// The password of an init datagram, from its "pwd=" record; nullopt when there is none. A
// record whose length byte disagrees with its text is not read, so a malformed init from the
// tool reads as "no password" and is refused by a device that has one.
std::optional<QByteArray> InitPassword(const QByteArray& records)
{
    qsizetype position = 0;
    while (position < records.size() && records[position] != 0) {
        const int length = quint8(records[position]);
        // mid clips at the end of the data, so a length that runs past it gives a shorter text
        // here and is turned down by the test below. That test compares the length with the size
        // before it reads the record's last byte, which keeps the index in range.
        const QByteArray text = records.mid(position + 1, length - 2);
        if (length < 2 || position + length > records.size() || records[position + length - 1] != 0
            || text.contains('\0'))
            return std::nullopt;
        if (text.startsWith("pwd="))
            return text.mid(4);
        position += length;
    }
    return std::nullopt;
}

class BootloaderSim : public SimulatedService {
public:
    explicit BootloaderSim(std::vector<BootDevice> devices)
        : devices(std::move(devices))
    {
    }

    void Handle(const Datagram& datagram, Replier& replier) override
    {
        const QByteArray& bytes = datagram.bytes;
        if (bytes.startsWith(kInit) && bytes.size() >= kInit.size() + 6) {
            const QByteArray target = bytes.mid(kInit.size(), 6);
            const std::optional<QByteArray> password = InitPassword(bytes.mid(kInit.size() + 6));
            for (BootDevice& device : devices) {
                // The increment must come last, so that inits for other devices or outside the
                // window are not counted. With answerFrom 3 the first two raise the count to 1 and
                // 2 and get nothing; the third is answered.
                if ((target == kEveryDevice || target == device.mac) && device.Listening()
                    && ++device.initsHeard >= device.answerFrom)
                    AnswerInit(device, password, datagram, replier);
            }
        } else if (bytes.startsWith(kCommand) && bytes.size() >= kCommand.size() + 6) {
            const QByteArray target = bytes.mid(kCommand.size(), 6);
            for (const BootDevice& device : devices) {
                if (target == device.mac)
                    replier.Reply(datagram, QByteArray("Tolverin success", 17) + device.mac, device.addressing);
            }
        }
    }

private:
    static void AnswerInit(const BootDevice& device, const std::optional<QByteArray>& password,
                           const Datagram& datagram, Replier& replier)
    {
        // A missing password compares unequal to a set one, so an init without "pwd=" is refused
        // like a wrong one. This comes before the faults, so a refusal is never spoiled.
        if (device.password && password != device.password) {
            replier.Reply(datagram, QByteArray("Tolverin refuse", 16) + device.mac, device.addressing);
            return;
        }
        QByteArray text("Tolverin inited", 16);
        switch (device.fault) {
        case BootFault::WrongText:
            text = QByteArray("Tolverin hello", 15);
            break;
        case BootFault::ExtraLetters:
            text = QByteArray("Tolverin initedX", 17);
            break;
        case BootFault::Empty:
            // The usual answer still follows, since the case only leaves the switch: one init gets
            // two datagrams.
            replier.Reply(datagram, QByteArray(), device.addressing);
            break;
        case BootFault::None:
        case BootFault::Short:
        case BootFault::NoEquals:
        case BootFault::ZeroThenMore:
        case BootFault::Oversized:
            break;
        }
        QByteArray records;
        if (device.fault == BootFault::NoEquals)
            AppendRecord(records, "noequals");
        for (const QByteArray& record : device.records)
            AppendRecord(records, record);
        // The zero ends a list of records; with none to send, the reply stops after the MAC, at 16
        // + 6 = 22 bytes. ZeroThenMore needs the zero in either case, for its extra record to
        // stand behind it.
        if (!records.isEmpty() || device.fault == BootFault::ZeroThenMore)
            records.append('\0');
        if (device.fault == BootFault::ZeroThenMore)
            AppendRecord(records, "after=zero");
        QByteArray reply = text + device.mac + records;
        if (device.fault == BootFault::Short)
            reply = text + device.mac.left(5);
        // A bare 22-byte reply gets 2026 zeros. One of 2048 bytes or more stays as it is, since
        // QByteArray makes an empty array from a count of 0 or less.
        if (device.fault == BootFault::Oversized)
            reply.append(QByteArray(2048 - reply.size(), '\0'));
        replier.Reply(datagram, reply, device.addressing);
    }

    std::vector<BootDevice> devices;
};

void AddBootloaderOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        parser.applicationDescription()
        + QStringLiteral(
            "\n\nBootloader: every device with a \"mac\" (\"00:1a:2b:3c:4d:5e\") answers \"Tolverin init\"\n"
            "and a \"Tolverin cmd\" addressed to its MAC. Device members:\n"
            "  \"ip\"            the address it answers from (none: the interface's own);\n"
            "  \"bootPassword\"  the password the init must carry (none: every init is answered);\n"
            "  \"bootParams\"    the parameters of \"Tolverin inited\": an object, or an array of\n"
            "                  [key, value] pairs sent in the order given (a key may repeat);\n"
            "  \"bootFrom\"      the first init it answers, counted from 1 (it is powered up then);\n"
            "  \"bootWindowMs\"  answers only this long after the interface's link came up, as a\n"
            "                  radio powered through its cable does (none: always);\n"
            "  \"bootFault\"     how the answer to init is spoiled: \"short\" (cut inside the MAC),\n"
            "                  \"wrongText\" (\"Tolverin hello\"), \"extraLetters\" (\"Tolverin initedX\"),\n"
            "                  \"noEquals\" (a record without \"=\" before the parameters),\n"
            "                  \"zeroThenMore\" (a record \"after=zero\" after the end-of-list zero),\n"
            "                  \"empty\" (an empty datagram first, then the answer),\n"
            "                  \"oversized\" (the answer padded with zeros to 2048 bytes)."));
}

BootDevice ReadDevice(const Json::Value& device, const QCommandLineParser& parser)
{
    BootDevice result;
    result.addressing = ReadAddressing(device, parser);
    const MacAddress mac = DeviceMac(device);
    result.mac = QByteArray(reinterpret_cast<const char*>(mac.data()), 6);
    if (device["bootPassword"].isString())
        result.password = QByteArray::fromStdString(device["bootPassword"].asString());
    const Json::Value& params = device["bootParams"];
    if (params.isObject()) {
        // JsonCpp lists an object's members sorted by name, not as written, so a chosen order
        // needs the array form.
        for (const std::string& key : params.getMemberNames())
            result.records.push_back(QByteArray::fromStdString(key + '=' + params[key].asString()));
    } else if (params.isArray()) {
        for (const Json::Value& pair : params) {
            if (pair.isArray() && pair.size() == 2)
                result.records.push_back(QByteArray::fromStdString(pair[0].asString() + '=' + pair[1].asString()));
        }
    }
    // Handle counts an init before it compares, so 0 or less acts like 1.
    result.answerFrom = device.get("bootFrom", 1).asInt();
    result.windowMs = device.get("bootWindowMs", 0).asInt64();
    if (device["bootFault"].isString()) {
        const std::string name = device["bootFault"].asString();
        bool known = false;
        for (const auto& [faultName, fault] : kFaultNames) {
            if (name == faultName) {
                result.fault = fault;
                known = true;
            }
        }
        if (!known)
            std::fprintf(stderr, "halvane-devsim: unknown bootFault \"%s\" ignored\n", name.c_str());
    }
    return result;
}

SimulatedService* CreateBootloaderSim(const QCommandLineParser& parser, const Json::Value& devices)
{
    std::vector<BootDevice> bootDevices;
    for (const Json::Value& device : devices)
        bootDevices.push_back(ReadDevice(device, parser));
    return new BootloaderSim(std::move(bootDevices));
}

} // namespace

// The extern declaration in the included header gives this constant external linkage; a const at
// namespace scope would otherwise be visible in this file alone.
const ServiceFactory kBootloaderService = {AddBootloaderOptions, CreateBootloaderSim};
