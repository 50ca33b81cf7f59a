/*
 * Looks up interface texts by number in a table parsed from an embedded JSON resource. The first
 * LoadString call builds the table, and later calls share it unchanged. The language comes with
 * each call; languageFromEnvironment only works one out.
 */
#include "platform/StringTable.h"

#include <QFile>
#include <QHash>
#include <json/json.h>

#include <cstdlib>

namespace {

struct Entry {
    QString english;
    QString chinese;
};

// The table is a resource of the core library, so the simulator and tests see the same texts.
const QHash<int, Entry>& table()
{
    // A resource that cannot be opened or parsed leaves the table empty for the whole run, so
    // every lookup gives an empty text.
    static const QHash<int, Entry> entries = [] {
        QHash<int, Entry> result;
        QFile file(QStringLiteral(":/res/strings.json"));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        const QByteArray bytes = file.readAll();
        Json::Value root;
        Json::Reader reader;
        if (!reader.parse(bytes.constData(), bytes.constData() + bytes.size(), root) || !root.isObject())
            return result;
        for (const std::string& key : root.getMemberNames()) {
            const Json::Value& texts = root[key];
            // Keys must begin with a number, since std::stoi throws otherwise.
            result.insert(std::stoi(key), Entry{QString::fromStdString(texts["en"].asString()),
                                                QString::fromStdString(texts["zh"].asString())});
        }
        return result;
    }();
    return entries;
}

} // namespace

UiLanguage languageFromEnvironment()
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset. LANGUAGE=en with LANG=zh_CN gives English.
        if (value && *value)
            return QByteArray(value).startsWith("zh") ? UiLanguage::Chinese : UiLanguage::English;
    }
    return UiLanguage::English;
}

QString LoadString(int id, UiLanguage language)
{
    const auto it = table().constFind(id);
    if (it == table().constEnd())
        return {};
    return language == UiLanguage::Chinese ? it->chinese : it->english;
}
