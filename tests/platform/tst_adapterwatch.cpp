// The adapter watch against the kernel of a private namespace: it follows the PC's adapter
// as a cable in a technician's hand moves, reads only what the kernel sent and only what a
// message holds, and decides on the adapter's state by asking, never by one announcement.
#include "TestSupport.h"

#include "platform/AdapterWatch.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

using State = AdapterWatch::State;

quint32 Ipv4(const char* dotted)
{
    quint32 value = 0;
    for (const QString& part : QString::fromLatin1(dotted).split(QLatin1Char('.')))
        value = value << 8 | part.toUInt();
    return value;
}

// One routing message: a header that states `statedLength` and `payload` bytes after it.
std::vector<char> Message(quint16 type, quint32 statedLength, const QByteArray& payload)
{
    std::vector<char> bytes(NLMSG_HDRLEN + size_t(payload.size()));
    nlmsghdr header{};
    header.nlmsg_len = statedLength;
    header.nlmsg_type = type;
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + NLMSG_HDRLEN, payload.constData(), size_t(payload.size()));
    return bytes;
}

QByteArray LinkPayload(int index)
{
    ifinfomsg link{};
    link.ifi_index = index;
    return QByteArray(reinterpret_cast<const char*>(&link), sizeof link);
}

QByteArray AddressPayload(int index)
{
    ifaddrmsg address{};
    address.ifa_family = AF_INET;
    address.ifa_index = unsigned(index);
    return QByteArray(reinterpret_cast<const char*>(&address), sizeof address);
}

std::vector<char> Joined(std::initializer_list<std::vector<char>> messages)
{
    std::vector<char> bytes;
    for (const std::vector<char>& message : messages) {
        bytes.insert(bytes.end(), message.begin(), message.end());
        bytes.resize(NLMSG_ALIGN(bytes.size()));
    }
    return bytes;
}

// The routing socket's port of the one watch or listener this process holds: the only socket
// in the namespace that listens to link and IPv4 address announcements.
quint32 WatchPort()
{
    QFile table(QStringLiteral("/proc/net/netlink"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    const quint32 groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sk, Eth, Pid, Groups, ...
        if (fields.size() > 3 && fields[1] == "0" && fields[3].toUInt(nullptr, 16) == groups)
            return fields[2].toUInt();
    }
    return 0;
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

// Sends the routing socket at `port` a link deletion and an address deletion of the PC's
// adapter from a process's own routing socket, as root in the namespace may.
bool ForgeDeletions(quint32 port)
{
    // Port 0 is the kernel's, which would carry the deletions out.
    if (port == 0)
        return false;
    const int forger = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (forger < 0)
        return false;
    sockaddr_nl to{};
    to.nl_family = AF_NETLINK;
    to.nl_pid = port;
    const std::vector<char> forged =
        Joined({Message(RTM_DELLINK, NLMSG_LENGTH(sizeof(ifinfomsg)), LinkPayload(PcInterface())),
                Message(RTM_DELADDR, NLMSG_LENGTH(sizeof(ifaddrmsg)), AddressPayload(PcInterface()))});
    const ssize_t sent =
        ::sendto(forger, forged.data(), forged.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(forger);
    return sent == ssize_t(forged.size());
}

} // namespace

class AdapterWatchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }
    void concernsReadsOnlyWhatIsThere_data();
    void concernsReadsOnlyWhatIsThere();
    void followsLinkAndAddress();
    void otherPrefixOfTheAddressGoes();
    void forgedDeletionChangesNothing();
    void forgedAnnouncementIsNotHeard();
    void interfaceGone();
};

void AdapterWatchTest::concernsReadsOnlyWhatIsThere_data()
{
    constexpr int kOurs = 7;
    QTest::addColumn<std::vector<char>>("bytes");
    QTest::addColumn<bool>("concerns");
    const quint32 linkLength = NLMSG_LENGTH(sizeof(ifinfomsg));
    const quint32 addressLength = NLMSG_LENGTH(sizeof(ifaddrmsg));
    QTest::newRow("link of ours") << Message(RTM_NEWLINK, linkLength, LinkPayload(kOurs)) << true;
    QTest::newRow("link of another") << Message(RTM_DELLINK, linkLength, LinkPayload(kOurs + 1)) << false;
    QTest::newRow("of no interface") << Message(RTM_NEWLINK, linkLength, LinkPayload(0)) << false;
    QTest::newRow("address of ours, after another's")
        << Joined({Message(RTM_NEWLINK, linkLength, LinkPayload(kOurs + 1)),
                   Message(RTM_DELADDR, addressLength, AddressPayload(kOurs))})
        << true;
    // The buffer ends right after a header that claims no payload: nothing past it is read.
    QTest::newRow("header only at the end of a full read")
        << Joined({Message(RTM_NEWLINK, linkLength, LinkPayload(kOurs + 1)), Message(RTM_DELLINK, NLMSG_HDRLEN, {})})
        << false;
    QTest::newRow("stated length short of the payload")
        << Message(RTM_DELADDR, NLMSG_HDRLEN + 2, AddressPayload(kOurs).left(2)) << false;
    QTest::newRow("stated length past the buffer")
        << Message(RTM_DELLINK, linkLength + 64, LinkPayload(kOurs)) << false;
    QTest::newRow("stated length below a header") << Message(RTM_DELLINK, 4, LinkPayload(kOurs)) << false;
    QTest::newRow("half a header") << std::vector<char>(NLMSG_HDRLEN / 2, 0) << false;
}

// The buffers are exactly as long as their bytes, so a read past them is the sanitiser's to see.
void AdapterWatchTest::concernsReadsOnlyWhatIsThere()
{
    QFETCH(std::vector<char>, bytes);
    QFETCH(bool, concerns);
    const std::vector<char> exact(bytes.begin(), bytes.end());
    QCOMPARE(AdapterWatch::Concerns(exact.data(), exact.size(), 7), concerns);
}

// A radio power-cycled on a direct cable, and a network manager that takes the address with
// the carrier and hands out another: each step is one change, none is the end.
void AdapterWatchTest::followsLinkAndAddress()
{
    AdapterWatch watch(PcInterface(), Ipv4("10.213.0.1"));
    QCOMPARE(watch.Current(), State::Ready);
    QCOMPARE(watch.Address(), Ipv4("10.213.0.1"));
    QSignalSpy changes(&watch, &AdapterWatch::Changed);
    {
        const NetworkChange pulled(QStringLiteral("link vdev down"), QStringLiteral("link vdev up"));
        QVERIFY(pulled.Made());
        QTRY_COMPARE(watch.Current(), State::NoLink);
    }
    QTRY_COMPARE(watch.Current(), State::Ready);
    QCOMPARE(watch.Address(), Ipv4("10.213.0.1"));
    {
        const NetworkChange removed(QStringLiteral("addr del 10.213.0.1/24 vpc"),
                                    QStringLiteral("addr add 10.213.0.1/24 vpc"));
        QVERIFY(removed.Made());
        QTRY_COMPARE(watch.Current(), State::NoAddress);
        QVERIFY(ChangeNetwork(QStringLiteral("addr add 10.213.0.9/24 vpc")));
        QTRY_COMPARE(watch.Current(), State::Ready);
        QCOMPARE(watch.Address(), Ipv4("10.213.0.9"));
        QVERIFY(ChangeNetwork(QStringLiteral("addr del 10.213.0.9/24 vpc")));
        QTRY_COMPARE(watch.Current(), State::NoAddress);
    }
    // The address it was held at comes back: the watch is on it again.
    QTRY_COMPARE(watch.Current(), State::Ready);
    QCOMPARE(watch.Address(), Ipv4("10.213.0.1"));
    QList<State> seen;
    for (const QList<QVariant>& change : changes)
        seen << change.at(0).value<State>();
    QCOMPARE(seen, (QList<State>{State::NoLink, State::Ready, State::NoAddress, State::Ready, State::NoAddress,
                                 State::Ready}));
}

// 10.213.0.1/16 goes while 10.213.0.1/24 stays on the adapter: the address is still there.
void AdapterWatchTest::otherPrefixOfTheAddressGoes()
{
    QVERIFY(ChangeNetwork(QStringLiteral("addr add 10.213.0.1/16 vpc")));
    AdapterWatch watch(PcInterface(), Ipv4("10.213.0.1"));
    QSignalSpy changes(&watch, &AdapterWatch::Changed);
    QVERIFY(ChangeNetwork(QStringLiteral("addr del 10.213.0.1/16 vpc")));
    QTest::qWait(500);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(watch.Current(), State::Ready);
    QCOMPARE(watch.Address(), Ipv4("10.213.0.1"));
}

// Root in the namespace sends the watch a link deletion of its adapter and an address
// deletion: the kernel said neither, and nothing changes.
void AdapterWatchTest::forgedDeletionChangesNothing()
{
    if (!IsRoot())
        QSKIP("sending to another process's routing socket needs CAP_NET_ADMIN");
    AdapterWatch watch(PcInterface(), Ipv4("10.213.0.1"));
    QSignalSpy changes(&watch, &AdapterWatch::Changed);
    QVERIFY(ForgeDeletions(WatchPort()));
    QTest::qWait(500);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(watch.Current(), State::Ready);
}

// The same forgery sent to the adapter list's listener: the list is not read again for it,
// as it is for what the kernel announces.
void AdapterWatchTest::forgedAnnouncementIsNotHeard()
{
    if (!IsRoot())
        QSKIP("sending to another process's routing socket needs CAP_NET_ADMIN");
    AdapterChanges listener;
    QSignalSpy changes(&listener, &AdapterChanges::Changed);
    QVERIFY(ForgeDeletions(WatchPort()));
    QTest::qWait(500);
    QCOMPARE(changes.count(), 0);
    QVERIFY(ChangeNetwork(QStringLiteral("addr add 10.213.0.9/24 vpc")));
    QVERIFY(ChangeNetwork(QStringLiteral("addr del 10.213.0.9/24 vpc")));
    QTRY_VERIFY(changes.count() > 0);
}

// A USB adapter pulled out: its interface goes, and that is said once.
void AdapterWatchTest::interfaceGone()
{
    QVERIFY(ChangeNetwork(QStringLiteral("pair add vpc3")));
    const int index = int(if_nametoindex("vpc3"));
    QVERIFY(index > 0);
    AdapterWatch watch(index, 0);
    QSignalSpy changes(&watch, &AdapterWatch::Changed);
    QVERIFY(ChangeNetwork(QStringLiteral("pair del vpc3")));
    QTRY_COMPARE(watch.Current(), State::Gone);
    QTest::qWait(300);
    QCOMPARE(changes.count(), 1);
}

QTEST_GUILESS_MAIN(AdapterWatchTest)
#include "tst_adapterwatch.moc"
