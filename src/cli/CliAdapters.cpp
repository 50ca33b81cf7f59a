#include "cli/CliAdapters.h"

#include <arpa/inet.h>

#include <algorithm>
#include <set>

std::vector<AdapterChoice> ListAdapters(AdapterSource& source, bool unready)
{
    std::vector<AdapterRecord> adapters;
    std::vector<AdapterChoice> choices;
    if (!source.Enumerate(&adapters))
        return choices;
    const std::vector<AdapterEntry> listed = ListedAdapterEntries(adapters);
    for (const AdapterRecord& adapter : adapters) {
        const bool ready = std::any_of(listed.begin(), listed.end(),
                                       [&adapter](const AdapterEntry& entry) { return entry.adapter == &adapter; });
        if (!ready && !(unready && IsWired(adapter)))
            continue;
        const AdapterWatch::State state = ready                   ? AdapterWatch::State::Ready
                                          : adapter.operationalUp ? AdapterWatch::State::NoAddress
                                                                  : AdapterWatch::State::NoLink;
        const AdapterChoice choice{
            {}, adapter.interfaceIndex, adapter.friendlyName, adapter.description, AdapterMac(adapter), state};
        if (adapter.ipv4Addresses.empty())
            choices.push_back(choice);
        for (const sockaddr_in& address : adapter.ipv4Addresses) {
            char text[INET_ADDRSTRLEN] = {};
            if (!inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
                continue;
            choices.push_back(choice);
            choices.back().address = QString::fromLatin1(text);
        }
    }
    return choices;
}

std::optional<AdapterChoice> ChooseAdapter(const std::vector<AdapterChoice>& entries, const QString& nameOrAddress)
{
    for (const AdapterChoice& entry : entries) {
        if (entry.state == AdapterWatch::State::Ready
            && (entry.address == nameOrAddress || entry.name == nameOrAddress))
            return entry;
    }
    for (const AdapterChoice& entry : entries) {
        if (entry.name == nameOrAddress)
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
        if (entry.state == AdapterWatch::State::Ready && adapters.insert(entry.interfaceIndex).second)
            chosen.push_back(entry);
    }
    return chosen;
}
