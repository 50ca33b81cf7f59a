#pragma once
#include "platform/AdapterSource.h"

#include <QStringList>

#include <vector>

// The entries of the "Network Adapter:" list: one per IPv4 address of every wired adapter
// that is up, in the system's order. Entry i is adapter i.
class AdapterList {
public:
    // An address that cannot be written as text is reported to `diagnostics`.
    explicit AdapterList(Diagnostics& diagnostics)
        : diagnostics(diagnostics)
    {
    }

    // Asks the source once and returns the entry texts.
    QStringList FillAdapterList(AdapterSource& source);

    int Count() const { return int(entries.size()); }
    const Adapter& Entry(int index) const { return entries[size_t(index)]; }

private:
    Diagnostics& diagnostics;
    std::vector<Adapter> entries;
};
