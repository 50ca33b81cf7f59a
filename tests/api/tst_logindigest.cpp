// The login digest against digests computed independently with md5sum
// (api-login-digests.json), and the hex rendering of MD5 sums.
#include "TestSupport.h"

#include "BuildConfig.h"
#include "api/LoginDigest.h"

#include <QTest>

// Qt Test calls loginDigest_data() first, then loginDigest() once for each row it added;
// hexDigest() needs no rows and runs even when the fixtures are skipped.
class TestLoginDigest : public QObject {
    Q_OBJECT
private slots:
    void loginDigest_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("digest");
        const Json::Value fixture = ReadTestJson(QStringLiteral("api-login-digests.json"));
        // The expected digests hold only for the prefix they were computed with. Skipping here,
        // before a row exists, skips loginDigest() as a whole.
        if (fixture["prefix"].asString() != kDigestPrefix)
            QSKIP("the fixtures were computed with another digest prefix");
        for (const Json::Value& row : fixture["cases"]) {
            // Values are streamed in the order of the columns above, each as exactly a QByteArray,
            // or Qt Test asserts.
            QTest::newRow(row["name"].asCString()) << QByteArray::fromStdString(row["user"].asString())
                                                   << QByteArray::fromStdString(row["password"].asString())
                                                   << QByteArray::fromStdString(row["nonce"].asString())
                                                   << QByteArray::fromStdString(row["digest"].asString());
        }
    }
    void loginDigest()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, digest);
        QCOMPARE(LoginDigest(user, password, nonce), digest);
    }

    void hexDigest()
    {
        // 0x01 and 0x0f must keep their leading zero ("01", "0f"), 0x80 and up must stay two
        // digits, and zero bytes must not end the text early.
        const quint8 bytes[16] = {0x00, 0x01, 0x0f, 0x10, 0x7f, 0x80, 0xa5, 0xff, 0, 0, 0, 0, 0, 0, 0xfe, 0x09};
        QCOMPARE(HexDigest(bytes), QByteArray("00010f107f80a5ff000000000000fe09"));
    }
};

QTEST_GUILESS_MAIN(TestLoginDigest)
#include "tst_logindigest.moc"
