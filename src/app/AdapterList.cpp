#include "app/AdapterList.h"

#include <cerrno>
#include <cstdio>

QStringList AdapterList::FillAdapterList(AdapterSource& source)
{
    QStringList texts;
    if (!source.Enumerate(&adapterBlock))
        return texts;
    for (const AdapterEntry& entry : ListedAdapterEntries(adapterBlock)) {
        const QString adapterText = QStringLiteral("%1 (%2)").arg(entry.adapter->friendlyName, entry.adapter->description);
        entryAddrs.push_back(entry.address);
        entryMacs.push_back(AdapterMac(*entry.adapter));
        QString addressText;
        if (AddressToText(entry.address, sizeof *entry.address, &addressText)) {
            texts << addressText + QStringLiteral(" / ") + adapterText;
        } else {
            std::fprintf(stderr, "WSAAddressToString() failed with error code %d\n", errno);
            texts << adapterText;
        }
    }
    return texts;
}
