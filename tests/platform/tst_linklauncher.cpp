// The desktop side of opening a link: which program a registered HTML handler's command line
// runs with which arguments, the launch codes of starting a program, and the lookup of the
// handler through xdg-mime and its desktop entry. No browser is started: the only program
// launched is `true`.
#include "platform/LinkLauncher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A slot ending in _data fills a table and Qt Test then runs the slot of the same name once per
// row. QFETCH finds a column by its name and type, so a column renamed here must be renamed in
// both slots.
class TestLinkLauncher : public QObject {
    Q_OBJECT
private slots:
    void handlerCommand_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("arguments");
        const QString url = QStringLiteral("https://www.example.com");
        // The quotes keep the path with its blank in one argument and are gone from the result; a
        // field code inside quotes is still replaced.
        QTest::newRow("quoted field code")
            << QStringLiteral(R"("/opt/My Browser/browser" --new-window "%u")")
            << QStringList{QStringLiteral("/opt/My Browser/browser"), QStringLiteral("--new-window"), url};
        QTest::newRow("bare field code") << QStringLiteral("firefox-esr %u")
                                         << QStringList{QStringLiteral("firefox-esr"), url};
        // The expected list ends at the URL, so --incognito is lost rather than passed on after
        // it.
        QTest::newRow("list field code, arguments after it dropped")
            << QStringLiteral("chromium %U --incognito") << QStringList{QStringLiteral("chromium"), url};
        // %f receives the URL as it stands, not a local file name.
        QTest::newRow("file field code") << QStringLiteral("viewer --html %f")
                                         << QStringList{QStringLiteral("viewer"), QStringLiteral("--html"), url};
        // Without a field code the URL becomes the last argument, after the handler's own.
        QTest::newRow("no field code") << QStringLiteral("browser --private")
                                       << QStringList{QStringLiteral("browser"), QStringLiteral("--private"), url};
        // Inside double quotes a backslash and quote give a plain quote that does not end the
        // argument, so --title=a "b" stays one argument, blank included.
        QTest::newRow("escaped quote inside quotes")
            << QStringLiteral(R"(browser "--title=a \"b\"" %u)")
            << QStringList{QStringLiteral("browser"), QStringLiteral(R"(--title=a "b")"), url};
        // The line is split into words but not interpreted: no second command begins at the
        // semicolon and $HOME is not expanded.
        QTest::newRow("shell characters stay plain text")
            << QStringLiteral("browser ;rm $HOME %u")
            << QStringList{QStringLiteral("browser"), QStringLiteral(";rm"), QStringLiteral("$HOME"), url};
    }
    void handlerCommand()
    {
        QFETCH(QString, commandLine);
        QFETCH(QStringList, arguments);
        QCOMPARE(HandlerCommand(commandLine, QStringLiteral("https://www.example.com")), arguments);
    }

    void start_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("code");
        QTest::newRow("name not on PATH") << QStringLiteral("halvane-no-such-program") << kLaunchFileNotFound;
        QTest::newRow("missing path") << QStringLiteral("/nonexistent/halvane/browser") << kLaunchFileNotFound;
        // A placeholder, since the temporary file does not exist yet when the table is built;
        // start() puts the real path in its place.
        QTest::newRow("file that is not executable") << QStringLiteral("%notexec") << kLaunchAccessDenied;
        QTest::newRow("started") << QStringLiteral("true") << kLaunchSucceeded;
    }
    void start()
    {
        QFETCH(QString, program);
        QFETCH(int, code);
        QTemporaryDir dir;
        // Opening for writing creates the file, without execute permission, which is what the
        // access-denied row needs. The other rows ignore it.
        QFile plain(dir.filePath(QStringLiteral("page.html")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        program.replace(QStringLiteral("%notexec"), plain.fileName());
        QCOMPARE(DesktopLinkLauncher().Start(program, {QStringLiteral("https://www.example.com")}), code);
    }

    // xdg-mime is a stand-in script on PATH; the desktop entry comes from the fixture.
    void readHtmlHandler_data()
    {
        QTest::addColumn<QByteArray>("xdgMime");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("commandLine");
        // The handler's command line is expected back whole, with its quotes and %u still in
        // place; handlerCommand covers the splitting.
        QTest::newRow("registered") << QByteArray("echo halvane-browser.desktop") << true
                                    << QStringLiteral(R"("/opt/Test Browser/browser" --profile=a b %u)");
        QTest::newRow("nothing registered") << QByteArray("exit 0") << false << QString();
        QTest::newRow("query fails") << QByteArray("exit 4") << false << QString();
        // The script names an entry that is not in the fixture's folder, so the query succeeds but
        // the lookup after it fails.
        QTest::newRow("entry missing") << QByteArray("echo other.desktop") << false << QString();
        // A null array, unlike an empty one, makes readHtmlHandler write no script at all.
        QTest::newRow("no xdg-mime") << QByteArray() << false << QString();
    }
    void readHtmlHandler()
    {
        QFETCH(QByteArray, xdgMime);
        QFETCH(bool, found);
        QFETCH(QString, commandLine);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("share/applications")));
        // The fixture is copied under the name the "registered" script prints, as the entry is
        // looked up by that name.
        QVERIFY(QFile::copy(QStringLiteral(HALVANE_TEST_DATA "/help-browser.desktop"),
                            dir.filePath(QStringLiteral("share/applications/halvane-browser.desktop"))));
        if (!xdgMime.isNull()) {
            // The block ends the life of this QFile, which flushes and closes it. The script must
            // be closed before it is run: Linux refuses to execute a file that is still open for
            // writing.
            QFile script(dir.filePath(QStringLiteral("bin/xdg-mime")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\n" + xdgMime + "\n");
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Kept because PATH is about to hold nothing but the test's bin folder, which hides an
        // xdg-mime installed on the machine. The script still runs, as /bin/sh is given by full
        // path and echo and exit are built into the shell.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", dir.filePath(QStringLiteral("bin")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("share")).toUtf8());
        // This folder is never created, so desktop entries installed on the machine cannot answer
        // the lookup.
        qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("none")).toUtf8());
        QString read;
        const bool result = DesktopLinkLauncher().ReadHtmlHandler(&read);
        // Restored before the comparisons, because a failing QCOMPARE returns from the function at
        // once.
        qputenv("PATH", path);
        QCOMPARE(result, found);
        if (found)
            QCOMPARE(read, commandLine);
    }
};

QTEST_GUILESS_MAIN(TestLinkLauncher)
#include "tst_linklauncher.moc"
