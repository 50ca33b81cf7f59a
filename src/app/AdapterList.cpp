#include "app/AdapterList.h"

#include <cerrno>
#include <net/if_arp.h>

QStringList AdapterList::FillAdapterList(AdapterSource& source)
{
    QStringList texts;
    if (!source.Enumerate(&adapterBlock))
        return texts;
    for (const AdapterRecord& adapter : adapterBlock) {
        if (adapter.hardwareType != ARPHRD_ETHER || adapter.wireless || !adapter.operationalUp)
            continue;
        const QString adapterText = QStringLiteral("%1 (%2)").arg(adapter.friendlyName, adapter.description);
        // A longer hardware address is cut to its first six bytes, a shorter one padded with zeros.
        const MacAddress mac = MacAddress::FromBytes(adapter.hardwareAddress.leftJustified(MacAddress::size(), '\0').constData());
        for (const sockaddr_in& address : adapter.ipv4Addresses) {
            entryAddrs.push_back(&address);
            entryMacs.push_back(mac);
            QString addressText;
            if (AddressToText(&address, sizeof address, &addressText)) {
                texts << addressText + QStringLiteral(" / ") + adapterText;
            } else {
                diagnostics.Write("WSAAddressToString() failed with error code " + QByteArray::number(errno) + '\n');
                texts << adapterText;
            }
        }
    }
    return texts;
}
