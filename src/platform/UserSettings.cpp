#include "platform/UserSettings.h"

#include <QSettings>

namespace {

// A file of its own in the user's configuration folder, as the XDG rules place it, whatever
// application and organisation names the process carries.
QSettings Store()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("halvane"),
                     QStringLiteral("halvane-device-tool"));
}

std::optional<QString> Text(const QString& key)
{
    const QVariant value = Store().value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

// A kind holds blanks, which a settings key would carry as "%20".
QString FolderKey(const QString& kind)
{
    return QStringLiteral("saveFolders/") + QString(kind).replace(u' ', u'-');
}

} // namespace

namespace UserSettings {

std::optional<Adapter> LastAdapter()
{
    const std::optional<QString> name = Text(QStringLiteral("adapter/name"));
    const std::optional<QString> address = Text(QStringLiteral("adapter/address"));
    if (!name || !address)
        return std::nullopt;
    Adapter adapter;
    adapter.name = *name;
    adapter.address = *address;
    return adapter;
}

void SetLastAdapter(const Adapter& adapter)
{
    QSettings store = Store();
    store.setValue(QStringLiteral("adapter/name"), adapter.name);
    store.setValue(QStringLiteral("adapter/address"), adapter.address);
}

std::optional<QString> UserName()
{
    return Text(QStringLiteral("scan/userName"));
}

void SetUserName(const QString& userName)
{
    Store().setValue(QStringLiteral("scan/userName"), userName);
}

QString SaveFolder(const QString& kind)
{
    return Text(FolderKey(kind)).value_or(QString());
}

void SetSaveFolder(const QString& kind, const QString& folder)
{
    Store().setValue(FolderKey(kind), folder);
}

} // namespace UserSettings
