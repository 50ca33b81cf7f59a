#pragma once
#include "platform/Adapter.h"
#include "platform/AdapterSource.h"

#include <QString>

#include <optional>
#include <vector>

// `nameOrAddress` names an adapter (its first entry) or gives one of the entries' addresses.
std::optional<Adapter> ChooseAdapter(const std::vector<Adapter>& entries, const QString& nameOrAddress);

// The wired adapter named `name` among those not ready yet (its first entry): by name only, as
// only that is sure to stay while the cable is out.
std::optional<Adapter> ChooseUnready(const std::vector<UnreadyAdapter>& entries, const QString& name);

// What --adapter says to scan every adapter at once.
inline const QString kEveryAdapter = QStringLiteral("all");

// The adapters `nameOrAddress` names: kEveryAdapter, each adapter once, by its first entry (the
// address the window offers first for it); otherwise the one ChooseAdapter finds. Empty when
// none is.
std::vector<Adapter> ChooseAdapters(const std::vector<Adapter>& entries, const QString& nameOrAddress);
