#include "app/AdapterList.h"

#include <cerrno>

QStringList AdapterList::FillAdapterList(AdapterSource& source)
{
    QStringList texts;
    if (!source.Enumerate(&adapterBlock))
        return texts;
    for (const AdapterEntry& entry : ListedAdapterEntries(adapterBlock)) {
        const QString adapterText =
            QStringLiteral("%1 (%2)").arg(entry.adapter->friendlyName, entry.adapter->description);
        entryAddrs.push_back(entry.address);
        entryIndexes.push_back(entry.adapter->interfaceIndex);
        entryMacs.push_back(AdapterMac(*entry.adapter));
        entryNames.push_back(entry.adapter->friendlyName);
        QString addressText;
        const bool hasText = AddressToText(entry.address, sizeof *entry.address, &addressText);
        entryAddressTexts.push_back(hasText ? addressText : QString());
        if (hasText) {
            texts << addressText + QStringLiteral(" / ") + adapterText;
        } else {
            diagnostics.Write("WSAAddressToString() failed with error code " + QByteArray::number(errno) + '\n');
            texts << adapterText;
        }
    }
    return texts;
}
