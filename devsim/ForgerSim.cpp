/*
 * Floods whoever sends a discovery probe or a bootloader init with replies from made-up MACs.
 * ForgerSim sorts incoming datagrams and passes them to three Flood objects, one for each kind of
 * reply, which get the same delay and MAC settings but keep their own random numbers, pool and
 * counters. A Flood answers each request with a burst at once and, after the first one, runs a
 * timer that sends at a steady rate to the latest asker. The timers need a running Qt event loop,
 * and the Replier given to Handle has to outlive them. With the default options nothing is sent.
 */
#include "ForgerSim.h"

#include "mgmt/ManagementHeader.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <optional>
#include <vector>

namespace {

const QByteArray kProbeTag("Kel-Vora", 9);
const QByteArray kInit("Tolverin init", 14);
const QByteArray kInited("Tolverin inited", 16);
const QByteArray kRefuse("Tolverin refuse", 16);

// How often the steady floods send their share: often enough that a rate of ten thousand a
// second goes out as bursts of a hundred, not as one burst a second.
constexpr int kTickMs = 10;

// A locally administered unicast address that no real device has.
MacAddress FreshMac(QRandomGenerator& random)
{
    // Clearing the two low bits of the first byte makes the address unicast, and setting 0x02
    // marks it as locally administered: 0xff becomes 0xfe, 0x01 becomes 0x02. The other 46 bits
    // stay random.
    const quint64 bits = random.generate64();
    return {quint8((bits & 0xfc) | 0x02), quint8(bits >> 8),  quint8(bits >> 16),
            quint8(bits >> 24),           quint8(bits >> 32), quint8(bits >> 40)};
}

// Where the forged replies' MACs come from: each fresh, or a pool of `pool` made once and
// taken in turn; each MAC sent `repeat` times in a row.
struct MacSource {
    int pool = 0;
    // NextMac divides by this, so it must be at least 1; Create sees to that.
    int repeat = 1;
};

// The IP address is drawn anew at each call, so a MAC that is repeated or comes round again in a
// pool does not keep the one it announced before.
QByteArray ForgedDiscoveryReply(const MacAddress& mac, QRandomGenerator& random)
{
    QByteArray reply = ManagementDatagram({0, MacAddress::Broadcast(), mac});
    // An address in 10.0.0.0/8 and its /24 netmask, as a device would announce them.
    const quint32 address = 0x0a000000u | (random.generate() & 0x00ffffffu);
    for (const quint32 value : {address, 0xffffff00u}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            reply += char((value >> shift) & 0xff);
    }
    return reply;
}

QByteArray ForgedInited(const MacAddress& mac, QRandomGenerator&)
{
    return kInited + QByteArray(reinterpret_cast<const char*>(mac.data()), MacAddress::size());
}

QByteArray ForgedRefuse(const MacAddress& mac, QRandomGenerator&)
{
    return kRefuse + QByteArray(reinterpret_cast<const char*>(mac.data()), MacAddress::size());
}

// One kind of forged reply: a burst after each datagram that asks for it, and a steady rate
// to whoever asked last.
class Flood {
public:
    using Make = QByteArray (*)(const MacAddress&, QRandomGenerator&);

    Flood(int perRequest, int perSecond, int afterMs, MacSource macs, Make make)
        : perRequest(perRequest)
        , perSecond(perSecond)
        , afterMs(afterMs)
        , macs(macs)
        , make(make)
    {
        for (int i = 0; i < macs.pool; ++i)
            pool.push_back(FreshMac(random));
        QObject::connect(&tick, &QTimer::timeout, [this] { Steady(); });
    }

    void Asked(const Datagram& by, Replier& replier)
    {
        // Both must be set before the loop, since Send uses them. A later request also redirects a
        // flood that is already running.
        to = by;
        this->replier = &replier;
        for (int i = 0; i < perRequest; ++i)
            Send();
        if (perSecond > 0 && !started) {
            started = true;
            // Even with afterMs 0 this waits for the event loop. The clock starts with the ticks
            // and not with the request, so the delay adds nothing to what Steady owes.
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
    void Send() { replier->Reply(*to, make(NextMac(), random), {}); }
    MacAddress NextMac()
    {
        // A new MAC is taken whenever the count is a multiple of repeat: a pool of A and B with
        // repeat 3 gives A A A B B B A. Bursts and steady sends share both counters, so one may
        // carry on a run the other began.
        if (sentOfMac++ % macs.repeat == 0)
            mac = pool.empty() ? FreshMac(random) : pool[size_t(nextInPool++ % pool.size())];
        return mac;
    }

    const int perRequest;
    const int perSecond;
    const int afterMs;
    const MacSource macs;
    const Make make;
    QRandomGenerator random{QRandomGenerator::global()->generate()};
    std::vector<MacAddress> pool;
    quint64 nextInPool = 0;
    quint64 sentOfMac = 0;
    MacAddress mac;
    std::optional<Datagram> to;
    Replier* replier = nullptr;
    QTimer tick;
    QElapsedTimer clock;
    // Counts the steady replies only; bursts are not set against the rate.
    qint64 sent = 0;
    bool started = false;
};

class ForgerSim : public SimulatedService {
public:
    ForgerSim(int perProbe, int probeRate, int perInit, int initRate, int perInitRefused, int refuseRate, int afterMs,
              MacSource macs)
        : discovery(perProbe, probeRate, afterMs, macs, ForgedDiscoveryReply)
        , inited(perInit, initRate, afterMs, macs, ForgedInited)
        , refused(perInitRefused, refuseRate, afterMs, macs, ForgedRefuse)
    {
    }

    void Handle(const Datagram& datagram, Replier& replier) override
    {
        const QByteArray& bytes = datagram.bytes;
        if (bytes.startsWith(kProbeTag)) {
            // Only a probe, with sequence 0 and the broadcast MAC as destination, sets off this
            // flood; a request aimed at a single MAC gets nothing from here.
            const std::optional<ManagementHeader> header = DecodeHeader(bytes.constData(), bytes.size());
            if (header && header->seq == 0 && header->destination == MacAddress::Broadcast())
                discovery.Asked(datagram, replier);
        } else if (bytes.startsWith(kInit)) {
            // One init feeds both floods, whatever MAC it is aimed at.
            inited.Asked(datagram, replier);
            refused.Asked(datagram, replier);
        }
    }

private:
    Flood discovery;
    Flood inited;
    Flood refused;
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
const QCommandLineOption kForgeRefuseOption(
    QStringLiteral("forge-refuse"),
    QStringLiteral("Answer every \"Tolverin init\" with k \"Tolverin refuse\" replies from fresh random\n"
                   "MACs (default 0)."),
    QStringLiteral("k"), QStringLiteral("0"));
const QCommandLineOption kForgeRefuseRateOption(
    QStringLiteral("forge-refuse-rate"),
    QStringLiteral("From the first init on, send r such \"Tolverin refuse\" replies a second to the\n"
                   "last sender of an init (default 0)."),
    QStringLiteral("r"), QStringLiteral("0"));
const QCommandLineOption kForgePoolOption(
    QStringLiteral("forge-pool"),
    QStringLiteral("Take the forged MACs in turn from n made once, rather than a fresh one each time\n"
                   "(default 0: always fresh)."),
    QStringLiteral("n"), QStringLiteral("0"));
const QCommandLineOption kForgeRepeatOption(
    QStringLiteral("forge-repeat"),
    QStringLiteral("Send each forged MAC's reply n times in a row (default 1)."), QStringLiteral("n"),
    QStringLiteral("1"));
const QCommandLineOption kForgeAfterOption(
    QStringLiteral("forge-after"),
    QStringLiteral("Start the steady floods of --forge-rate and --forge-inited-rate s seconds after\n"
                   "the first probe or init rather than at once (default 0)."),
    QStringLiteral("s"), QStringLiteral("0"));

int Count(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    bool ok = false;
    // toInt reports failure for an empty text, for letters and for a number beyond the range of
    // int; these are refused along with negative counts.
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < 0)
        Fail(QStringLiteral("--%1 needs a count of 0 or more").arg(option.names().first()));
    return value;
}

void AddOptions(QCommandLineParser& parser)
{
    // An option missing from this list could not be read: the parser would return an empty text
    // for it, which Count refuses.
    parser.addOptions({kForgeOption, kForgeRateOption, kForgeInitedOption, kForgeInitedRateOption, kForgeRefuseOption,
                       kForgeRefuseRateOption, kForgePoolOption, kForgeRepeatOption, kForgeAfterOption});
}

SimulatedService* Create(const QCommandLineParser& parser, const Json::Value&)
{
    const int repeat = Count(parser, kForgeRepeatOption);
    if (repeat < 1)
        Fail(QStringLiteral("--forge-repeat needs a count of 1 or more"));
    // The constructor takes seven ints in a row, so the compiler would not notice two of them
    // swapped. The order is burst, then rate, for discovery, inited and refuse, and last the
    // delay, turned from seconds into milliseconds.
    return new ForgerSim(Count(parser, kForgeOption), Count(parser, kForgeRateOption),
                         Count(parser, kForgeInitedOption), Count(parser, kForgeInitedRateOption),
                         Count(parser, kForgeRefuseOption), Count(parser, kForgeRefuseRateOption),
                         Count(parser, kForgeAfterOption) * 1000,
                         {Count(parser, kForgePoolOption), repeat});
}

} // namespace

const ServiceFactory kForgerService = {&AddOptions, &Create};
