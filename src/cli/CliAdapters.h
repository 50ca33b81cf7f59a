#pragma once
#include "platform/AdapterSource.h"
#include "platform/AdapterWatch.h"
#include "platform/MacAddress.h"

#include <QString>

#include <optional>
#include <vector>

// One entry of the window's adapter list, as the command line names and prints it.
struct AdapterChoice {
    QString address;        // dotted IPv4; empty for an adapter that has none yet
    int interfaceIndex = 0; // the adapter that holds the address: two may hold the same one
    QString name;
    QString description;
    MacAddress mac;
    // Ready for the window's entries; the others have no link or no address yet.
    AdapterWatch::State state = AdapterWatch::State::Ready;
};

// The window's entries, in the system's order; with `unready`, among them also the wired
// adapters without link (an entry per address, or one without) or without address (one entry).
// Empty when the system could not be asked.
std::vector<AdapterChoice> ListAdapters(AdapterSource& source, bool unready = false);

// `nameOrAddress` names an adapter (its first entry) or gives one of the entries' addresses;
// of the entries not ready, only the name is taken, as only that stays while the cable is out.
std::optional<AdapterChoice> ChooseAdapter(const std::vector<AdapterChoice>& entries, const QString& nameOrAddress);

// What --adapter says to scan every adapter at once.
inline const QString kEveryAdapter = QStringLiteral("all");

// The adapters `nameOrAddress` names: kEveryAdapter, each ready adapter once, by its first
// entry (the address the window offers first for it); otherwise the one ChooseAdapter finds.
// Empty when none is.
std::vector<AdapterChoice> ChooseAdapters(const std::vector<AdapterChoice>& entries, const QString& nameOrAddress);
