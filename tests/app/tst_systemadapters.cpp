#include "app/AdapterList.h"

#include "TestSupport.h"

#include <QTest>

// The real enumeration, inside the private namespace of tests/netns-run.
class SystemAdaptersTest : public QObject {
    Q_OBJECT
private slots:
    void vethEndListedLoopbackNot();
};

void SystemAdaptersTest::vethEndListedLoopbackNot()
{
    REQUIRE_PRIVATE_NETNS();
    SystemAdapterSource source;
    QVERIFY(source.InitSockets());
    AdapterList list;
    const QStringList texts = list.FillAdapterList(source);
    QVERIFY2(texts.contains(QStringLiteral("10.213.0.1 / vpc (veth)")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY2(texts.contains(QStringLiteral("10.213.0.2 / vdev (veth)")), qPrintable(texts.join(QLatin1Char('|'))));
    for (const QString& text : texts)
        QVERIFY2(!text.contains(QStringLiteral("127.0.0.1")) && !text.contains(QStringLiteral(" / lo ")), qPrintable(text));

    const QByteArray expectedMac = QByteArray::fromHex(
        [] {
            QFile file(QStringLiteral("/sys/class/net/vpc/address"));
            file.open(QIODevice::ReadOnly);
            return file.readAll().trimmed().replace(':', "");
        }());
    const int vpc = int(texts.indexOf(QStringLiteral("10.213.0.1 / vpc (veth)")));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(list.Mac(vpc).data()), 6), expectedMac);
}

QTEST_GUILESS_MAIN(SystemAdaptersTest)
#include "tst_systemadapters.moc"
