// Every save (a saved list, a saved log, the metrics file) replaces whatever stands at the
// chosen name and never writes through it: a link there, planted by another user in a shared
// folder, must not turn a save by root into a write to the file it points at.
#include "platform/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

bool IsLink(const QString& path)
{
    struct stat state {};
    return ::lstat(QFile::encodeName(path).constData(), &state) == 0 && S_ISLNK(state.st_mode);
}

// Root acting for another user for as long as it lives.
class ActingAs {
public:
    explicit ActingAs(uid_t uid) { acting = ::seteuid(uid) == 0; }
    ~ActingAs()
    {
        if (acting) [[maybe_unused]]
            const int back = ::seteuid(0);
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
    bool acting = false;
};

constexpr uid_t kOtherUser = 65534;
constexpr uid_t kSaver = 65533;

} // namespace

class AtomicWriteTest : public QObject {
    Q_OBJECT
private slots:
    void replacesWhatStandsAtTheName_data()
    {
        QTest::addColumn<QString>("standing"); // what is at the name before the save
        QTest::newRow("nothing") << QStringLiteral("nothing");
        QTest::newRow("a plain file") << QStringLiteral("file");
        QTest::newRow("a link to a file in a closed folder") << QStringLiteral("link");
        QTest::newRow("a link to nowhere yet") << QStringLiteral("dangling");
        QTest::newRow("a second name of a file") << QStringLiteral("hard link");
        // As root saves the metrics where another user may plant a link (a shared /tmp).
        QTest::newRow("another user's link in a sticky folder") << QStringLiteral("sticky link");
    }
    void replacesWhatStandsAtTheName()
    {
        QFETCH(QString, standing);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString closed = root.filePath(QStringLiteral("closed"));
        const QString folder = root.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(closed) && QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0700) == 0);
        const QString secret = closed + QStringLiteral("/secret");
        Write(secret, "root's own\n");
        const QString path = folder + QStringLiteral("/halvane.prom");
        const QByteArray link = QFile::encodeName(secret);
        if (standing == QLatin1String("file")) {
            Write(path, "last week's\n");
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        } else if (standing == QLatin1String("link")) {
            QVERIFY(::symlink(link.constData(), QFile::encodeName(path).constData()) == 0);
        } else if (standing == QLatin1String("dangling")) {
            QVERIFY(::symlink(QFile::encodeName(closed + QStringLiteral("/new")).constData(),
                              QFile::encodeName(path).constData())
                    == 0);
        } else if (standing == QLatin1String("hard link")) {
            QVERIFY(::link(link.constData(), QFile::encodeName(path).constData()) == 0);
        } else if (standing == QLatin1String("sticky link")) {
            if (::geteuid() != 0)
                QSKIP("only root can give a link to another user");
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
            QVERIFY(::symlink(link.constData(), QFile::encodeName(path).constData()) == 0);
            QVERIFY(::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0);
        }

        WriteFailure failure;
        QVERIFY2(WriteAtomically(path, "halvane_scan_devices 1\n", &failure), qPrintable(failure.reason));
        QCOMPARE(Read(path), QByteArray("halvane_scan_devices 1\n"));
        QVERIFY(!IsLink(path));
        QCOMPARE(Read(secret), QByteArray("root's own\n"));
        QVERIFY(!QFile::exists(closed + QStringLiteral("/new")));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("halvane.prom")});
        if (standing == QLatin1String("file"))
            QCOMPARE(QFile::permissions(path),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    }

    // In a sticky folder only a file's owner (or the folder's) may replace it: the save fails,
    // says why in words of its own, and leaves the other user's file and no temporary file.
    void stickyFolderRefusesAnotherUsersFile()
    {
        if (::geteuid() != 0)
            QSKIP("two users' files need root to make");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const QString folder = root.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        const QString path = folder + QStringLiteral("/devices.csv");
        Write(path, "another user's\n");
        QVERIFY(::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0);

        WriteFailure failure;
        bool written = true;
        {
            ActingAs saver(kSaver);
            QVERIFY(saver.acting);
            written = WriteAtomically(path, "mine\n", &failure);
        }
        QVERIFY(!written);
        QVERIFY(failure.othersFileInStickyFolder);
        QCOMPARE(SaveFailedText(path, failure, UiLanguage::English),
                 QStringLiteral("The file could not be saved:\n") + path
                     + QStringLiteral("\n\nThe file of that name, or a link of that name, belongs to another user, and "
                                      "the folder lets only the owner of a file or of the folder replace it (its "
                                      "sticky bit is set). Choose another name or another folder."));
        QVERIFY(SaveFailedText(path, failure, UiLanguage::Chinese).contains(QStringLiteral("粘滞位")));
        QCOMPARE(Read(path), QByteArray("another user's\n"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("devices.csv")});
    }

    // Other failures keep the system's words: no folder, or a folder without room to write.
    void otherFailuresSayTheSystemsReason()
    {
        QTemporaryDir root;
        WriteFailure failure;
        QVERIFY(!WriteAtomically(root.filePath(QStringLiteral("missing/list.csv")), "x", &failure));
        QCOMPARE(failure.reason, QStringLiteral("No such file or directory"));
        QVERIFY(!failure.othersFileInStickyFolder);
        QVERIFY(!WriteAtomically(root.path() + QLatin1Char('/'), "x", &failure));
        QVERIFY(!failure.reason.isEmpty());
    }
};

QTEST_GUILESS_MAIN(AtomicWriteTest)
#include "tst_atomicwrite.moc"
