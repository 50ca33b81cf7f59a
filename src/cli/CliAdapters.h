#pragma once
#include "platform/Adapter.h"

#include <QString>

#include <optional>
#include <vector>

// `nameOrAddress` names an adapter (its first entry) or gives one of the entries' addresses.
std::optional<Adapter> ChooseAdapter(const std::vector<Adapter>& entries, const QString& nameOrAddress);

// What --adapter says to scan every adapter at once.
inline const QString kEveryAdapter = QStringLiteral("all");

// The adapters `nameOrAddress` names: kEveryAdapter, each adapter once, by its first entry (the
// address the window offers first for it); otherwise the one ChooseAdapter finds. Empty when
// none is.
std::vector<Adapter> ChooseAdapters(const std::vector<Adapter>& entries, const QString& nameOrAddress);
