#include "app/AdapterList.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <net/if_arp.h>

QString MacText(const quint8* mac)
{
    return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char*>(mac), 6).toHex(':'));
}

QStringList AdapterList::FillAdapterList(AdapterSource& source)
{
    QStringList texts;
    if (!source.Enumerate(&adapterBlock))
        return texts;
    for (const AdapterRecord& adapter : adapterBlock) {
        if (adapter.hardwareType != ARPHRD_ETHER || adapter.wireless || !adapter.operationalUp)
            continue;
        const QString adapterText = QStringLiteral("%1 (%2)").arg(adapter.friendlyName, adapter.description);
        MacBytes mac{};
        for (int i = 0; i < int(mac.size()) && i < adapter.hardwareAddress.size(); ++i)
            mac[size_t(i)] = quint8(adapter.hardwareAddress[i]);
        for (const sockaddr_in& address : adapter.ipv4Addresses) {
            entryAddrs.push_back(&address);
            entryMacs.push_back(mac);
            QString addressText;
            if (AddressToText(&address, sizeof address, &addressText)) {
                texts << addressText + QStringLiteral(" / ") + adapterText;
            } else {
                std::fprintf(stderr, "WSAAddressToString() failed with error code %d\n", errno);
                texts << adapterText;
            }
        }
    }
    return texts;
}

bool AddressToText(const sockaddr_in* address, int length, QString* text)
{
    char buffer[INET_ADDRSTRLEN] = {};
    if (!address || length < int(sizeof(sockaddr_in)) || address->sin_family != AF_INET) {
        errno = EINVAL;
        return false;
    }
    if (!inet_ntop(AF_INET, &address->sin_addr, buffer, sizeof buffer))
        return false;
    *text = QString::fromLatin1(buffer);
    return true;
}
