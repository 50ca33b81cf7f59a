// The address plan's reader: what each line gives the device it names, and every refusal
// with the line it points at. The whole plan goes or nothing does.
#include "config/AddressPlan.h"
#include "config/ManagementServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

// Feeds whole CSV texts to ReadAddressPlan and compares what comes back: the devices in file
// order, or a fault with its line and value. Two smaller rules, DottedAddress and
// ManagementServer, are tested on their own with single texts. Accepted devices are flattened to
// one string by Described or turned into the dialog's text and held against a stored file. The
// size test also measures the process's own peak memory and the time taken, through /proc. The
// declaration here lets a PlanFault be a column of the test tables.
Q_DECLARE_METATYPE(PlanFault)

namespace {

// One device as "mac ip/netmask gw GATEWAY dns DNS remote REMOTE server SERVER", with the
// dialog's fields as the reader filled them in.
QString Described(const PlannedDevice& device)
{
    const NetworkSettings& s = device.settings;
    // The setManagement flag is looked at first: a blank or absent remote column must leave it
    // false, shown as "-", which is different from an explicit "disable".
    const QString remote = !s.setManagement ? QStringLiteral("-")
                                            : (s.remoteEnabled ? QStringLiteral("enable") : QStringLiteral("disable"));
    // One call with all seven texts replaces the markers in a single pass, so a percent sign
    // inside a value would not be taken for another marker.
    return QStringLiteral("%1 %2/%3 gw %4 dns %5 remote %6 server '%7'")
        .arg(device.mac.Text(), s.ip, s.netmask, s.gateway, s.dns, remote, s.server);
}

QString Golden(const char* name)
{
    // A file that can't be opened gives an empty string, not a failure; linesGiveTheDialogsTexts
    // checks for that before it compares.
    QFile file(QStringLiteral(HALVANE_TEST_DATA "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const QByteArray kHeader = "mac,ip,netmask\n";

// The process's peak resident size since it was last reset, in bytes.
qint64 PeakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of 0, so the text is read in one go and split afterwards,
    // without relying on the size or on an end-of-file test.
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line looks like "VmHWM:", blanks, "1234 kB". Cutting 6 characters drops the label,
        // the first word left is the number, and 1234 times 1024 gives 1263616 bytes. A line
        // without a number would give 0, which the caller refuses along with -1.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

// Qt Test runs each slot once for every row its namesake ending in _data adds. The values streamed
// into a row must follow the order and the types of the addColumn calls, and QFETCH finds them by
// the column's name, so a renamed column has to change in both slots.
class AddressPlanTest : public QObject {
    Q_OBJECT
private slots:
    void accepted_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("devices");
        QTest::newRow("required columns only, no line end at the end")
            << kHeader + "00:11:22:33:44:01,10.0.0.1,255.255.255.0\n00:11:22:33:44:02,10.0.0.2,255.255.0.0"
            << QStringList{
                   QStringLiteral("00:11:22:33:44:01 10.0.0.1/255.255.255.0 gw 0.0.0.0 dns 0.0.0.0 remote - server ''"),
                   QStringLiteral("00:11:22:33:44:02 10.0.0.2/255.255.0.0 gw 0.0.0.0 dns 0.0.0.0 remote - server ''")};
        // As a spreadsheet saves it: a byte order mark, CRLF, quotes, blanks, upper-case hex.
        QTest::newRow("every column, any order, as a spreadsheet writes it")
            << QByteArray("\xef\xbb\xbfserver,remote,dns,gateway,netmask,ip,mac\r\n"
                          "192.168.255.2,enable,,10.0.0.254,255.255.0.0, 10.0.0.2 ,\"00:11:22:33:44:AA\"\r\n"
                          ",disable,10.0.0.53,,\"255.255.0.0\",10.0.0.3,00:11:22:33:44:03\r\n"
                          ",enable,,,255.255.0.0,10.0.0.4,00:11:22:33:44:04\r\n"
                          ",,,,255.255.0.0,10.0.0.5,00:11:22:33:44:05\r\n"
                          "\r\n")
            << QStringList{QStringLiteral("00:11:22:33:44:aa 10.0.0.2/255.255.0.0 gw 10.0.0.254 dns 0.0.0.0 remote "
                                          "enable server '192.168.255.2'"),
                           QStringLiteral("00:11:22:33:44:03 10.0.0.3/255.255.0.0 gw 0.0.0.0 dns 10.0.0.53 remote "
                                          "disable server ''"),
                           QStringLiteral("00:11:22:33:44:04 10.0.0.4/255.255.0.0 gw 0.0.0.0 dns 0.0.0.0 remote "
                                          "enable server ''"),
                           QStringLiteral("00:11:22:33:44:05 10.0.0.5/255.255.0.0 gw 0.0.0.0 dns 0.0.0.0 remote - "
                                          "server ''")};
        // Spreadsheets zero-pad; a leading zero is no octal.
        QTest::newRow("zero-padded octets")
            << QByteArray("mac,ip,netmask,gateway,dns,remote,server\n"
                          "00:11:22:33:44:01,192.168.001.010,255.255.255.000,192.168.001.001,010.000.000.053,enable,"
                          "192.168.001.009\n")
            << QStringList{QStringLiteral("00:11:22:33:44:01 192.168.1.10/255.255.255.0 gw 192.168.1.1 dns 10.0.0.53 "
                                          "remote enable server '192.168.1.9'")};
        // MACs as other tools print them; a server by its name.
        QTest::newRow("MACs with dashes and dots, a server's host name")
            << QByteArray("mac,ip,netmask,remote,server\n00-11-22-33-44-0A,10.0.0.1,255.255.255.0,enable,"
                          "mgmt-1.Example.net\n0011.2233.4402,10.0.0.2,255.255.255.0,,\n")
            << QStringList{QStringLiteral("00:11:22:33:44:0a 10.0.0.1/255.255.255.0 gw 0.0.0.0 dns 0.0.0.0 remote "
                                          "enable server 'mgmt-1.Example.net'"),
                           QStringLiteral("00:11:22:33:44:02 10.0.0.2/255.255.255.0 gw 0.0.0.0 dns 0.0.0.0 remote - "
                                          "server ''")};
        // A pair of quotes with nothing between them is an empty field, not two quote characters,
        // and quotes around "enable" are not part of the word. Remote management may be enabled
        // without a server.
        QTest::newRow("quoted fields, one of them empty")
            << QByteArray("mac,ip,netmask,server,remote\n00:11:22:33:44:01,10.0.0.1,255.255.255.0,\"\",\"enable\"\n")
            << QStringList{QStringLiteral(
                   "00:11:22:33:44:01 10.0.0.1/255.255.255.0 gw 0.0.0.0 dns 0.0.0.0 remote enable server ''")};
    }
    void accepted()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, devices);
        const AddressPlan plan = ReadAddressPlan(csv);
        // Checked before the devices, so that an unexpected refusal shows up as its fault and not
        // as a list that is too short.
        QCOMPARE(plan.fault, PlanFault::None);
        QStringList described;
        for (const PlannedDevice& device : plan.devices)
            described << Described(device);
        // Comparing the lists whole also checks the number of devices and that they keep the order
        // of the file.
        QCOMPARE(described, devices);
    }

    // A line's fields become the text the Config Network dialog builds for them: every member,
    // and the defaults with the optional fields left empty.
    void linesGiveTheDialogsTexts_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("golden");
        QTest::newRow("every member") << QByteArray(
            "mac,ip,netmask,gateway,dns,remote,server\n"
            "00:11:22:33:44:01,192.168.255.10,255.255.255.0,192.168.255.1,192.168.255.1,enable,"
            "192.168.255.2\n") << Golden("config-network-full.json");
        // The four commas after the netmask make four empty fields, which with the three filled
        // ones match the seven columns of the header. An empty optional field must give the same
        // text as one the user left alone in the dialog.
        QTest::newRow("optional fields empty") << QByteArray(
            "mac,ip,netmask,gateway,dns,remote,server\n00:11:22:33:44:01,192.168.255.10,255.255.255.0,,,,\n")
                                               << Golden("config-network-defaults.json");
    }
    void linesGiveTheDialogsTexts()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, golden);
        // Golden returns an empty text when the stored file is missing; this makes that the
        // reported failure.
        QVERIFY(!golden.isEmpty());
        const AddressPlan plan = ReadAddressPlan(csv);
        // A failed comparison leaves the slot, so front() below is not reached with an empty list.
        QCOMPARE(plan.devices.size(), size_t(1));
        QCOMPARE(BuildNetworkSettings(plan.devices.front().settings), golden);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<PlanFault>("fault");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("value");
        const QByteArray first = "00:11:22:33:44:01,10.0.0.1,255.255.255.0\n";
        QTest::newRow("not UTF-8") << kHeader + first + "00:11:22:33:44:02,10.0.0.\xff,255.255.255.0\n"
                                   << PlanFault::NotUtf8 << 3 << QString();
        QTest::newRow("quote inside a field") << kHeader + "00:11:22:33:44:01,10.0.\"0.1,255.255.255.0\n"
                                              << PlanFault::BadQuoting << 2 << QString();
        QTest::newRow("text after a closing quote") << kHeader + first + "00:11:22:33:44:02,\"10.0.0.2\"x,255.0.0.0\n"
                                                    << PlanFault::BadQuoting << 3 << QString();
        QTest::newRow("quote never closed") << kHeader + first + "00:11:22:33:44:02,\"10.0.0.2,255.0.0.0\n\n"
                                            << PlanFault::BadQuoting << 3 << QString();
        QTest::newRow("unknown column") << QByteArray("mac,ip,netmask,vlan\n") + first << PlanFault::UnknownColumn << 1
                                        << QStringLiteral("vlan");
        QTest::newRow("column named twice")
            << QByteArray("mac,ip,ip,netmask\n") << PlanFault::RepeatedColumn << 1 << QStringLiteral("ip");
        QTest::newRow("required column missing")
            << QByteArray("mac,ip,gateway\n00:11:22:33:44:01,10.0.0.1,10.0.0.254\n") << PlanFault::MissingColumn << 1
            << QStringLiteral("netmask");
        // With no header all three required columns are missing; the one named is mac.
        QTest::newRow("empty file") << QByteArray() << PlanFault::MissingColumn << 1 << QStringLiteral("mac");
        // The final comma opens a fourth, empty field against three columns. Being empty does not
        // excuse it.
        QTest::newRow("a field too many") << kHeader + first + "00:11:22:33:44:02,10.0.0.2,255.0.0.0,\n"
                                          << PlanFault::FieldCount << 3 << QString();
        // For an empty required field the value is the column's name, as there is no text to
        // quote.
        QTest::newRow("required field empty") << kHeader + first + "00:11:22:33:44:02,,255.0.0.0\n"
                                              << PlanFault::MissingField << 3 << QStringLiteral("ip");
        QTest::newRow("malformed MAC") << kHeader + "00:11:22:33:44,10.0.0.1,255.255.255.0\n"
                                       << PlanFault::BadMac << 2 << QStringLiteral("00:11:22:33:44");
        // A byte order mark is dropped at the very start of the file only. Here it stays part of
        // the MAC field and has to come back in the value. The literal is split after the mark
        // because a hex escape takes in every hex digit that follows, and the MAC begins with
        // zeros.
        QTest::newRow("byte-order mark at the start of a later line")
            << kHeader + first
                   + "\xef\xbb\xbf"
                     "00:11:22:33:44:02,10.0.0.2,255.255.255.0\n"
            << PlanFault::BadMac << 3 << QChar(0xfeff) + QStringLiteral("00:11:22:33:44:02");
        QTest::newRow("malformed IP address") << kHeader + "00:11:22:33:44:01,10.0.0.256,255.255.255.0\n"
                                              << PlanFault::BadAddress << 2 << QStringLiteral("10.0.0.256");
        QTest::newRow("malformed gateway")
            << QByteArray("mac,ip,netmask,gateway\n00:11:22:33:44:01,10.0.0.1,255.255.255.0,10.0.0\n")
            << PlanFault::BadAddress << 2 << QStringLiteral("10.0.0");
        // Each octet is a valid number, but the one bits are not in a single run from the left:
        // 255, 0, then 255 again.
        QTest::newRow("netmask with a hole") << kHeader + "00:11:22:33:44:01,10.0.0.1,255.0.255.0\n"
                                             << PlanFault::BadNetmask << 2 << QStringLiteral("255.0.255.0");
        QTest::newRow("remote neither enable nor disable")
            << QByteArray("mac,ip,netmask,remote\n00:11:22:33:44:01,10.0.0.1,255.255.255.0,on\n")
            << PlanFault::BadRemote << 2 << QStringLiteral("on");
        // The server itself is a valid address; it is the combination with "disable" that is
        // refused, so no single value is given.
        QTest::newRow("server without remote enable")
            << QByteArray("mac,ip,netmask,remote,server\n00:11:22:33:44:01,10.0.0.1,255.255.255.0,disable,10.0.0.9\n")
            << PlanFault::ServerWithoutRemote << 2 << QString();
        QTest::newRow("server neither an address nor a host name")
            << QByteArray("mac,ip,netmask,remote,server\n00:11:22:33:44:01,10.0.0.1,255.255.255.0,enable,mgmt server\n")
            << PlanFault::BadServer << 2 << QStringLiteral("mgmt server");
        QTest::newRow("server a mistyped address")
            << QByteArray("mac,ip,netmask,remote,server\n00:11:22:33:44:01,10.0.0.1,255.255.255.0,enable,10.0.0\n")
            << PlanFault::BadServer << 2 << QStringLiteral("10.0.0");
        QTest::newRow("MAC twice, in another case")
            << kHeader + first + "00:11:22:33:44:02,10.0.0.2,255.255.255.0\n00:11:22:33:44:01,10.0.0.3,255.255.255.0\n"
            << PlanFault::RepeatedMac << 4 << QStringLiteral("00:11:22:33:44:01");
        // The netmasks differ and the address still counts as repeated: only the address is
        // compared, not the address with its network.
        QTest::newRow("one address for two devices") << kHeader + first + "00:11:22:33:44:02,10.0.0.1,255.255.0.0\n"
                                                     << PlanFault::RepeatedAddress << 3 << QStringLiteral("10.0.0.1");
        // A quoted line break is a line of the file: the device after it is on line 4.
        QTest::newRow("lines counted through a quoted line break")
            << kHeader + "00:11:22:33:44:01,\"10.0.0.1\n\",255.255.255.0\n00:11:22:33:44:01,10.0.0.2,255.0.0.0\n"
            << PlanFault::RepeatedMac << 4 << QStringLiteral("00:11:22:33:44:01");
        QTest::newRow("no device") << kHeader + "\n" << PlanFault::NoDevices << 1 << QString();
        QTest::newRow("hex octet") << kHeader + first + "00:11:22:33:44:02,0x0a.0.0.2,255.255.255.0\n"
                                   << PlanFault::BadAddress << 3 << QStringLiteral("0x0a.0.0.2");
    }
    void refused()
    {
        QFETCH(QByteArray, csv);
        QFETCH(PlanFault, fault);
        QFETCH(int, line);
        QFETCH(QString, value);
        const AddressPlan plan = ReadAddressPlan(csv);
        QCOMPARE(plan.fault, fault);
        QCOMPARE(plan.line, line);
        QCOMPARE(plan.value, value);
        // All or nothing: whatever was read before the fault must not be handed out, or a caller
        // could configure half a plan.
        QVERIFY(plan.devices.empty());
    }

    // Every address a person types or a plan holds: four decimal numbers, dotted, written back
    // plainly. The system's and the network library's readers take 010 for octal 8, 0x10 for
    // 16, and fewer numbers for a shorter form; none of that is an address here.
    void dottedAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // empty: refused
        QTest::newRow("plain") << QStringLiteral("192.168.1.10") << QStringLiteral("192.168.1.10");
        QTest::newRow("ends of the range") << QStringLiteral("0.0.0.0") << QStringLiteral("0.0.0.0");
        QTest::newRow("all ones") << QStringLiteral("255.255.255.255") << QStringLiteral("255.255.255.255");
        QTest::newRow("zero-padded is decimal") << QStringLiteral("192.168.001.010") << QStringLiteral("192.168.1.10");
        // Leading zeros don't count towards any limit on length; only the number's value matters,
        // so 0010 is 10 and 0020 is 20.
        QTest::newRow("padded past three digits")
            << QStringLiteral("0010.0000.0000.0020") << QStringLiteral("10.0.0.20");
        QTest::newRow("08 and 09, no octal digits") << QStringLiteral("10.08.09.1") << QStringLiteral("10.8.9.1");
        QTest::newRow("octet above 255") << QStringLiteral("10.0.0.256") << QString();
        // Read as octal, 0256 would be 174 and pass. Read as decimal it is 256, one too many.
        QTest::newRow("padded octet above 255") << QStringLiteral("10.0.0.0256") << QString();
        // Twenty nines don't fit in 64 bits, so the conversion must not wrap round to some small
        // number that looks like an octet.
        QTest::newRow("long run of digits") << QStringLiteral("10.0.0.99999999999999999999") << QString();
        QTest::newRow("hex") << QStringLiteral("0x0a.0.0.1") << QString();
        QTest::newRow("hex digits") << QStringLiteral("10.0.0.a") << QString();
        QTest::newRow("three numbers") << QStringLiteral("10.0.1") << QString();
        QTest::newRow("one number") << QStringLiteral("167772161") << QString();
        QTest::newRow("five numbers") << QStringLiteral("10.0.0.1.5") << QString();
        QTest::newRow("empty octet") << QStringLiteral("10..0.1") << QString();
        QTest::newRow("trailing dot") << QStringLiteral("10.0.0.1.") << QString();
        QTest::newRow("sign") << QStringLiteral("10.0.0.+1") << QString();
        QTest::newRow("blank inside") << QStringLiteral("10.0. 0.1") << QString();
        // Blanks are refused here, although the plan's reader takes a field with blanks around it,
        // as a row of accepted_data shows. Removing them is up to the caller.
        QTest::newRow("blank around") << QStringLiteral(" 10.0.0.1") << QString();
        // U+0661 is an Arabic-Indic one. Unicode classes it as a decimal digit, so a test with
        // QChar::isDigit would let it through; only ASCII 0 to 9 count.
        QTest::newRow("other script's digits") << QStringLiteral("10.0.0.\u0661") << QString();
        QTest::newRow("full-width digits") << QStringLiteral("10.0.0.\uff11") << QString();
        QTest::newRow("IPv6") << QStringLiteral("::ffff:10.0.0.1") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void dottedAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        // A refusal is an empty optional, which value_or turns into the empty text that the
        // address column uses for "refused".
        QCOMPARE(DottedAddress(text).value_or(QString()), address);
    }

    // A plan is small; a file of another kind, or a forged one, must not take memory or time
    // in proportion to what it holds. Past the bound it is refused unread; within it, the
    // header is read first and a line costs no more than its fields: blank lines and
    // separators are counted, not kept.
    void largeFilesRefusedFastAndSmall_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<PlanFault>("fault");
        QTest::addColumn<int>("line");
        const qsizetype sixteen = 16 * 1024 * 1024;
        // Leaves room for the header and 64 bytes more, so that the rows built from it stay below
        // the bound and reach the parser instead of being refused for their size.
        const qsizetype within = kMaxPlanBytes - kHeader.size() - 64;
        const QByteArray device = "00:11:22:33:44:01,10.0.0.1,255.255.255.0\n";
        QTest::newRow("16 MiB of line feeds") << QByteArray(sixteen, '\n') << PlanFault::TooLarge << 0;
        QTest::newRow("16 MiB of commas") << QByteArray(sixteen, ',') << PlanFault::TooLarge << 0;
        // Header, device and line feeds add up to the bound plus 1. The last row of this table
        // ends exactly on the bound and is accepted, so the two together fix the limit to the
        // byte.
        QTest::newRow("one byte past the bound")
            << kHeader + device + QByteArray(kMaxPlanBytes - kHeader.size() - device.size() + 1, '\n')
            << PlanFault::TooLarge << 0;
        QTest::newRow("line feeds, no header") << QByteArray(within, '\n') << PlanFault::MissingColumn << 1;
        // The first line that isn't blank is the header, here a long list of empty names. The
        // first of them is already an unknown column, so the rest need not be kept.
        QTest::newRow("commas, no header") << QByteArray(within, ',') << PlanFault::UnknownColumn << 1;
        QTest::newRow("header, then line feeds") << kHeader + QByteArray(within, '\n') << PlanFault::NoDevices << 1;
        QTest::newRow("header, then commas") << kHeader + QByteArray(within, ',') << PlanFault::FieldCount << 2;
        QTest::newRow("line feeds, then a byte that is not UTF-8")
            << kHeader + QByteArray(within, '\n') + "\xff" << PlanFault::NotUtf8 << int(within) + 2;
        QTest::newRow("a device, then line feeds to the bound")
            << kHeader + device + QByteArray(kMaxPlanBytes - kHeader.size() - device.size(), '\n') << PlanFault::None
            << 0;
    }
    void largeFilesRefusedFastAndSmall()
    {
        QFETCH(QByteArray, csv);
        QFETCH(PlanFault, fault);
        QFETCH(int, line);
        // The peak resident size, reset to the present one ("5" to clear_refs), grows by what
        // reading takes.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
        // QFile buffers what is written, so the kernel may see the "5" only on closing. This has
        // to come before the first reading, or the old peak would hide the growth.
        clear.close();
        // Taken once the CSV bytes are already in memory, so the difference below covers the
        // reader's own use and not the input.
        const qint64 before = PeakResidentBytes();
        QVERIFY(before > 0);
        QElapsedTimer timer;
        timer.start();
        const AddressPlan plan = ReadAddressPlan(csv);
        // Read straight after the call, so that the checks and the second look at /proc don't
        // count as reading time.
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(plan.fault, fault);
        QCOMPARE(plan.line, line);
        QVERIFY(plan.devices.size() <= 1);
        // The text in UTF-16 (twice the bytes) and room for the sanitizers' bookkeeping; 16 MiB
        // of line feeds once took 2.1 GB, and 4 MiB of them some 500 MB.
        const qint64 grown = PeakResidentBytes() - before;
        // The limit is 64 MiB, 67108864 bytes, while the message divides by a million; growth
        // right at the limit would print as about 67.1 MB.
        QVERIFY2(grown < 64 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 MB").arg(grown / 1e6)));
        QVERIFY2(elapsed < 5000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }

    // One rule for a management server, the command line's and the plan's: a dotted address,
    // written back plainly, or a host name as it was given; nothing else.
    void managementServer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("server"); // empty: refused
        const QString refused;
        QTest::newRow("dotted address") << QStringLiteral("10.213.0.9") << QStringLiteral("10.213.0.9");
        QTest::newRow("one label") << QStringLiteral("mgmt") << QStringLiteral("mgmt");
        // Upper and lower case come back as they were given, unlike a MAC, which the plan's reader
        // turns to lower case.
        QTest::newRow("labels with hyphens and digits")
            << QStringLiteral("nms-2.site9.Example.NET") << QStringLiteral("nms-2.site9.Example.NET");
        // DNS allows 63 characters in a label; this row and the next stand on either side of that
        // limit.
        QTest::newRow("a label of 63") << QString(63, u'a') + QStringLiteral(".net")
                                       << QString(63, u'a') + QStringLiteral(".net");
        QTest::newRow("a label of 64") << QString(64, u'a') + QStringLiteral(".net") << refused;
        // Four labels of 62 with a dot each make 4 times 63, or 252, and the final letter makes
        // 253. Every label is within its own limit, so the next row, one letter longer, can fail
        // on the total length alone.
        QTest::newRow("253 characters") << (QString(62, u'a') + u'.').repeated(4) + QStringLiteral("b")
                                        << (QString(62, u'a') + u'.').repeated(4) + QStringLiteral("b");
        QTest::newRow("254 characters") << (QString(62, u'a') + u'.').repeated(4) + QStringLiteral("bb") << refused;
        QTest::newRow("empty") << QString() << refused;
        QTest::newRow("blank inside") << QStringLiteral("mgmt server") << refused;
        QTest::newRow("underscore") << QStringLiteral("mgmt_1") << refused;
        QTest::newRow("hyphen first") << QStringLiteral("-mgmt") << refused;
        QTest::newRow("hyphen last in a label") << QStringLiteral("mgmt-.example") << refused;
        QTest::newRow("empty label") << QStringLiteral("mgmt..example") << refused;
        QTest::newRow("dot last") << QStringLiteral("mgmt.example.") << refused;
        // No conversion to the ASCII form of international names takes place; such a name is
        // refused as typed.
        QTest::newRow("letter outside ASCII") << QStringLiteral("müller.example") << refused;
        QTest::newRow("three numbers") << QStringLiteral("10.0.0") << refused;
        QTest::newRow("number too large") << QStringLiteral("300.1.1.1") << refused;
        QTest::newRow("URL") << QStringLiteral("http://10.0.0.9") << refused;
    }
    void managementServer()
    {
        QFETCH(QString, text);
        QFETCH(QString, server);
        QCOMPARE(ManagementServer(text).value_or(QString()), server);
    }

    // What the wording of a refusal needs besides the line: the line that named it first, the
    // counts of fields.
    void refusalDetails()
    {
        AddressPlan plan = ReadAddressPlan(kHeader + "00:11:22:33:44:01,10.0.0.1,255.255.255.0\n\n"
                                           + "00:11:22:33:44:02,10.0.0.1,255.255.255.0\n");
        QCOMPARE(plan.fault, PlanFault::RepeatedAddress);
        QCOMPARE(plan.line, 4);
        QCOMPARE(plan.firstLine, 2);
        // Two fields against the header's three: count is what the line has, expected what the
        // header asks for.
        plan = ReadAddressPlan(kHeader + "00:11:22:33:44:01,10.0.0.1\n");
        QCOMPARE(plan.fault, PlanFault::FieldCount);
        QCOMPARE(plan.count, 2);
        QCOMPARE(plan.expected, 3);
    }
};

// Starts the tests with a core application and no window system, so they run without a display.
// The include after it brings in the meta-object code for a Q_OBJECT class that is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(AddressPlanTest)
#include "tst_addressplan.moc"
