// The Recovery Mode page against simulated bootloaders, inside the private network namespace.
#include "RecoveryPageHelpers.h"
#include "TestSupport.h"

#include "platform/StringTable.h"
#include "recovery/LogLineText.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <set>

namespace {

// kMacText and kMac are one address in two forms: the log shows the text, the datagrams carry the
// six bytes. Change both together, or the log checks and the wire checks will speak of different
// devices.
const char kMacText[] = "00:1a:2b:3c:4d:5e";
const QByteArray kMac = QByteArray::fromHex("001a2b3c4d5e");
// A second, healthy device: its answer to an init arrives after the first device's.
const char kControlMacText[] = "02:00:00:00:00:01";

QString FoundLine(const char* mac)
{
    return QStringLiteral("发现设备：") + QLatin1String(mac);
}

bool IsInit(const QByteArray& datagram)
{
    // "Tolverin init" has 13 characters, so a length of 14 takes in the terminating zero. Without
    // it the prefix would also match a longer word such as "Tolverin inited". IsCommandTo counts
    // its zero the same way: 12 characters, length 13, and the MAC follows at offset 13.
    return datagram.startsWith(QByteArray("Tolverin init", 14));
}

std::function<bool(const QByteArray&)> IsCommandTo(const QByteArray& mac)
{
    return [mac](const QByteArray& datagram) { return datagram.startsWith(QByteArray("Tolverin cmd", 13) + mac); };
}

// What the simulator received once datagrams already sent had time to reach its log.
qsizetype SettledCount(DevSim& sim)
{
    // qWait keeps the event loop running, so a service that is still started can go on sending
    // meanwhile. The count is a fixed baseline only once the service is stopped or destroyed.
    QTest::qWait(300);
    return sim.Received().size();
}

Json::Value Device(const char* mac)
{
    Json::Value device(Json::objectValue);
    device["mac"] = mac;
    return device;
}

Json::Value Pairs(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    // An array of two-element arrays keeps the order given and any repeated key. A JSON object
    // would sort {"b", "a"} and merge the two "k" entries that the duplicate key row needs.
    Json::Value array(Json::arrayValue);
    for (const auto& [key, value] : pairs) {
        Json::Value pair(Json::arrayValue);
        pair.append(key);
        pair.append(value);
        array.append(pair);
    }
    return array;
}

// The page created and bound to the PC side of the namespace, as after picking that adapter.
struct BoundPage {
    // Declared before page, so the context is built first and destroyed last; the page is
    // constructed from it.
    TestContext test;
    // Held by pointer so that destroyedWhileRunning can destroy the page while the context lives
    // on.
    std::unique_ptr<CTolverinBootloaderToolBasicDlg> page =
        std::make_unique<CTolverinBootloaderToolBasicDlg>(test.context);

    explicit BoundPage(const QString& password = {})
    {
        page->Create(nullptr);
        page->SetAdapter(PcAdapter());
        page->GetDlgItem<QLineEdit>(1012)->setText(password);
    }
    // The same button starts and stops: the first click starts the service, the next one ends it.
    void Click() { StartButton(*page)->click(); }
    // The five opening lines are left out, so index 0 is the bind line and index 1 is "Service
    // started".
    QStringList Lines() const { return NewLogLines(*page); }
};

} // namespace

class RecoveryEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init() before each test function and before each data row, so the tests need
    // not repeat this requirement.
    void init() { REQUIRE_PRIVATE_NETNS(); }
    void recoversDevice();
    void refusedPassword_data();
    void refusedPassword();
    void faultyReplies_data();
    void faultyReplies();
    void socketCreateFails();
    void destroyedWhileRunning();
    void forgedInitedFlood();
};

void RecoveryEndToEndTest::recoversDevice()
{
    Json::Value device = Device(kMacText);
    device["bootPassword"] = "abc";
    // Given in the order b, a so that the expected "a=1;b=2;" shows sorting by key and not the
    // order of arrival.
    device["bootParams"] = Pairs({{"b", "2"}, {"a", "1"}});
    DevSim sim;
    QVERIFY(sim.Start(JsonArray({device})));
    BoundPage page(QStringLiteral("abc"));
    page.Click();
    // The web line closes the group logged for a device; once it is there, the five lines compared
    // next are complete.
    QTRY_VERIFY_WITH_TIMEOUT(page.Lines().contains(WebLine()), 5000);

    // Just the first five lines are compared, because a repeated answer may already have added the
    // skip line after them.
    QCOMPARE(page.Lines().mid(0, 5),
             (QStringList{QStringLiteral("Bind to address：") + PcAddress(), QStringLiteral("Service started"),
                          FoundLine(kMacText), QStringLiteral("a=1;b=2;"), WebLine()}));
    QVERIFY(sim.WaitForReceived(IsCommandTo(kMac)));
    const QList<QByteArray> received = sim.Received();
    // With no target set, six 0xFF bytes stand where the MAC goes. The byte before the text equals
    // the text plus its two closing zeros: "pwd=abc" is 7, so 9; "mode=httpd" in the command below
    // is 10, so 0x0c. Hex keeps a mismatch readable.
    QCOMPARE(received.first().toHex(' '),
             (QByteArray("Tolverin init", 14) + QByteArray(6, char(0xFF)) + "\x09pwd=abc" + '\0' + '\0').toHex(' '));
    const auto command = std::find_if(received.begin(), received.end(), IsCommandTo(kMac));
    QCOMPARE(command->toHex(' '), (QByteArray("Tolverin cmd", 13) + kMac + "\x0cmode=httpd" + '\0' + '\0').toHex(' '));

    // Each further init is answered again; the bootloader is not told twice, and its further
    // answers are counted in one line, kept last.
    RecoveryService& service = page.page->Service();
    QTRY_VERIFY_WITH_TIMEOUT(service.Skipped().repeated >= 2, 5000);
    QCOMPARE(int(page.Lines().count(WebLine())), 1);
    QCOMPARE(int(page.Lines().count(FoundLine(kMacText))), 1);
    // Nothing runs the event loop between reading the log and reading the counter, so the two
    // cannot drift apart here.
    QCOMPARE(page.Lines().last(), SkippedLine(service.Skipped().repeated, 0, 0, UiLanguage::English));
    // Called for its wait alone: a second command still on its way would otherwise escape the
    // count below.
    SettledCount(sim);
    const QList<QByteArray> later = sim.Received();
    QCOMPARE(int(std::count_if(later.begin(), later.end(), IsCommandTo(kMac))), 1);

    page.Click();
    // The skip line stays where it was and the exit line follows it. The counter is read after the
    // stop, so stopping must not reset it.
    QCOMPARE(page.Lines().mid(5), (QStringList{SkippedLine(service.Skipped().repeated, 0, 0, UiLanguage::English),
                                               QStringLiteral("Service exited")}));
    // The baseline is taken after the stop. A timer still running would send further inits within
    // the next 1200 ms and raise the count.
    const qsizetype sentBeforeStop = SettledCount(sim);
    QTest::qWait(1200);
    QCOMPARE(sim.Received().size(), sentBeforeStop);
    QCOMPARE(page.Lines().last(), QStringLiteral("Service exited"));
}

void RecoveryEndToEndTest::refusedPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << QStringLiteral("abd");
    QTest::newRow("no password") << QString();
}

void RecoveryEndToEndTest::refusedPassword()
{
    QFETCH(QString, password);
    Json::Value device = Device(kMacText);
    device["bootPassword"] = "abc";
    DevSim sim;
    QVERIFY(sim.Start(JsonArray({device})));
    BoundPage page(password);
    page.Click();
    const QString refused = QStringLiteral("需要正确密码的设备：") + QLatin1String(kMacText);
    // A refusal is logged for each answer, unlike a recovered device, whose found line appears
    // once. Waiting for two shows that the service keeps asking.
    QTRY_VERIFY_WITH_TIMEOUT(page.Lines().count(refused) >= 2, 5000);
    page.Click();
    QCOMPARE(page.Lines().mid(0, 3), (QStringList{QStringLiteral("Bind to address：") + PcAddress(),
                                                  QStringLiteral("Service started"), refused}));
    QVERIFY(!page.Lines().contains(FoundLine(kMacText)));
    // Expects the wait to fail, so a passing run spends the full 600 ms here.
    QVERIFY(!sim.WaitForReceived(IsCommandTo(kMac), 1, 600));
}

void RecoveryEndToEndTest::faultyReplies_data()
{
    // An empty fault or null params leaves that key out of the device. The lines column holds what
    // the first answer logs between "Service started" and the control device's found line;
    // commanded says whether "mode=httpd" is sent to it.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Json::Value>("params");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("commanded");
    const Json::Value none(Json::nullValue);
    // A device without parameters gets no parameter line, so its group is two lines long.
    const QStringList recovered{FoundLine(kMacText), WebLine()};
    // A reply that breaks off inside the MAC is reported as malformed, while the foreign text,
    // extra letters and 2048 byte rows are dropped without a line.
    QTest::newRow("cut inside the MAC") << QStringLiteral("short") << none
                                        << QStringList{QStringLiteral("收到错误格式报文")} << false;
    QTest::newRow("foreign text") << QStringLiteral("wrongText") << none << QStringList{} << false;
    QTest::newRow("inited with extra letters") << QStringLiteral("extraLetters") << none << QStringList{} << false;
    QTest::newRow("record without =") << QStringLiteral("noEquals") << Pairs({{"a", "1"}})
                                      << QStringList{FoundLine(kMacText), QStringLiteral("a=1;"), WebLine()} << true;
    QTest::newRow("records after the end of the list")
        << QStringLiteral("zeroThenMore") << Pairs({{"a", "1"}})
        << QStringList{FoundLine(kMacText), QStringLiteral("a=1;"), WebLine()} << true;
    // The first value of a repeated key wins: k=1 then k=2 is logged as "k=1;".
    QTest::newRow("duplicate key") << QString() << Pairs({{"k", "1"}, {"k", "2"}})
                                   << QStringList{FoundLine(kMacText), QStringLiteral("k=1;"), WebLine()} << true;
    // An empty datagram must not end the service: the real answer behind it still counts.
    QTest::newRow("empty datagram first") << QStringLiteral("empty") << none << recovered << true;
    QTest::newRow("2048 bytes") << QStringLiteral("oversized") << none << QStringList{} << false;
}

void RecoveryEndToEndTest::faultyReplies()
{
    QFETCH(QString, fault);
    QFETCH(Json::Value, params);
    QFETCH(QStringList, lines);
    QFETCH(bool, commanded);
    Json::Value faulty = Device(kMacText);
    if (!fault.isEmpty())
        faulty["bootFault"] = fault.toStdString();
    if (!params.isNull())
        faulty["bootParams"] = params;
    DevSim sim;
    // The order matters: the faulty device comes first, so the control device's found line marks
    // the end of what the first faulty answer caused.
    QVERIFY(sim.Start(JsonArray({faulty, Device(kControlMacText)})));
    BoundPage page;
    page.Click();
    QTRY_VERIFY_WITH_TIMEOUT(page.Lines().contains(FoundLine(kControlMacText)), 5000);
    // The healthy device must also be commanded, which shows that the faulty reply did not stop
    // the service from handling the next one.
    QVERIFY(sim.WaitForReceived(IsCommandTo(QByteArray::fromHex("020000000001"))));
    page.Click();

    // What the faulty device's answer to the first init caused, up to the healthy device's.
    const QStringList all = page.Lines();
    // Skips the bind and start lines. For the duplicate key row the control line is at index 5, so
    // mid(2, 3) yields the found, "k=1;" and web lines. Lines from later inits come after that
    // index and do not count.
    QCOMPARE(all.mid(2, all.indexOf(FoundLine(kControlMacText)) - 2), lines);
    // No wait is needed when no command is expected: it would have gone out before the control
    // device's command, which has already been received.
    QCOMPARE(sim.WaitForReceived(IsCommandTo(kMac), 1, commanded ? 5000 : 0), commanded);
}

void RecoveryEndToEndTest::socketCreateFails()
{
    DevSim sim;
    QVERIFY(sim.Start(JsonArray({Device(kMacText)})));
    BoundPage page;
    const MessageRecorder& messages = page.test.messages;
    // An address that no interface of the namespace has.
    page.page->SetAdapter(Adapter::At(PcInterface(), QStringLiteral("10.213.0.99")));
    page.Click();
    // 99 is EADDRNOTAVAIL on Linux, the error for binding to an address the machine does not have.
    QCOMPARE(messages.texts, QStringList{QStringLiteral("Service UDP Socket Create() failed: 99")});
    QCOMPARE(page.Lines(),
             (QStringList{QStringLiteral("Bind to address：10.213.0.99"), QStringLiteral("Service started")}));
    // A failed socket does not undo the start: the log says started, the button reads "Stop", and
    // a second click is needed to end the service.
    QCOMPARE(StartButton(*page.page)->text(), QStringLiteral("Stop"));
    QTest::qWait(1200);
    QVERIFY(sim.Received().isEmpty());
    page.Click();
    QCOMPARE(page.Lines().last(), QStringLiteral("Service exited"));
}

void RecoveryEndToEndTest::destroyedWhileRunning()
{
    DevSim sim;
    // No device is simulated, but the simulator still records the datagrams it hears.
    QVERIFY(sim.Start(JsonArray({})));
    BoundPage page;
    page.Click();
    // Sending must be under way first, or a silent page would pass the check below.
    QVERIFY(sim.WaitForReceived(IsInit));
    // Destroys the page without a stop. The pointer is null from here on, so Click() and Lines()
    // must not be called again.
    page.page.reset();
    const qsizetype sentBeforeDestruction = SettledCount(sim);
    QTest::qWait(1200);
    QCOMPARE(sim.Received().size(), sentBeforeDestruction);
}

// A host that answers every init from fresh MACs, a thousand a second, and a bootloader
// powered up a second into it: the bootloader is still told at once, each MAC at most once,
// the commands stay within their ration, and what was skipped is said in one line.
void RecoveryEndToEndTest::forgedInitedFlood()
{
    Json::Value device = Device(kMacText);
    device["bootParams"] = Pairs({{"a", "1"}});
    device["bootFrom"] = 3;
    DevSim sim;
    QVERIFY(sim.Start(JsonArray({device}), {QStringLiteral("--forge-inited-rate"), QStringLiteral("1000")}));
    BoundPage page;
    const RecoveryService& service = page.page->Service();
    QElapsedTimer clock;
    // Started before the click and read after the stop, so ranMs is never shorter than the run and
    // the ration worked out from it is not too tight.
    clock.start();
    page.Click();
    // Its first answer follows the third init, a second after Start.
    QTRY_VERIFY_WITH_TIMEOUT(page.Lines().contains(FoundLine(kMacText)),
                             1000 + 2 * RecoveryService::kInitPeriodMs + 1500);
    // At a thousand forged answers a second, 3000 skips take at least about three seconds. The
    // forged MACs are fresh, so the repeats come from the real bootloader.
    QTRY_VERIFY_WITH_TIMEOUT(service.Skipped().overRate >= 3000 && service.Skipped().repeated >= 2, 15000);
    page.Click();
    const qint64 ranMs = clock.elapsed();
    const RecoveryService::Skips skips = service.Skipped();

    const QStringList lines = page.Lines();
    QCOMPARE(lines.mid(0, 2),
             (QStringList{QStringLiteral("Bind to address：") + PcAddress(), QStringLiteral("Service started")}));
    QCOMPARE(lines.mid(lines.size() - 2),
             (QStringList{SkippedLine(skips.repeated, skips.overRate, 0, UiLanguage::English),
                          QStringLiteral("Service exited")}));
    std::set<QString> told;
    // Walks the log one device at a time: a forged one takes two lines (found, web), the real one
    // three (found, parameters, web). A forged device at index 2 moves i to 4, and the real one
    // there moves it to 7. The last two lines, checked above, are left out.
    for (qsizetype i = 2; i < lines.size() - 2;) {
        // An empty MAC leaves the bare prefix, whose length then cuts the address out of the line.
        QVERIFY2(lines[i].startsWith(FoundLine("")), qPrintable(lines[i]));
        const QString mac = lines[i].mid(FoundLine("").size());
        QVERIFY2(told.insert(mac).second, qPrintable(mac));
        QStringList expected;
        if (mac == QLatin1String(kMacText))
            expected << QStringLiteral("a=1;");
        expected << WebLine();
        QCOMPARE(lines.mid(i + 1, expected.size()), expected);
        i += 1 + expected.size();
    }
    // Whole seconds are rounded up: 4300 ms gives 4 + 1, so five seconds' worth of commands on top
    // of the burst.
    const qint64 ration = RecoveryService::kCommandBurst + RecoveryService::kCommandsPerSecond * (ranMs / 1000 + 1);
    QVERIFY2(qint64(told.size()) <= ration, qPrintable(QStringLiteral("%1 told in %2 ms").arg(told.size()).arg(ranMs)));

    // The simulator heard exactly those commands.
    const auto isCommand = [](const QByteArray& datagram) {
        return datagram.startsWith(QByteArray("Tolverin cmd", 13));
    };
    QVERIFY(sim.WaitForReceived(isCommand, int(told.size())));
    // Lets surplus commands arrive, so that they fail the comparison instead of going unseen.
    SettledCount(sim);
    std::set<QString> commanded;
    for (const QByteArray& datagram : sim.Received()) {
        // The six bytes after the 13-byte prefix, as lower-case hex with colons, have the same
        // form as the MACs in the log. A second command to one MAC makes the insert fail.
        if (isCommand(datagram))
            QVERIFY(commanded.insert(QString::fromLatin1(datagram.mid(13, 6).toHex(':'))).second);
    }
    // Equal sets rule out both a logged device that was not commanded and a command that was not
    // logged.
    QCOMPARE(commanded, told);
}

QTEST_MAIN(RecoveryEndToEndTest)
#include "tst_recovery_e2e.moc"
