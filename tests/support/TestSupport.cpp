#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <arpa/inet.h>
#include <cstdlib>

namespace {

QByteArray readTestFile(const QString& name)
{
    QFile file(QStringLiteral(HALVANE_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

} // namespace

QString ReadTestData(const QString& name)
{
    return QString::fromUtf8(readTestFile(name));
}

Json::Value ReadTestJson(const QString& name)
{
    const QByteArray text = readTestFile(name);
    Json::Value value;
    if (!Json::Reader().parse(text.constData(), text.constData() + text.size(), value))
        qFatal("%s is not JSON", qPrintable(name));
    return value;
}

bool InPrivateNetns()
{
    const char* marker = std::getenv("HALVANE_NETNS");
    return marker && QByteArray(marker) == "1" && QFile::exists(QStringLiteral("/sys/class/net/vpc"));
}

QString PcAddress()
{
    return QString::fromUtf8(qgetenv("HALVANE_PC_ADDR"));
}

QString DeviceAddress()
{
    return QString::fromUtf8(qgetenv("HALVANE_DEV_ADDR"));
}

sockaddr_in AdapterAddress(const QString& dotted)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, dotted.toLatin1().constData(), &address.sin_addr);
    return address;
}

MessageRecorder::MessageRecorder()
{
    previous = setMessageBoxHandler([this](const QString& text, MessageIcon icon) {
        texts << text;
        icons << icon;
    });
}

MessageRecorder::~MessageRecorder()
{
    setMessageBoxHandler(previous);
}

bool DevSim::Start(const Json::Value& devices, const QStringList& arguments)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/devsim-XXXXXX.json"));
    file.setAutoRemove(false);
    if (!file.open())
        return false;
    file.write(QByteArray::fromStdString(Json::FastWriter().write(devices)));
    devicesFile = file.fileName();
    file.close();

    // Its error output joins the test's own, where a sanitizer report from it is seen even
    // when the test passes.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(HALVANE_DEVSIM),
                  QStringList{QStringLiteral("--interface"), QString::fromUtf8(qgetenv("HALVANE_DEV_IF")),
                              QStringLiteral("--devices"), devicesFile, QStringLiteral("--record")}
                      + arguments);
    if (!process.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        process.waitForReadyRead(100);
        ReadLines();
        if (log.contains("{\"ready\":true}"))
            return true;
        if (process.state() == QProcess::NotRunning)
            break;
    }
    qWarning("halvane-devsim did not start; its error output is above");
    return false;
}

DevSim::~DevSim()
{
    process.kill();
    process.waitForFinished(2000);
    if (!devicesFile.isEmpty())
        QFile::remove(devicesFile);
}

void DevSim::ReadLines()
{
    pending += process.readAllStandardOutput();
    int end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        log += line + '\n';
        Json::Value value;
        if (Json::Reader().parse(line.toStdString(), value) && value.isMember("hex"))
            received << QByteArray::fromHex(QByteArray::fromStdString(value["hex"].asString()));
    }
}

QList<QByteArray> DevSim::Received()
{
    ReadLines();
    return received;
}

QString DevSim::Output()
{
    ReadLines();
    return QString::fromUtf8(log);
}

bool DevSim::WaitForReceived(const std::function<bool(const QByteArray&)>& match, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        ReadLines();
        int found = 0;
        for (const QByteArray& datagram : received)
            found += match(datagram) ? 1 : 0;
        if (found >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        // The tool's side lives in this process, so its event loop must keep turning.
        QTest::qWait(20);
    }
}
