#include "app/AdapterList.h"

#include <algorithm>
#include <cerrno>

QStringList AdapterList::FillAdapterList(AdapterSource& source, const std::shared_ptr<const Entry>& kept)
{
    std::vector<AdapterRecord> adapters;
    if (source.Enumerate(&adapters)) {
        std::vector<std::shared_ptr<const Entry>> filled;
        for (const AdapterEntry& listed : ListedAdapterEntries(adapters)) {
            auto entry = std::make_shared<Entry>();
            entry->address = *listed.address;
            entry->interfaceIndex = listed.adapter->interfaceIndex;
            entry->mac = AdapterMac(*listed.adapter);
            entry->text = QStringLiteral("%1 (%2)").arg(listed.adapter->friendlyName, listed.adapter->description);
            QString addressText;
            if (AddressToText(listed.address, sizeof *listed.address, &addressText))
                entry->text = addressText + QStringLiteral(" / ") + entry->text;
            else
                diagnostics.Write("WSAAddressToString() failed with error code " + QByteArray::number(errno) + '\n');
            filled.push_back(std::move(entry));
        }
        if (kept) {
            const int was = Find(*kept);
            const auto same = [&kept](const std::shared_ptr<const Entry>& entry) {
                return entry->interfaceIndex == kept->interfaceIndex
                       && entry->address.sin_addr.s_addr == kept->address.sin_addr.s_addr;
            };
            if (std::none_of(filled.begin(), filled.end(), same))
                filled.insert(filled.begin() + std::clamp<qsizetype>(was, 0, qsizetype(filled.size())), kept);
        }
        entries = std::move(filled);
    }
    QStringList texts;
    for (const std::shared_ptr<const Entry>& entry : entries)
        texts << entry->text;
    return texts;
}

int AdapterList::Find(const Entry& wanted) const
{
    for (size_t index = 0; index < entries.size(); ++index) {
        if (entries[index]->interfaceIndex == wanted.interfaceIndex
            && entries[index]->address.sin_addr.s_addr == wanted.address.sin_addr.s_addr)
            return int(index);
    }
    return -1;
}
