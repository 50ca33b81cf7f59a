#include "ForgerSim.h"

#include "mgmt/ManagementHeader.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <optional>

namespace {

const QByteArray kProbeTag("Kel-Vora", 9);
const QByteArray kInit("Tolverin init", 14);
const QByteArray kInited("Tolverin inited", 16);

// How often the steady floods send their share: often enough that a rate of ten thousand a
// second goes out as bursts of a hundred, not as one burst a second.
constexpr int kTickMs = 10;

// A locally administered unicast address that no real device has.
MacAddress FreshMac(QRandomGenerator& random)
{
    const quint64 bits = random.generate64();
    return {quint8((bits & 0xfc) | 0x02), quint8(bits >> 8),  quint8(bits >> 16),
            quint8(bits >> 24),           quint8(bits >> 32), quint8(bits >> 40)};
}

QByteArray ForgedDiscoveryReply(QRandomGenerator& random)
{
    QByteArray reply = ManagementDatagram({0, MacAddress::Broadcast(), FreshMac(random)});
    // An address in 10.0.0.0/8 and its /24 netmask, as a device would announce them.
    const quint32 address = 0x0a000000u | (random.generate() & 0x00ffffffu);
    for (const quint32 value : {address, 0xffffff00u}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            reply += char((value >> shift) & 0xff);
    }
    return reply;
}

QByteArray ForgedInited(QRandomGenerator& random)
{
    const MacAddress mac = FreshMac(random);
    return kInited + QByteArray(reinterpret_cast<const char*>(mac.data()), MacAddress::size());
}

// One kind of forged reply: a burst after each datagram that asks for it, and a steady rate
// to whoever asked last.
class Flood {
public:
    using Make = QByteArray (*)(QRandomGenerator&);

    Flood(int perRequest, int perSecond, int afterMs, Make make)
        : perRequest(perRequest)
        , perSecond(perSecond)
        , afterMs(afterMs)
        , make(make)
    {
        QObject::connect(&tick, &QTimer::timeout, [this] { Steady(); });
    }

    void Asked(const Datagram& by, Replier& replier)
    {
        to = by;
        this->replier = &replier;
        for (int i = 0; i < perRequest; ++i)
            Send();
        if (perSecond > 0 && !started) {
            started = true;
            QTimer::singleShot(afterMs, [this] {
                clock.start();
                tick.start(kTickMs);
            });
        }
    }

private:
    void Steady()
    {
        // As many as the rate owes since the flood began, so that late ticks catch up.
        const qint64 owed = clock.elapsed() * perSecond / 1000;
        for (; sent < owed; ++sent)
            Send();
    }
    void Send() { replier->Reply(*to, make(random), {}); }

    const int perRequest;
    const int perSecond;
    const int afterMs;
    const Make make;
    QRandomGenerator random{QRandomGenerator::global()->generate()};
    std::optional<Datagram> to;
    Replier* replier = nullptr;
    QTimer tick;
    QElapsedTimer clock;
    qint64 sent = 0;
    bool started = false;
};

class ForgerSim : public SimulatedService {
public:
    ForgerSim(int perProbe, int probeRate, int perInit, int initRate, int afterMs)
        : discovery(perProbe, probeRate, afterMs, ForgedDiscoveryReply)
        , inited(perInit, initRate, afterMs, ForgedInited)
    {
    }

    void Handle(const Datagram& datagram, Replier& replier) override
    {
        const QByteArray& bytes = datagram.bytes;
        if (bytes.startsWith(kProbeTag)) {
            const std::optional<ManagementHeader> header = DecodeHeader(bytes.constData(), bytes.size());
            if (header && header->seq == 0 && header->destination == MacAddress::Broadcast())
                discovery.Asked(datagram, replier);
        } else if (bytes.startsWith(kInit)) {
            inited.Asked(datagram, replier);
        }
    }

private:
    Flood discovery;
    Flood inited;
};

const QCommandLineOption kForgeOption(
    QStringLiteral("forge"),
    QStringLiteral("Answer every discovery probe with k more replies from fresh random MACs that\n"
                   "never answer anything else (default 0)."),
    QStringLiteral("k"), QStringLiteral("0"));
const QCommandLineOption kForgeRateOption(
    QStringLiteral("forge-rate"),
    QStringLiteral("From the first probe on, send r such discovery replies a second to the last\n"
                   "prober (default 0)."),
    QStringLiteral("r"), QStringLiteral("0"));
const QCommandLineOption kForgeInitedOption(
    QStringLiteral("forge-inited"),
    QStringLiteral("Answer every \"Tolverin init\" with k more \"Tolverin inited\" replies from fresh\n"
                   "random MACs (default 0)."),
    QStringLiteral("k"), QStringLiteral("0"));
const QCommandLineOption kForgeInitedRateOption(
    QStringLiteral("forge-inited-rate"),
    QStringLiteral("From the first init on, send r such \"Tolverin inited\" replies a second to the\n"
                   "last sender of an init (default 0)."),
    QStringLiteral("r"), QStringLiteral("0"));
const QCommandLineOption kForgeAfterOption(
    QStringLiteral("forge-after"),
    QStringLiteral("Start the steady floods of --forge-rate and --forge-inited-rate s seconds after\n"
                   "the first probe or init rather than at once (default 0)."),
    QStringLiteral("s"), QStringLiteral("0"));

int Count(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < 0)
        Fail(QStringLiteral("--%1 needs a count of 0 or more").arg(option.names().first()));
    return value;
}

void AddOptions(QCommandLineParser& parser)
{
    parser.addOptions({kForgeOption, kForgeRateOption, kForgeInitedOption, kForgeInitedRateOption, kForgeAfterOption});
}

SimulatedService* Create(const QCommandLineParser& parser, const Json::Value&)
{
    return new ForgerSim(Count(parser, kForgeOption), Count(parser, kForgeRateOption),
                         Count(parser, kForgeInitedOption), Count(parser, kForgeInitedRateOption),
                         Count(parser, kForgeAfterOption) * 1000);
}

} // namespace

const ServiceFactory kForgerService = {&AddOptions, &Create};
