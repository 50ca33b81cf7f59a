#pragma once
// Device replies as a session reads them, for tests that drive the session chain by hand.
#include "BuildConfig.h"
#include "api/DevInfo.h"

#include <QByteArray>
#include <QString>

inline QString Reply(const QByteArray& body)
{
    return QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n") + QString::fromUtf8(body);
}

// The reply that moves a session on from `state` when all goes well.
inline QString GoodReply(SessionState state)
{
    switch (state) {
    case SessionState::Info:
        return Reply(QByteArray(R"({"result":{"build":")") + kFirmwareBuildTag + R"(-2.4.1","version":"2.4.1"}})");
    case SessionState::Challenge:
        return Reply(R"({"result":{"digest":"5f2b9a0c"}})");
    case SessionState::Login:
        return Reply(R"({"result":{"token":"tok"}})");
    case SessionState::SystemStatus:
        return Reply(R"({"result":{"status":{"sbi_info":"HX-5AC/rev2"}}})");
    case SessionState::BridgeConfig:
        return Reply(R"({"result":{"dhcpc":true,"ip":"192.168.1.20","netmask":"255.255.255.0"}})");
    case SessionState::WirelessConfig:
        return Reply(R"({"result":[{"mode":"ap","ssid":"halvane-link"}]})");
    case SessionState::BridgeStatus:
        return Reply(R"({"result":{"status":[]}})");
    case SessionState::WirelessStatus:
        return Reply(R"({"result":{"status":[{"mode":"ap","power":"27"}]}})");
    default: // the settings and the logout replies are not looked at
        return Reply(R"({"result":{}})");
    }
}
