#include "app/AdapterList.h"

#include <algorithm>

QStringList AdapterList::FillAdapterList(AdapterSource& source, const std::optional<Adapter>& kept)
{
    const int was = kept ? Find(*kept) : -1;
    entries = ListAdapters(source, diagnostics);
    if (kept && Find(*kept) < 0)
        entries.insert(entries.begin() + std::clamp<qsizetype>(was, 0, qsizetype(entries.size())), *kept);
    QStringList texts;
    for (const Adapter& entry : entries) {
        const QString adapterText = QStringLiteral("%1 (%2)").arg(entry.name, entry.description);
        // An address that could not be written shows the adapter alone.
        texts << (entry.address.isEmpty() ? adapterText : entry.address + QStringLiteral(" / ") + adapterText);
    }
    return texts;
}

int AdapterList::Find(const Adapter& adapter) const
{
    for (size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].interfaceIndex == adapter.interfaceIndex && entries[index].address == adapter.address)
            return int(index);
    }
    return -1;
}
