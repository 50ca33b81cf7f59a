#pragma once
#include "platform/AdapterSource.h"

#include <QStringList>

#include <optional>

#include <vector>

// The entries of the "Network Adapter:" list: one per IPv4 address of every wired adapter
// that is up, in the system's order. Entry i is adapter i. It is filled again whenever the
// system's adapters change.
class AdapterList {
public:
    // An address that cannot be written as text is reported to `diagnostics`.
    explicit AdapterList(Diagnostics& diagnostics)
        : diagnostics(diagnostics)
    {
    }

    // Asks the source and returns the entry texts. `kept` (a running page's entry) stays at its
    // place whatever the system says.
    QStringList FillAdapterList(AdapterSource& source, const std::optional<Adapter>& kept = std::nullopt);

    int Count() const { return int(entries.size()); }
    const Adapter& Entry(int index) const { return entries[size_t(index)]; }
    // The index of the entry for the same adapter and address; -1 when there is none.
    int Find(const Adapter& adapter) const;

private:
    Diagnostics& diagnostics;
    std::vector<Adapter> entries;
};
