#include "Simulator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void Fail(const QString& message)
{
    std::fprintf(stderr, "halvane-devsim: %s\n", qPrintable(message));
    std::exit(2);
}

MacBytes DeviceMac(const Json::Value& device)
{
    if (!device.isObject() || !device["mac"].isString())
        Fail(QStringLiteral("every device needs a \"mac\""));
    const std::string text = device["mac"].asString();
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(text).replace(':', QByteArray()));
    if (bytes.size() != 6 || text.size() != 17)
        Fail(QStringLiteral("\"%1\" is not a MAC address").arg(QString::fromStdString(text)));
    MacBytes mac;
    std::memcpy(mac.data(), bytes.constData(), 6);
    return mac;
}
