#pragma once
#include "platform/Adapter.h"

#include <QString>

#include <optional>

// What the window keeps between runs, in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config: halvane/halvane-device-tool.conf): the adapter last
// picked, the user name last scanned with (never a password) and the folder each kind of
// file was last saved in.
namespace UserSettings {

// By the interface's name and the address picked on it; nothing else of it is kept.
std::optional<Adapter> LastAdapter();
void SetLastAdapter(const Adapter& adapter);

std::optional<QString> UserName();
void SetUserName(const QString& userName);

// `kind` names what is saved ("csv json" for the device list); empty when never saved.
QString SaveFolder(const QString& kind);
void SetSaveFolder(const QString& kind, const QString& folder);

} // namespace UserSettings
