/*
 * Checks how AdapterList turns adapter records into display texts and entries, feeding it from a
 * fake source instead of real interfaces. The table-driven test covers which adapters appear, in
 * what order and with what text; the others cover the data behind an entry, a failed enumeration
 * and an address that cannot be written as text.
 */
#include "app/AdapterList.h"

#include "FakeAdapterSource.h"

#include <QTest>

// Lets the record vector travel through the QTest data table, from addColumn to QFETCH.
Q_DECLARE_METATYPE(std::vector<AdapterRecord>)

class AdapterListTest : public QObject {
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
    void entriesCarryAddressAndHardwareAddress();
    void failedEnumerationLeavesListEmpty();
    void unwritableAddressShowsAdapterAlone();
};

void AdapterListTest::entries_data()
{
    QTest::addColumn<std::vector<AdapterRecord>>("records");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("address first") << std::vector<AdapterRecord>{WiredAdapter(
        "Local Area Connection", "Example Gigabit Controller",
        {"10.0.0.5"})} << QStringList{QStringLiteral("10.0.0.5 / Local Area Connection (Example Gigabit Controller)")};

    // The first three records each have an address and differ from a listed adapter in one
    // respect: wireless, not up, or loopback hardware. If the list stopped checking one of these,
    // an extra text would appear.
    AdapterRecord wireless = WiredAdapter("wlan0", "Radio", {"192.168.1.2"});
    wireless.wireless = true;
    AdapterRecord down = WiredAdapter("eth1", "No cable", {"192.168.2.2"});
    down.operationalUp = false;
    AdapterRecord loopback = WiredAdapter("lo", "", {"127.0.0.1"});
    loopback.hardwareType = ARPHRD_LOOPBACK;
    QTest::newRow("wireless, down and loopback skipped")
        << std::vector<AdapterRecord>{wireless, down, loopback, WiredAdapter("eth0", "e1000e", {"10.1.1.1"})}
        << QStringList{QStringLiteral("10.1.1.1 / eth0 (e1000e)")};

    QTest::newRow("no IPv4 address, no entry")
        << std::vector<AdapterRecord>{WiredAdapter("eth0", "e1000e", {})} << QStringList{};

    QTest::newRow("two addresses, two entries in order")
        << std::vector<AdapterRecord>{WiredAdapter("eth0", "e1000e", {"192.168.1.10", "10.0.0.1"}),
                                      WiredAdapter("eth1", "r8169", {"172.16.0.1"})}
        << QStringList{QStringLiteral("192.168.1.10 / eth0 (e1000e)"), QStringLiteral("10.0.0.1 / eth0 (e1000e)"),
                       QStringLiteral("172.16.0.1 / eth1 (r8169)")};
}

void AdapterListTest::entries()
{
    QFETCH(std::vector<AdapterRecord>, records);
    QFETCH(QStringList, texts);
    FakeAdapterSource source;
    source.records = records;
    // Declared before the list that is constructed with it, so it is destroyed after the list.
    DiagnosticsRecorder diagnostics;
    AdapterList list(diagnostics);
    QCOMPARE(list.FillAdapterList(source), texts);
    QCOMPARE(list.Count(), texts.size());
}

void AdapterListTest::entriesCarryAddressAndHardwareAddress()
{
    FakeAdapterSource source;
    // An 8-byte hardware address: only its first 6 bytes are handed on.
    source.records = {WiredAdapter("eth0", "e1000e", {"192.168.1.10", "10.0.0.1"}),
                      WiredAdapter("ib0", "long", {"10.9.9.9"}, QByteArray::fromHex("a0b1c2d3e4f5a6b7"))};
    DiagnosticsRecorder diagnostics;
    AdapterList list(diagnostics);
    list.FillAdapterList(source);
    // Two addresses on eth0 and one on ib0 give three entries, so indices 0 and 1 share one
    // hardware address and index 2 belongs to ib0.
    QCOMPARE(list.Count(), 3);
    const MacAddress first(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
    QCOMPARE(list.Entry(0).mac, first);
    QCOMPARE(list.Entry(1).mac, first);
    const MacAddress cut(0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5);
    QCOMPARE(list.Entry(2).mac, cut);
    QCOMPARE(list.Entry(1).address, QStringLiteral("10.0.0.1"));
}

void AdapterListTest::failedEnumerationLeavesListEmpty()
{
    FakeAdapterSource source;
    // A usable adapter is present, so the empty result can come only from the failed enumeration.
    source.records = {WiredAdapter("eth0", "e1000e", {"10.0.0.1"})};
    source.enumerationWorks = false;
    DiagnosticsRecorder diagnostics;
    AdapterList list(diagnostics);
    QVERIFY(list.FillAdapterList(source).isEmpty());
    QCOMPARE(list.Count(), 0);
}

void AdapterListTest::unwritableAddressShowsAdapterAlone()
{
    FakeAdapterSource source;
    source.records = {WiredAdapter("eth0", "e1000e", {"10.0.0.1", "10.0.0.2"})};
    // Only the first address gets an unusable family. The second stays writable, which shows that
    // a failure costs one entry its address text and leaves the adapter's other entry intact.
    source.records[0].ipv4Addresses[0].sin_family = AF_UNSPEC;
    DiagnosticsRecorder diagnostics;
    AdapterList list(diagnostics);
    QCOMPARE(list.FillAdapterList(source),
             (QStringList{QStringLiteral("eth0 (e1000e)"), QStringLiteral("10.0.0.2 / eth0 (e1000e)")}));
    // The whole recorded text is compared, so exactly one message is expected, for the one bad
    // address. On Linux, 22 is EINVAL.
    QCOMPARE(diagnostics.text, QByteArray("WSAAddressToString() failed with error code 22\n"));
    // Still the adapter's entry, with its hardware address.
    QCOMPARE(list.Entry(0).mac, MacAddress(0x00, 0x11, 0x22, 0x33, 0x44, 0x55));
}

QTEST_GUILESS_MAIN(AdapterListTest)
#include "tst_adapterlist.moc"
