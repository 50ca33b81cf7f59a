#pragma once
#include <QString>

// What the Config Network dialog read from its controls. Addresses are dotted text as the
// address controls give it; "0.0.0.0" stands for an address left blank.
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
