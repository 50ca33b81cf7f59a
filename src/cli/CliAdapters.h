#pragma once
#include "platform/AdapterSource.h"
#include "platform/MacAddress.h"

#include <QString>

#include <optional>
#include <vector>

// One entry of the window's adapter list, as the command line names and prints it.
struct AdapterChoice {
    QString address;        // dotted IPv4
    int interfaceIndex = 0; // the adapter that holds the address: two may hold the same one
    QString name;
    QString description;
    MacAddress mac;
};

// The window's entries, in its order; empty when the system could not be asked.
std::vector<AdapterChoice> ListAdapters(AdapterSource& source);

// `nameOrAddress` names an adapter (its first entry) or gives one of the entries' addresses.
std::optional<AdapterChoice> ChooseAdapter(const std::vector<AdapterChoice>& entries, const QString& nameOrAddress);

// What --adapter says to scan every adapter at once.
inline const QString kEveryAdapter = QStringLiteral("all");

// The adapters `nameOrAddress` names: kEveryAdapter, each adapter once, by its first entry (the
// address the window offers first for it); otherwise the one ChooseAdapter finds. Empty when
// none is.
std::vector<AdapterChoice> ChooseAdapters(const std::vector<AdapterChoice>& entries, const QString& nameOrAddress);
