#pragma once
#include "platform/AdapterSource.h"
#include "platform/MacAddress.h"

#include <QStringList>

#include <memory>
#include <vector>

// The entries of the "Network Adapter:" list: one per IPv4 address of every wired adapter
// that is up, in the system's order. Entry i carries address i, interface index i and
// hardware address i. It is filled again whenever the system's adapters change.
class AdapterList {
public:
    // One entry, kept whole: its address is handed to the pages, which read it at their Start.
    struct Entry {
        sockaddr_in address{};
        int interfaceIndex = 0;
        MacAddress mac;
        QString text;
    };

    // An address that cannot be written as text is reported to `diagnostics`.
    explicit AdapterList(Diagnostics& diagnostics)
        : diagnostics(diagnostics)
    {
    }

    // Asks the source and returns the entry texts. `kept` (a running page's entry) stays at its
    // place whatever the system says. When the system cannot be asked, the list stays as it was.
    QStringList FillAdapterList(AdapterSource& source, const std::shared_ptr<const Entry>& kept = {});

    int Count() const { return int(entries.size()); }
    const sockaddr_in* Address(int index) const { return &entries[size_t(index)]->address; }
    int AddressLength(int) const { return int(sizeof(sockaddr_in)); }
    // Which adapter holds the address: two may hold the same one.
    int InterfaceIndex(int index) const { return entries[size_t(index)]->interfaceIndex; }
    const MacAddress& Mac(int index) const { return entries[size_t(index)]->mac; }
    // Whoever holds an entry keeps its address valid, whatever later fills do.
    std::shared_ptr<const Entry> At(int index) const { return entries[size_t(index)]; }
    // The index of the entry for the same adapter and address; -1 when there is none.
    int Find(const Entry& entry) const;

private:
    Diagnostics& diagnostics;
    std::vector<std::shared_ptr<const Entry>> entries;
};
