#pragma once
#include "platform/AdapterSource.h"
#include "platform/MacAddress.h"

#include <QStringList>

#include <vector>

// The entries of the "Network Adapter:" list: one per IPv4 address of every wired adapter
// that is up, in the system's order. Entry i carries address i, interface index i and
// hardware address i.
class AdapterList {
public:
    // An address that cannot be written as text is reported to `diagnostics`.
    explicit AdapterList(Diagnostics& diagnostics)
        : diagnostics(diagnostics)
    {
    }

    // Asks the source once and returns the entry texts. Filling again is not supported: the
    // addresses handed to the pages point into what this list keeps.
    QStringList FillAdapterList(AdapterSource& source);

    int Count() const { return int(entryAddrs.size()); }
    const sockaddr_in* Address(int index) const { return entryAddrs[size_t(index)]; }
    int AddressLength(int) const { return int(sizeof(sockaddr_in)); }
    // Which adapter holds the address: two may hold the same one.
    int InterfaceIndex(int index) const { return entryIndexes[size_t(index)]; }
    const MacAddress& Mac(int index) const { return entryMacs[size_t(index)]; }
    // The interface's name and the entry's address as text (empty when it has none).
    const QString& Name(int index) const { return entryNames[size_t(index)]; }
    const QString& AddressText(int index) const { return entryAddressTexts[size_t(index)]; }

private:
    Diagnostics& diagnostics;
    std::vector<AdapterRecord> adapterBlock;
    std::vector<const sockaddr_in*> entryAddrs;
    std::vector<int> entryIndexes;
    std::vector<MacAddress> entryMacs;
    std::vector<QString> entryNames;
    std::vector<QString> entryAddressTexts;
};
