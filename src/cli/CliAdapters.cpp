/*
 * Looks up the text of --adapter among the given entries, where the first match in list order
 * wins.
 */
#include "cli/CliAdapters.h"

#include <set>

std::optional<Adapter> ChooseAdapter(const std::vector<Adapter>& entries, const QString& nameOrAddress)
{
    for (const Adapter& entry : entries) {
        if (entry.address == nameOrAddress || entry.name == nameOrAddress)
            return entry;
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
    // The insert succeeds only for an interface's first entry, so an adapter with two addresses is
    // chosen once.
    for (const Adapter& entry : entries) {
        if (adapters.insert(entry.interfaceIndex).second)
            chosen.push_back(entry);
    }
    return chosen;
}
