// The Recovery Mode page finding a simulated bootloader while a second sender floods its
// socket with 100,000 malformed bootloader replies, inside the private network namespace.
#include "../recovery/RecoveryPageHelpers.h"
#include "Flooder.h"
#include "TestSupport.h"

#include "platform/StringTable.h"
#include "recovery/LogLineText.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <cstring>
#include <iterator>

namespace {

constexpr int kFloodCount = 100000;
// The page's socket keeps the system's default queue of about 200 kB: never more than a
// third of it is junk, so the bootloader's answers always find room.
constexpr qint64 kMaxQueuedBytes = 64 * 1024;
constexpr quint32 kSeed = 0xb007f100;

const char kDeviceMacText[] = "00:1a:2b:3c:4d:5e";
const QByteArray kDeviceMac = QByteArray::fromHex("001a2b3c4d5e");
const QString kFoundPrefix = QStringLiteral("发现设备：");
const QString kShortLine = QStringLiteral("收到错误格式报文");

// Hand-made record lists behind "Tolverin inited" and a MAC, and the parameter line each must
// give: the records are read up to the end of the datagram and never past it.
struct MalformedRecords {
    QByteArray records;
    QString line; // empty: no parameter line
};
const MalformedRecords kMalformedRecords[] = {
    {QByteArray("\xff"
                "k=1"),
     QStringLiteral("k=1;")}, // length byte past the end
    {QByteArray("\x05"
                "b=2\0\0\x07z=9\0garbage",
                18),
     QStringLiteral("b=2;")}, // 0x00 length byte, then more
    {QByteArray("\x05"
                "c=3\0\x08"
                "d=4",
                9),
     QStringLiteral("c=3;d=4;")}, // the last record cut short
    {QByteArray("\x05"
                "e=5\0\x09",
                6),
     QStringLiteral("e=5;")}, // cut after a length byte
    {QByteArray("\x07"
                "nokey\0\x05"
                "f=6\0",
                12),
     QStringLiteral("f=6;")},  // a record without "="
    {QByteArray(), QString()}, // no records at all
};
constexpr int kMalformedKinds = int(std::size(kMalformedRecords));

// One in a hundred datagrams is too short for its text, zero and MAC, and each of those is
// logged; another one in a hundred is "Tolverin inited" with malformed records from a MAC of
// its own, which is a device found. Everything else must leave no trace in the log.
constexpr int kEvery = 100;
constexpr int kShortAt = 0;
constexpr int kFillerAt = 49;
constexpr int kInitedAt = 50;
constexpr int kOversizedFillerAt = 99;

// The MAC of the malformed "inited" reply sent as datagram `index`: 0e, then the index.
QByteArray InitedMac(int index)
{
    return QByteArray::fromHex("0e00") + char(index >> 24) + char(index >> 16) + char(index >> 8) + char(index);
}
int IndexOfInitedMac(const QByteArray& mac)
{
    return mac.startsWith(QByteArray::fromHex("0e00"))
               ? int(quint8(mac[2])) << 24 | int(quint8(mac[3])) << 16 | int(quint8(mac[4])) << 8 | int(quint8(mac[5]))
               : -1;
}

QByteArray Text(const char* text)
{
    return QByteArray(text, qsizetype(std::strlen(text)) + 1);
}

class RecoveryJunk {
public:
    QByteArray operator()(int index)
    {
        const int round = index / kEvery;
        const QByteArray mac = RandomBytes(random, 6);
        if (index % 1000 == 75) {
            // A whole "inited" reply that does not fit the receive buffer is dropped whole.
            const int lengths[] = {2048, 2049, 4000, 65507};
            const QByteArray reply = Text("Tolverin inited") + QByteArray::fromHex("0f0000000000") + "\x05o=1" + '\0';
            return reply + QByteArray(lengths[index / 1000 % 4] - reply.size(), '\0');
        }
        switch (index % kEvery) {
        case kShortAt:
            switch (round % 4) {
            case 0: // cut inside the MAC
                return Text("Tolverin inited") + mac.left(round / 4 % 6);
            case 1: // a text without its zero
                return QByteArray("Tolverin inited");
            case 2: // no text, and not even a MAC after its zero
                return QByteArray(1 + round / 4 % 6, '\0');
            default: // no zero anywhere, as long as the buffer takes
                return RandomBytes(random, 2047, true);
            }
        case kFillerAt: {
            // Fills the receive buffer far beyond the short datagram that follows, so that a
            // parser reading past that datagram's end would bring "LEAK" into the log.
            QByteArray filler = Text("Tolverin hello") + mac;
            while (filler.size() < 2040)
                filler += "=LEAK";
            return filler;
        }
        case kOversizedFillerAt:
            // Dropped whole, but it leaves the receive buffer without a zero byte up to its end,
            // ahead of the short datagram that follows: a text read up to its zero rather than
            // up to the datagram's end would run off the buffer.
            return QByteArray(2100, 'Z');
        case kInitedAt:
            return Text("Tolverin inited") + InitedMac(index) + kMalformedRecords[round % kMalformedKinds].records;
        default:
            break;
        }
        if (index % 10 == 5)
            return QByteArray();
        const QByteArray records = "\x05"
                                   "x=1"
                                   + QByteArray(1, '\0') + RandomBytes(random, random.bounded(64));
        switch (index % 6) {
        case 0: { // texts that are not the bootloader's
            const char* texts[] = {"Tolverin hello",
                                   "Tolverin inite",
                                   "tolverin inited",
                                   "TOLVERIN INITED",
                                   "Tolverin init",
                                   "Tolverin cmd",
                                   "",
                                   "Tolverin  inited"};
            return Text(texts[round % 8]) + mac + records;
        }
        case 1: { // the bootloader's texts with letters added
            const char* texts[] = {"Tolverin initedX",  "Tolverin inited ", "Tolverin refuseX",
                                   "Tolverin success!", "Tolverin returnX", "Tolverin initedinited"};
            return Text(texts[round % 6]) + mac + records;
        }
        case 2: // a random text
            return RandomBytes(random, 1 + random.bounded(30), true) + '\0' + mac
                   + RandomBytes(random, random.bounded(600));
        case 3:
            return Text("Tolverin success") + mac + RandomBytes(random, random.bounded(600));
        case 4:
            return Text("Tolverin return") + mac + RandomBytes(random, random.bounded(600));
        default: // random bytes whose first zero leaves room for a MAC behind it
            return RandomBytes(random, 1 + random.bounded(1400), true) + '\0'
                   + RandomBytes(random, 6 + random.bounded(600));
        }
    }

private:
    QRandomGenerator random{kSeed};
};

Json::Value Devices()
{
    Json::Value device;
    device["mac"] = kDeviceMacText;
    Json::Value pair(Json::arrayValue);
    pair.append("a");
    pair.append("1");
    device["bootParams"].append(pair);
    Json::Value devices(Json::arrayValue);
    devices.append(device);
    return devices;
}

} // namespace

class RecoveryFloodTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }
    void bootloaderFoundUnderFlood();
    void logKeepsItsBound();
};

void RecoveryFloodTest::bootloaderFoundUnderFlood()
{
    DevSim sim;
    QVERIFY(sim.Start(Devices()));
    TestContext test;
    const MessageRecorder& messages = test.messages;
    CTolverinBootloaderToolBasicDlg page(test.context);
    page.Create(nullptr);
    page.SetAdapter(PcAdapter());

    QElapsedTimer clock;
    clock.start();
    StartButton(page)->click();
    QVERIFY(page.Service().Socket() && page.Service().Socket()->Transport().IsOpen());
    const QString pcAddress = PcAddress();
    const quint16 port = page.Service().Socket()->Transport().LocalPort();
    const QString found = kFoundPrefix + QLatin1String(kDeviceMacText);

    Flooder flood(port, kFloodCount, kMaxQueuedBytes, RecoveryJunk());
    QVERIFY2(WaitUntil([&] { return flood.Finished(); }, 50000), qPrintable(QString::number(flood.Sent())));
    QVERIFY2(flood.Error().isEmpty(), qPrintable(flood.Error()));
    QVERIFY(WaitUntil([&] { return ReadUdpReceiveQueue(port).queuedBytes == 0; }, 10000));
    const qint64 floodMs = clock.elapsed();
    const qsizetype foundDuringFlood = NewLogLines(page).count(found);
    qInfo("flood of %d datagrams in %lld ms; the bootloader was found %lld times meanwhile", flood.Sent(), floodMs,
          qlonglong(foundDuringFlood));

    // Every flood datagram reached the socket, and the bootloader was found and commanded
    // while the flood ran.
    QVERIFY2(page.Service().Socket()->Transport().IsOpen(), "the flood closed the socket");
    QCOMPARE(flood.Sent(), kFloodCount);
    const UdpReceiveQueue queue = ReadUdpReceiveQueue(port);
    QVERIFY(queue.found);
    QCOMPARE(queue.drops, 0);
    QVERIFY(foundDuringFlood >= 1);
    QVERIFY(sim.WaitForReceived([](const QByteArray& datagram) {
        return datagram == QByteArray("Tolverin cmd", 13) + kDeviceMac + "\x0cmode=httpd" + '\0' + '\0';
    }));

    // The socket still takes in what comes: the next init is answered, and counted, as the
    // bootloader was told already.
    const qint64 repeatedDuringFlood = page.Service().Skipped().repeated;
    QVERIFY(WaitUntil([&] { return page.Service().Skipped().repeated > repeatedDuringFlood; }, 5000));
    StartButton(page)->click();
    QCOMPARE(messages.texts, QStringList());
    const RecoveryService::Skips skips = page.Service().Skipped();

    // The whole log, line by line: each bootloader told is followed by its parameter line and
    // the web-service line; the only other lines are those of the too-short datagrams, and
    // the one that says what was skipped.
    const QStringList lines = NewLogLines(page);
    QCOMPARE(lines.mid(0, 2),
             (QStringList{QStringLiteral("Bind to address：") + pcAddress, QStringLiteral("Service started")}));
    QCOMPARE(lines.mid(lines.size() - 2),
             (QStringList{SkippedLine(skips.repeated, skips.overRate, 0, UiLanguage::English),
                          QStringLiteral("Service exited")}));
    QCOMPARE(int(lines.count(found)), 1);
    int shortLines = 0;
    QSet<int> malformedFound;
    for (qsizetype i = 2; i < lines.size() - 2;) {
        if (lines[i] == kShortLine) {
            ++shortLines;
            ++i;
            continue;
        }
        QVERIFY2(lines[i].startsWith(kFoundPrefix), qPrintable(lines[i].left(200)));
        const QByteArray mac = QByteArray::fromHex(lines[i].mid(kFoundPrefix.size()).toLatin1());
        QStringList expected;
        if (mac == kDeviceMac) {
            expected << QStringLiteral("a=1;");
        } else {
            const int index = IndexOfInitedMac(mac);
            QVERIFY2(index % kEvery == kInitedAt && index < kFloodCount, qPrintable(lines[i]));
            QVERIFY2(!malformedFound.contains(index), qPrintable(lines[i]));
            malformedFound << index;
            const QString& line = kMalformedRecords[index / kEvery % kMalformedKinds].line;
            if (!line.isEmpty())
                expected << line;
        }
        expected << WebLine();
        QCOMPARE(lines.mid(i + 1, expected.size()), expected);
        i += 1 + expected.size();
    }
    QCOMPARE(shortLines, kFloodCount / kEvery);
    // Each MAC of the flood's "inited" replies was told, or found the ration spent; so, at most
    // once, did the bootloader's own first answer, which the flood's first-heard MACs may have
    // left only the half of a burst kept for answers heard again. No more were told than the
    // ration allows.
    const qint64 overRateOfBootloader = qint64(malformedFound.size()) + skips.overRate - kFloodCount / kEvery;
    QVERIFY2(overRateOfBootloader == 0 || overRateOfBootloader == 1, qPrintable(QString::number(overRateOfBootloader)));
    const qint64 ration =
        RecoveryService::kCommandBurst + RecoveryService::kCommandsPerSecond * (clock.elapsed() / 1000 + 1);
    QVERIFY2(malformedFound.size() + 1 <= ration, qPrintable(QString::number(malformedFound.size())));
}

// A flood of replies that each make a log line: the log keeps its bound, the opening notes
// and the newest lines, and one line counts the oldest lines that went.
void RecoveryFloodTest::logKeepsItsBound()
{
    constexpr int kLines = CTolverinBootloaderToolBasicDlg::kMaxLogLines + 1000;
    TestContext test;
    CTolverinBootloaderToolBasicDlg page(test.context);
    page.Create(nullptr);
    page.SetAdapter(PcAdapter());
    const QStringList notes = LogLines(page);
    StartButton(page)->click();
    const quint16 port = page.Service().Socket()->Transport().LocalPort();
    Flooder flood(port, kLines, kMaxQueuedBytes, [](int) { return QByteArray("Tolverin inited", 16); });
    QVERIFY(WaitUntil([&] { return flood.Finished(); }, 50000));
    QVERIFY2(flood.Error().isEmpty(), qPrintable(flood.Error()));
    // Notes, bind and start lines, kLines lines of the flood, the skipped line and the exit:
    // what is over the bound went, oldest first after the notes.
    const qint64 removed = notes.size() + 2 + kLines + 2 - CTolverinBootloaderToolBasicDlg::kMaxLogLines;
    QVERIFY(
        WaitUntil([&] { return LogLines(page).last() == SkippedLine(0, 0, removed - 1, UiLanguage::English); }, 10000));
    StartButton(page)->click();
    const QStringList lines = LogLines(page);
    QCOMPARE(int(lines.size()), CTolverinBootloaderToolBasicDlg::kMaxLogLines);
    QCOMPARE(lines.mid(0, notes.size()), notes);
    QCOMPARE(lines.mid(lines.size() - 2),
             (QStringList{SkippedLine(0, 0, removed, UiLanguage::English), QStringLiteral("Service exited")}));
    QCOMPARE(lines.count(kShortLine), lines.size() - notes.size() - 2);
}

QTEST_MAIN(RecoveryFloodTest)
#include "tst_recovery_flood.moc"
