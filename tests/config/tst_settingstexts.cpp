// The settings texts go to devices byte for byte, so they are checked whole against the
// golden files, and member by member (values and JSON types) for the other combinations.
#include "TestSupport.h"
#include "config/NetworkSettings.h"
#include "config/WirelessSettings.h"

#include <QTest>
#include <json/json.h>

// Runs the builders of the network and wireless settings texts on tables of inputs and compares
// what they return with a stored file or with JSON written in the row. Each test function has a
// partner ending in _data, which Qt Test calls first to fill the table; the function then runs
// once per row and fetches the columns by name. The golden tests compare the raw text, so member
// order and spacing count, while the other two parse both sides and compare values. The metatype
// declaration lets a table column carry a whole NetworkSettings.
Q_DECLARE_METATYPE(NetworkSettings)

namespace Json {
// Lets QCOMPARE show both sides of a mismatch.
char* toString(const Value& value)
{
    // Qt Test frees the returned text with delete[], so it must be a copy of its own; the
    // temporary string is gone after this statement.
    return qstrdup(value.toStyledString().c_str());
}
} // namespace Json

namespace {

// Comparing parsed values makes member order and spacing irrelevant but keeps the types: the
// string "27" does not equal the number 27. Text that does not parse is only warned about here;
// the caller still gets a value back.
Json::Value parsed(const QString& text)
{
    Json::Value value;
    const std::string bytes = text.toStdString();
    if (!Json::Reader().parse(bytes, value))
        qWarning("not JSON: %s", bytes.c_str());
    return value;
}

// The address and netmask are fixed, so rows differ just in the arguments. With the defaults,
// management is neither set nor enabled and the server is empty.
NetworkSettings network(const char* gateway, const char* dns, bool set = false, bool enable = false,
                        const char* server = "")
{
    NetworkSettings settings;
    settings.ip = QStringLiteral("192.168.255.10");
    settings.netmask = QStringLiteral("255.255.255.0");
    settings.gateway = QString::fromUtf8(gateway);
    settings.dns = QString::fromUtf8(dns);
    settings.setManagement = set;
    settings.remoteEnabled = enable;
    settings.server = QString::fromUtf8(server);
    return settings;
}

} // namespace

class TestSettingsTexts : public QObject {
    Q_OBJECT
private slots:
    void networkGolden_data()
    {
        // Column names and types must match the QFETCH calls in the test, and each row streams its
        // values in this column order.
        QTest::addColumn<NetworkSettings>("settings");
        QTest::addColumn<QString>("file");
        QTest::newRow("defaults only") << network("0.0.0.0", "0.0.0.0")
                                       << QStringLiteral("config-network-defaults.json");
        QTest::newRow("every member") << network("192.168.255.1", "192.168.255.1", true, true, "192.168.255.2")
                                      << QStringLiteral("config-network-full.json");
    }
    void networkGolden()
    {
        QFETCH(NetworkSettings, settings);
        QFETCH(QString, file);
        QCOMPARE(BuildNetworkSettings(settings), ReadTestData(file));
    }

    void networkMembers_data()
    {
        QTest::addColumn<NetworkSettings>("settings");
        QTest::addColumn<QString>("expected");
        // Two members without braces, put in for %1 below, so each row spells out only what
        // differs.
        const QString bridge = QStringLiteral(R"("ip":"192.168.255.10","netmask":"255.255.255.0")");
        QTest::newRow("gateway without dns")
            << network("10.0.0.1", "0.0.0.0")
            << QStringLiteral(R"({"net":{"bridge":{"gateway":"10.0.0.1",%1}}})").arg(bridge);
        QTest::newRow("dns without gateway")
            << network("0.0.0.0", "10.0.0.53")
            << QStringLiteral(R"({"net":{"bridge":{"dns":"10.0.0.53",%1}}})").arg(bridge);
        // With enable false the server is dropped, although "mgmt.example" was given.
        QTest::newRow("set without enable drops the server")
            << network("0.0.0.0", "0.0.0.0", true, false, "mgmt.example")
            << QStringLiteral(R"({"net":{"bridge":{%1}},"sys":{"management":{"remote":{"enable":false}}}})")
                   .arg(bridge);
        // Once enabled, the server member is sent even when empty.
        QTest::newRow("enable with an empty server")
            << network("0.0.0.0", "0.0.0.0", true, true, "")
            << QStringLiteral(R"({"net":{"bridge":{%1}},"sys":{"management":{"remote":{"enable":true,"server":""}}}})")
                   .arg(bridge);
        // The set flag decides whether "sys" appears at all; enable and server alone add nothing.
        QTest::newRow("enable without set sends no management")
            << network("0.0.0.0", "0.0.0.0", false, true, "mgmt.example")
            << QStringLiteral(R"({"net":{"bridge":{%1}}})").arg(bridge);
        NetworkSettings blank = network("0.0.0.0", "0.0.0.0");
        blank.ip = blank.netmask = QStringLiteral("0.0.0.0");
        QTest::newRow("blank ip and netmask still sent")
            << blank << QStringLiteral(R"({"net":{"bridge":{"ip":"0.0.0.0","netmask":"0.0.0.0"}}})");
    }
    void networkMembers()
    {
        QFETCH(NetworkSettings, settings);
        QFETCH(QString, expected);
        QCOMPARE(parsed(BuildNetworkSettings(settings)), parsed(expected));
    }

    void wirelessGolden_data()
    {
        QTest::addColumn<QString>("txPower");
        QTest::addColumn<QString>("bandwidth");
        QTest::addColumn<QString>("distance");
        QTest::addColumn<QString>("file");
        // The leading space belongs to both labels, and the Chinese one has full-width brackets.
        const QString english = QStringLiteral(" (Don't Modify)");
        const QString chinese = QStringLiteral(" （不修改）");
        QTest::newRow("20 dBm, 20/40, 3000 m")
            << QStringLiteral("20 dBm") << QStringLiteral("20/40") << QStringLiteral("3000 m")
            << QStringLiteral("config-wireless-chosen.json");
        // Both languages share one golden file, so either label must give the same bytes.
        QTest::newRow("nothing changed, English")
            << english << english << english << QStringLiteral("config-wireless-unchanged.json");
        QTest::newRow("nothing changed, Chinese")
            << chinese << chinese << chinese << QStringLiteral("config-wireless-unchanged.json");
    }
    void wirelessGolden()
    {
        QFETCH(QString, txPower);
        QFETCH(QString, bandwidth);
        QFETCH(QString, distance);
        QFETCH(QString, file);
        QCOMPARE(BuildWirelessSettings(txPower, bandwidth, distance), ReadTestData(file));
    }

    void wirelessValues_data()
    {
        QTest::addColumn<QString>("txPower");
        QTest::addColumn<QString>("bandwidth");
        QTest::addColumn<QString>("distance");
        QTest::addColumn<QString>("radio");
        const QString unchanged = QStringLiteral(" (Don't Modify)");
        // The unit is cut off: "27 dBm" becomes "27". The two unchanged settings add no member,
        // while the radio's name is still sent.
        QTest::newRow("27 dBm is the string 27") << QStringLiteral("27 dBm") << unchanged << unchanged
                                                 << QStringLiteral(R"({"name":"phy0","txpower":"27"})");
        QTest::newRow("bandwidth 40 is a string")
            << unchanged << QStringLiteral("40") << unchanged << QStringLiteral(R"({"bandwidth":"40","name":"phy0"})");
        QTest::newRow("10000 m") << unchanged << unchanged << QStringLiteral("10000 m")
                                 << QStringLiteral(R"({"distance":"10000","name":"phy0"})");
        // The default is a choice of its own: it sends "Default", whereas the unchanged label
        // sends no distance.
        QTest::newRow("default distance") << unchanged << unchanged << QString::fromLatin1(kDefaultDistance)
                                          << QStringLiteral(R"({"distance":"Default","name":"phy0"})");
    }
    void wirelessValues()
    {
        QFETCH(QString, txPower);
        QFETCH(QString, bandwidth);
        QFETCH(QString, distance);
        QFETCH(QString, radio);
        const Json::Value root = parsed(BuildWirelessSettings(txPower, bandwidth, distance));
        // The whole document is compared, so an extra member outside the radio entry fails too.
        QCOMPARE(root, parsed(QStringLiteral(R"({"wlan":{"radio":[%1]}})").arg(radio)));
    }
};

// Needs no display, as this main creates a QCoreApplication.
QTEST_GUILESS_MAIN(TestSettingsTexts)
#include "tst_settingstexts.moc"
