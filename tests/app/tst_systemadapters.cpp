#include "app/AdapterList.h"

#include "TestSupport.h"

#include <QProcess>
#include <QTest>

#include <net/if.h>

// The real enumeration, inside the private namespace of tests/netns-run.
class SystemAdaptersTest : public QObject {
    Q_OBJECT
private slots:
    void vethEndsListedLoopbackNot();
};

// An alias made the way many guides show, with a label, is an address of the adapter like
// any other.
void SystemAdaptersTest::vethEndsListedLoopbackNot()
{
    REQUIRE_PRIVATE_NETNS();
    QCOMPARE(QProcess::execute(QStringLiteral("ip"),
                               {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.213.0.5/24"),
                                QStringLiteral("dev"), QStringLiteral("vpc"), QStringLiteral("label"),
                                QStringLiteral("vpc:1")}),
             0);
    DiagnosticsRecorder diagnostics;
    SystemAdapterSource source(diagnostics);
    QVERIFY(source.InitSockets());
    AdapterList list(diagnostics);
    const QStringList texts = list.FillAdapterList(source);
    QCOMPARE(texts,
             (QStringList{QStringLiteral("10.213.0.1 / vpc (veth)"), QStringLiteral("10.213.0.5 / vpc (veth)"),
                          QStringLiteral("10.213.0.1 / vpc2 (veth)"), QStringLiteral("10.214.0.1 / vpc2 (veth)")}));
    QCOMPARE(list.Entry(1).mac, list.Entry(0).mac);
    // The same address on two adapters: the entries tell them apart by interface index.
    QCOMPARE(list.Entry(0).interfaceIndex, int(if_nametoindex("vpc")));
    QCOMPARE(list.Entry(2).interfaceIndex, int(if_nametoindex("vpc2")));
    QCOMPARE(diagnostics.text, QByteArray());

    const QByteArray expectedMac = QByteArray::fromHex([] {
        QFile file(QStringLiteral("/sys/class/net/vpc/address"));
        file.open(QIODevice::ReadOnly);
        return file.readAll().trimmed().replace(':', "");
    }());
    const int vpc = int(texts.indexOf(QStringLiteral("10.213.0.1 / vpc (veth)")));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(list.Entry(vpc).mac.data()), 6), expectedMac);
}

QTEST_GUILESS_MAIN(SystemAdaptersTest)
#include "tst_systemadapters.moc"
