// Neither program may leave a password in a core dump: both are kept out of dumps (and out of
// reach of the same user's other processes) from their start. The kernel shows it to an
// ordinary user: the files under /proc/<pid> of a process that may not be dumped belong to root.
#include "TestSupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

class CoreDumpTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }

    void notDumpable_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("window") << QStringLiteral(HALVANE_TOOL) << QStringList();
        QTest::newRow("command line") << QStringLiteral(HALVANE_CLI)
                                      << QStringList{QStringLiteral("recover"),  QStringLiteral("--adapter"),
                                                     QStringLiteral("vpc"),      QStringLiteral("--timeout"),
                                                     QStringLiteral("20"),       QStringLiteral("--password-file"),
                                                     QStringLiteral("/dev/null")};
    }
    void notDumpable()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        if (::geteuid() == 0)
            QSKIP("every process of root belongs to root: the _as_user variant tells");
        QProcess process;
        process.start(program, arguments);
        QVERIFY(process.waitForStarted());
        const auto stop = qScopeGuard([&] {
            process.terminate();
            process.waitForFinished(10000);
        });
        // The test's own user until the program has started and barred dumps.
        const QByteArray entry = "/proc/" + QByteArray::number(process.processId()) + "/status";
        const auto owner = [&] {
            struct stat status {};
            return ::stat(entry.constData(), &status) == 0 ? qint64(status.st_uid) : -errno;
        };
        QTRY_COMPARE_WITH_TIMEOUT(owner(), 0, 10000);
        QCOMPARE(process.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(CoreDumpTest)
#include "tst_coredumps.moc"
