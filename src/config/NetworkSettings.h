#pragma once
#include <QString>

// An address control left blank reads as this.
inline const QString kBlankAddress = QStringLiteral("0.0.0.0");
// What the Config Network dialog offers when it opens.
inline const QString kDefaultIp = QStringLiteral("192.168.255.10");
inline const QString kDefaultNetmask = QStringLiteral("255.255.255.0");

// What the Config Network dialog read from its controls. Addresses are dotted text as the
// address controls give it; kBlankAddress stands for an address left blank.
struct NetworkSettings {
    QString ip;
    QString netmask;
    QString gateway;
    QString dns;
    bool setManagement = false; // "Set": the remote management member is sent at all
    bool remoteEnabled = false; // "Enable"
    QString server;             // sent only while remote management is enabled
};

// The settings text devices take in a dev/set request: a JSON object in jsoncpp's styled
// form, ending in a line feed. Nothing is validated; values go out as typed.
QString BuildNetworkSettings(const NetworkSettings& settings);
