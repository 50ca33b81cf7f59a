#include "cli/CliAdapters.h"

#include "config/AddressPlan.h"

#include <set>

std::optional<Adapter> ChooseAdapter(const std::vector<Adapter>& entries, const QString& nameOrAddress)
{
    // An address may come zero-padded (010.213.000.001) and still names the adapter's.
    const QString address = DottedAddress(nameOrAddress).value_or(nameOrAddress);
    for (const Adapter& entry : entries) {
        if (entry.address == address || entry.name == nameOrAddress)
            return entry;
    }
    return std::nullopt;
}

std::optional<Adapter> ChooseUnready(const std::vector<UnreadyAdapter>& entries, const QString& name)
{
    for (const UnreadyAdapter& entry : entries) {
        if (entry.adapter.name == name)
            return entry.adapter;
    }
    return std::nullopt;
}

std::vector<Adapter> ChooseAdapters(const std::vector<Adapter>& entries, const QString& nameOrAddress)
{
    if (nameOrAddress != kEveryAdapter) {
        const std::optional<Adapter> entry = ChooseAdapter(entries, nameOrAddress);
        return entry ? std::vector<Adapter>{*entry} : std::vector<Adapter>{};
    }
    std::vector<Adapter> chosen;
    std::set<int> adapters;
    for (const Adapter& entry : entries) {
        if (adapters.insert(entry.interfaceIndex).second)
            chosen.push_back(entry);
    }
    return chosen;
}
