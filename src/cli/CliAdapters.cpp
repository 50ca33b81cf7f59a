#include "cli/CliAdapters.h"

#include "config/AddressPlan.h"

#include <arpa/inet.h>

#include <set>

std::vector<AdapterChoice> ListAdapters(AdapterSource& source)
{
    std::vector<AdapterRecord> adapters;
    std::vector<AdapterChoice> choices;
    if (!source.Enumerate(&adapters))
        return choices;
    for (const AdapterEntry& entry : ListedAdapterEntries(adapters)) {
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &entry.address->sin_addr, text, sizeof text))
            continue;
        choices.push_back({QString::fromLatin1(text), entry.adapter->interfaceIndex, entry.adapter->friendlyName,
                           entry.adapter->description, AdapterMac(*entry.adapter)});
    }
    return choices;
}

std::optional<AdapterChoice> ChooseAdapter(const std::vector<AdapterChoice>& entries, const QString& nameOrAddress)
{
    // An address may come zero-padded (010.213.000.001) and still names the adapter's.
    const QString address = DottedAddress(nameOrAddress).value_or(nameOrAddress);
    for (const AdapterChoice& entry : entries) {
        if (entry.address == address || entry.name == nameOrAddress)
            return entry;
    }
    return std::nullopt;
}

std::vector<AdapterChoice> ChooseAdapters(const std::vector<AdapterChoice>& entries, const QString& nameOrAddress)
{
    if (nameOrAddress != kEveryAdapter) {
        const std::optional<AdapterChoice> entry = ChooseAdapter(entries, nameOrAddress);
        return entry ? std::vector<AdapterChoice>{*entry} : std::vector<AdapterChoice>{};
    }
    std::vector<AdapterChoice> chosen;
    std::set<int> adapters;
    for (const AdapterChoice& entry : entries) {
        if (adapters.insert(entry.interfaceIndex).second)
            chosen.push_back(entry);
    }
    return chosen;
}
