#include "app/AdapterList.h"

QStringList AdapterList::FillAdapterList(AdapterSource& source)
{
    entries = ListAdapters(source, diagnostics);
    QStringList texts;
    for (const Adapter& entry : entries) {
        const QString adapterText = QStringLiteral("%1 (%2)").arg(entry.name, entry.description);
        // An address that could not be written shows the adapter alone.
        texts << (entry.address.isEmpty() ? adapterText : entry.address + QStringLiteral(" / ") + adapterText);
    }
    return texts;
}
