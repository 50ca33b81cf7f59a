// A device's time-out from the round trips its replies took: smoothing, variation, the
// floor and ceiling, and the back-off after a time-out.
#include "mgmt/RoundTrip.h"

#include <QTest>

class TestRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void timeout_data()
    {
        // Round trips in milliseconds, in the order they were measured; -1 stands for a
        // time-out.
        QTest::addColumn<QList<int>>("events");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("never answered") << QList<int>{} << 1000;
        QTest::newRow("a fast device stays at the floor") << QList<int>{5, 7, 3} << 200;
        QTest::newRow("first sample: twice its variation on top") << QList<int>{400} << 1200;
        QTest::newRow("a steady round trip narrows the variation") << QList<int>{400, 400} << 1000;
        QTest::newRow("smoothed toward a slower sample") << QList<int>{400, 800} << 1450;
        QTest::newRow("a slow first answer stops at the ceiling") << QList<int>{2000} << 3000;
        QTest::newRow("a time-out doubles it") << QList<int>{400, -1} << 2400;
        QTest::newRow("doubling stops at the ceiling") << QList<int>{400, -1, -1} << 3000;
        QTest::newRow("a never answered device backs off from the initial second") << QList<int>{-1} << 2000;
        QTest::newRow("the next sample replaces the back-off") << QList<int>{400, -1, -1, 400} << 1000;
    }
    void timeout()
    {
        QFETCH(QList<int>, events);
        QFETCH(int, timeoutMs);
        RoundTrip roundTrip;
        for (const int event : events) {
            if (event < 0)
                roundTrip.BackOff();
            else
                roundTrip.Sample(std::chrono::milliseconds(event));
        }
        QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(roundTrip.Timeout()).count(), timeoutMs);
    }
};

QTEST_GUILESS_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
