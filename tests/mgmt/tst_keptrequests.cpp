// The kept-request table on its own, with a clock the test sets: sequence numbers, keys,
// numbers passed over while their keys are kept, the purge and forgetting a device.
#include "mgmt/KeptRequests.h"
#include "mgmt/ManagementHeader.h"

#include <QTest>

#include <ctime>

namespace {

constexpr MacAddress kDevice(0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcc);
constexpr MacAddress kOther(0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcd);

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', QByteArray()));
}

// A table on clocks that stand where the test puts them.
struct Table {
    QTime now{10, 0, 0};
    std::chrono::steady_clock::time_point steadyNow{};
    KeptRequests requests{[this] { return now; }, [this] { return steadyNow; }};
};

QStringList Keys(const KeptRequests& requests)
{
    QStringList keys;
    for (const auto& entry : requests.Kept())
        keys << entry.first.Text();
    return keys;
}

} // namespace

class TestKeptRequests : public QObject {
    Q_OBJECT
private slots:
    // The number a request goes out with, as it stands in the datagram's header.
    void sequenceNumbers_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<QByteArray>("sentSeq");
        QTest::newRow("first after construction") << 1 << Hex("0200");
        QTest::newRow("least significant byte first") << 0x1233 << Hex("3412");
        QTest::newRow("last before the wrap") << 65533 << Hex("feff");
        QTest::newRow("after 65534 comes 2") << 65534 << Hex("0200");
    }
    void sequenceNumbers()
    {
        QFETCH(int, counter);
        QFETCH(QByteArray, sentSeq);
        Table table;
        table.requests.SetLastSeq(counter);
        const int seq = table.requests.Keep(kDevice, QByteArrayLiteral("x"));
        QVERIFY(seq > 0);
        QCOMPARE(table.requests.LastSeq(), seq);
        QCOMPARE(ManagementDatagram({quint16(seq), kDevice, kDevice}).mid(10, 2).toHex(), sentSeq.toHex());
    }

    // The key of every kept request and of every reply that looks one up.
    void keyText_data()
    {
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<int>("seq");
        QTest::addColumn<QString>("key");
        QTest::newRow("one digit") << Hex("001122aabbcc") << 258 << QStringLiteral("001122aabbcc_2");
        QTest::newRow("low byte zero") << Hex("001122aabbcc") << 256 << QStringLiteral("001122aabbcc_0");
        QTest::newRow("two digits") << Hex("0a0b0c0d0e0f") << 10 << QStringLiteral("0a0b0c0d0e0f_10");
        QTest::newRow("99") << Hex("f0e1d2c3b4a5") << 99 << QStringLiteral("f0e1d2c3b4a5_99");
        QTest::newRow("low byte alone") << Hex("ffffffffffff") << 0x1105 << QStringLiteral("ffffffffffff_5");
        QTest::newRow("three digits, zero inside") << Hex("000000000001") << 105 << QStringLiteral("000000000001_105");
        QTest::newRow("255") << Hex("7f8090a0b0c0") << 65535 << QStringLiteral("7f8090a0b0c0_255");
    }
    void keyText()
    {
        QFETCH(QByteArray, mac);
        QFETCH(int, seq);
        QFETCH(QString, key);
        QCOMPARE(KeptRequests::KeyText(MacAddress::FromBytes(mac.constData()), seq), key);
    }

    void keptRecord()
    {
        Table table;
        table.now = QTime(10, 7, 30);
        table.requests.SetLastSeq(257);
        RequestKey key;
        QCOMPARE(table.requests.Keep(kDevice, QByteArrayLiteral("GET /kept"), &key), 258);
        QCOMPARE(key.Text(), QStringLiteral("001122aabbcc_2"));
        const msgInfo& kept = table.requests.Kept().at(key);
        QVERIFY(kept.key == key);
        QVERIFY(kept.mac == kDevice);
        QCOMPARE(int(kept.seq), 2);
        QCOMPARE(kept.request, QByteArrayLiteral("GET /kept"));
        QCOMPARE(kept.time, QTime(10, 7, 30));
    }

    // With the counter at `counter`, the device holds the keys of the low bytes `kept`; the
    // next request goes out with `expected`, or is refused (-16) with every low byte held.
    void keptNumbersArePassedOver_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<QList<int>>("kept");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("counterAfter");
        QList<int> all;
        for (int low = 0; low < 256; ++low)
            all << low;
        QTest::newRow("next number free") << 513 << QList<int>{5} << 514 << 514;
        QTest::newRow("next number's key kept") << 513 << QList<int>{2, 3} << 516 << 516;
        QTest::newRow("passed over across the wrap") << 65533 << QList<int>{254} << 2 << 2;
        QTest::newRow("every low byte kept") << 513 << all << -16 << 513 + 256;
    }
    void keptNumbersArePassedOver()
    {
        QFETCH(int, counter);
        QFETCH(QList<int>, kept);
        QFETCH(int, expected);
        QFETCH(int, counterAfter);
        Table table;
        for (int low : kept) {
            table.requests.SetLastSeq(low + 255); // the next number has that low byte
            QVERIFY(table.requests.Keep(kDevice, QByteArrayLiteral("GET /kept")) > 0);
        }
        const size_t keptBefore = table.requests.Kept().size();
        table.requests.SetLastSeq(counter);
        QCOMPARE(table.requests.Keep(kDevice, QByteArrayLiteral("GET /next")), expected);
        QCOMPARE(table.requests.LastSeq(), counterAfter);
        QCOMPARE(table.requests.Kept().size(), keptBefore + (expected > 0 ? 1 : 0));
        // Another device is not held up by this one's keys.
        QVERIFY(table.requests.Keep(kOther, QByteArrayLiteral("GET /x")) > 0);
    }

    // Only the minute of the hour counts, without wrap-around.
    void purge_data()
    {
        QTest::addColumn<QTime>("keptAt");
        QTest::addColumn<QTime>("probeAt");
        QTest::addColumn<bool>("survives");
        QTest::newRow("same minute") << QTime(10, 5, 59) << QTime(10, 5, 59) << true;
        QTest::newRow("next minute, last second") << QTime(10, 5, 59) << QTime(10, 6, 59) << true;
        QTest::newRow("two minutes on") << QTime(10, 5, 59) << QTime(10, 7, 0) << false;
        QTest::newRow("minute 59, then minute 0") << QTime(10, 59, 30) << QTime(11, 0, 0) << false;
        QTest::newRow("minute 0, then minute 1") << QTime(11, 0, 0) << QTime(11, 1, 59) << true;
        QTest::newRow("clock set back a minute") << QTime(10, 6, 0) << QTime(10, 5, 0) << true;
        QTest::newRow("clock set back two minutes") << QTime(10, 6, 0) << QTime(10, 4, 59) << false;
    }
    void purge()
    {
        QFETCH(QTime, keptAt);
        QFETCH(QTime, probeAt);
        QFETCH(bool, survives);
        Table table;
        table.now = keptAt;
        QVERIFY(table.requests.Keep(kDevice, QByteArrayLiteral("GET /old")) > 0);
        table.now = probeAt;
        table.requests.Purge();
        QCOMPARE(table.requests.Kept().size(), size_t(survives ? 1 : 0));
    }

    // Forgetting a device takes all of its keys and none of another's, even one whose MAC
    // text begins the same way.
    void forgetOneDevice()
    {
        Table table;
        for (int i = 0; i < 3; ++i)
            QVERIFY(table.requests.Keep(kDevice, QByteArrayLiteral("GET /a")) > 0);
        QVERIFY(table.requests.Keep(kOther, QByteArrayLiteral("GET /b")) > 0);
        QStringList forgotten;
        for (const RequestKey& key : table.requests.Forget(kDevice))
            forgotten << key.Text();
        QCOMPARE(forgotten, (QStringList{QStringLiteral("001122aabbcc_2"), QStringLiteral("001122aabbcc_3"),
                                         QStringLiteral("001122aabbcc_4")}));
        QCOMPARE(Keys(table.requests), QStringList{QStringLiteral("001122aabbcd_5")});
        QVERIFY(table.requests.Forget(kDevice).empty());
    }

    // A reply is awaited from the moment its request left, not from when it was kept: a
    // request waiting for its turn awaits nothing yet. It holds a place in flight until its
    // reply comes, it is forgotten, or it grows older than the window; the device's oldest
    // request that left says since when the device is awaited.
    void awaitedReplies()
    {
        using namespace std::chrono_literals;
        constexpr auto kWindow = 250ms;
        Table table;
        RequestKey first;
        RequestKey second;
        RequestKey other;
        QVERIFY(table.requests.Keep(kDevice, QByteArrayLiteral("GET /a"), &first) > 0);
        QVERIFY(table.requests.Keep(kDevice, QByteArrayLiteral("GET /b"), &second) > 0);
        QVERIFY(table.requests.Keep(kOther, QByteArrayLiteral("GET /c"), &other) > 0);
        QCOMPARE(table.requests.InFlight(kWindow), 0);
        QVERIFY(table.requests.Awaited(kDevice).kept && !table.requests.Awaited(kDevice).since);

        table.steadyNow += 1s;
        const auto firstLeft = table.steadyNow;
        table.requests.Sent(first, 1s);
        table.steadyNow += 100ms;
        table.requests.Sent(second, 1s);
        table.requests.Sent(other, 1s);
        QCOMPARE(table.requests.InFlight(kWindow), 3);
        QCOMPARE(table.requests.Awaited(kDevice).since, std::optional(firstLeft));

        QVERIFY(table.requests.Answered(first));
        QVERIFY(!table.requests.Answered(first));
        QCOMPARE(table.requests.InFlight(kWindow), 2);
        QCOMPARE(table.requests.Awaited(kDevice).since, std::optional(firstLeft + 100ms));

        // Late: no longer in flight, still kept and awaited.
        table.steadyNow += 251ms;
        QCOMPARE(table.requests.InFlight(kWindow), 0);
        QVERIFY(!table.requests.Answered(second));
        QCOMPARE(table.requests.Kept().size(), size_t(1));

        // A key kept anew after its first request was answered counts once, from its own send.
        RequestKey again;
        table.steadyNow += KeptRequests::kReserved;
        table.requests.SetLastSeq(1);
        QVERIFY(table.requests.Keep(kDevice, QByteArrayLiteral("GET /d"), &again) > 0);
        QVERIFY(again == first);
        table.requests.Sent(again, 1s);
        QCOMPARE(table.requests.InFlight(kWindow), 1);
        QCOMPARE(table.requests.Forget(kDevice).size(), size_t(1));
        QCOMPARE(table.requests.InFlight(kWindow), 0);
        QVERIFY(!table.requests.Awaited(kDevice).kept && !table.requests.Awaited(kDevice).since);
        QVERIFY(table.requests.Awaited(kOther).since);
    }

    // The key of a request answered or forgotten is not used again for its device while a late
    // or second answer to it can come: the next number with that low byte is passed over for
    // that device alone, and is free again once the window is past.
    void freedKeyIsReservedForTheLossWindow_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered") << true;
        QTest::newRow("forgotten") << false;
    }
    void freedKeyIsReservedForTheLossWindow()
    {
        QFETCH(bool, answered);
        Table table;
        RequestKey key;
        QCOMPARE(table.requests.Keep(kDevice, QByteArrayLiteral("first"), &key), 2);
        if (answered)
            QVERIFY(!table.requests.Answered(key));
        else
            QCOMPARE(table.requests.Forget(kDevice).size(), size_t(1));
        QVERIFY(table.requests.Kept().empty());

        // The shared counter comes round to low byte 2 at 258.
        table.requests.SetLastSeq(257);
        QCOMPARE(table.requests.Keep(kDevice, QByteArrayLiteral("next")), 259);
        table.requests.SetLastSeq(257);
        QCOMPARE(table.requests.Keep(kOther, QByteArrayLiteral("other device")), 258);

        table.steadyNow += KeptRequests::kReserved - std::chrono::milliseconds(1);
        table.requests.SetLastSeq(513);
        // 514 is still reserved and 515 kept.
        QCOMPARE(table.requests.Keep(kDevice, QByteArrayLiteral("still reserved")), 516);
        table.steadyNow += std::chrono::milliseconds(1);
        table.requests.SetLastSeq(769);
        QCOMPARE(table.requests.Keep(kDevice, QByteArrayLiteral("free again")), 770);
    }

    // Kept requests age by the local clock: in a zone half an hour off a whole hour from UTC
    // the purge's minutes are the local ones.
    void clockIsTheLocalTime()
    {
        const QByteArray zone = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "XST-5:30");
        tzset();
        const QTime before = QTime::currentTime();
        const QTime local = KeptRequests::LocalTime();
        const QTime after = QTime::currentTime();
        if (hadZone)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
        tzset();
        if (after < before)
            QSKIP("the clock passed midnight");
        QVERIFY2(
            before <= local && local <= after,
            qPrintable(
                QStringLiteral("%1 not within %2 .. %3").arg(local.toString(), before.toString(), after.toString())));
    }
};

QTEST_GUILESS_MAIN(TestKeptRequests)
#include "tst_keptrequests.moc"
