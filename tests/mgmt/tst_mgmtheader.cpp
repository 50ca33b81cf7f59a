// The management header as bytes: what is written, and what is read back or refused.
#include "mgmt/ManagementHeader.h"

#include <QTest>

// Checks the management header against fixed hex datagrams in both directions. Each test slot runs
// once per row that its `_data` partner adds: `encode` builds a datagram from fields and payload
// and compares it whole, while `decode` parses variants of one reply and expects either the same
// fields or an empty optional. The metatype declarations let both types travel through the test
// table's columns.
Q_DECLARE_METATYPE(MacAddress)
Q_DECLARE_METATYPE(std::optional<ManagementHeader>)

namespace {

// Spaces in the literals only set the header's fields apart; they are dropped before decoding.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', QByteArray()));
}

constexpr MacAddress kDevice(0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcc);
constexpr MacAddress kLocal(0x02, 0x00, 0x00, 0x00, 0x00, 0x01);

} // namespace

class TestMgmtHeader : public QObject {
    Q_OBJECT
private slots:
    void encode_data()
    {
        QTest::addColumn<int>("seq");
        QTest::addColumn<MacAddress>("destination");
        QTest::addColumn<MacAddress>("source");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("datagram");
        QTest::newRow("probe: the bare header") << 0 << MacAddress::Broadcast() << MacAddress() << QByteArray()
                                                << Hex("4b656c2d566f7261 00 00 0000 0000 ffffffffffff 000000000000");
        QTest::newRow("request") << 2 << kDevice << kLocal << QByteArray("GET /a")
                                 << Hex("4b656c2d566f7261 00 00 0200 0000 001122aabbcc 020000000001 474554202f61");
        QTest::newRow("sequence number, least significant byte first")
            << 0x1234 << kDevice << kLocal << QByteArray()
            << Hex("4b656c2d566f7261 00 00 3412 0000 001122aabbcc 020000000001");
        // The explicit length 3 is needed: without it the array would end at the first zero byte
        // and hold just "a".
        QTest::newRow("payload with zero bytes kept whole")
            << 0xfffe << kDevice << kLocal << QByteArray("a\0b", 3)
            << Hex("4b656c2d566f7261 00 00 feff 0000 001122aabbcc 020000000001 610062");
    }
    void encode()
    {
        QFETCH(int, seq);
        QFETCH(MacAddress, destination);
        QFETCH(MacAddress, source);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, datagram);
        // The column holds an int, so a row's number must fit 16 bits or the cast cuts it.
        // Comparing as spaced hex makes a mismatch readable.
        QCOMPARE(ManagementDatagram({quint16(seq), destination, source}, payload).toHex(' '), datagram.toHex(' '));
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<std::optional<ManagementHeader>>("header");
        // Bytes 10 and 11 are 02 01, which read low byte first give 0x0102.
        const QByteArray reply = Hex("4b656c2d566f7261 00 00 0201 0000 020000000001 001122aabbcc 68656c6c6f");
        const ManagementHeader fields{0x0102, kLocal, kDevice};
        const std::optional<ManagementHeader> none;
        QTest::newRow("reply") << reply << std::optional(fields);
        // 26 bytes is the header without payload: 8 tag, 1 zero, 1 reserved, 2 sequence, 2
        // reserved and two 6-byte addresses.
        QTest::newRow("26 bytes") << reply.left(26) << std::optional(fields);
        QTest::newRow("25 bytes") << reply.left(25) << none;
        QByteArray ninthByte = reply;
        ninthByte[8] = 'x';
        QTest::newRow("tag without its zero") << ninthByte << none;
        QByteArray wrongTag = reply;
        wrongTag[7] = 'b';
        QTest::newRow("other tag") << wrongTag << none;
        QByteArray reserved = reply;
        // Offsets 9, 12 and 13 lie on either side of the sequence number at 10 and 11, which must
        // still decode as 0x0102.
        reserved[9] = 'r';
        reserved[12] = 'r';
        reserved[13] = 'r';
        QTest::newRow("reserved bytes not looked at") << reserved << std::optional(fields);
        QTest::newRow("empty") << QByteArray() << none;
    }
    void decode()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(std::optional<ManagementHeader>, header);
        const std::optional<ManagementHeader> decoded = DecodeHeader(datagram.constData(), datagram.size());
        // A mismatch returns from the slot here, so `decoded` is dereferenced below only when it
        // holds a value.
        QCOMPARE(decoded.has_value(), header.has_value());
        if (header) {
            QCOMPARE(decoded->seq, header->seq);
            QVERIFY(decoded->destination == header->destination);
            QVERIFY(decoded->source == header->source);
        }
    }
};

QTEST_GUILESS_MAIN(TestMgmtHeader)
#include "tst_mgmtheader.moc"
