#pragma once
#include "api/DevInfo.h"
#include "api/DeviceRowModel.h"
#include "mgmt/TolverinBootloaderToolUdpSocket.h"

#include <json/json.h>

// One session per discovered device against its management API: check the firmware, log in
// with the challenge digest, push pending settings or read the status, log out. Each reply
// moves the device's state to the next request. The Scan page owns this object and the
// socket, and makes this object the socket's callback.
class DeviceSessions : public TolverinBootloaderToolUdpSocketF {
public:
    // Creates the device on its first discovery reply and asks for its identity; adds its row.
    void OnDiscoveryReply(const quint8* data, int length) override;
    // Runs the replying device's session on one step; replies of unknown devices are ignored.
    void OnApiReply(const quint8* mac, QString request, QString reply) override;

    // Empties the device map and the list, as a new scan does.
    void Clear();
    // Hands settings to a known device and starts its session again from the info request.
    // False when no device has that MAC text.
    bool ApplySettings(const QString& macText, const QString& settingsText);

    DeviceRowModel& Rows() { return rows; }

    // Requests go out through this socket; none while it is null.
    TolverinBootloaderToolUdpSocket* socket = nullptr;
    // Taken from the page when scanning starts.
    QString userName;
    QString password;
    DevMap devMap;

private:
    // Runs the handler of the device's state; true when it failed into a state whose handler
    // must run on the same reply.
    bool RunState(devInfo& device, const Json::Value& root);
    bool OnInfo(devInfo& device, const Json::Value& result);
    bool OnChallenge(devInfo& device, const Json::Value& result);
    bool OnLogin(devInfo& device, const Json::Value& result);
    bool OnSystemStatus(devInfo& device, const Json::Value& result);
    bool OnBridgeConfig(devInfo& device, const Json::Value& result);
    bool OnWirelessConfig(devInfo& device, const Json::Value& result);
    bool OnBridgeStatus(devInfo& device, const Json::Value& result);
    bool OnWirelessStatus(devInfo& device, const Json::Value& result);
    bool OnLogout(devInfo& device);
    bool OnDone(devInfo& device);
    bool FailTo(devInfo& device, int state);

    void Get(const devInfo& device, const QString& path);
    void Post(const devInfo& device, const QString& path, const QString& body);

    DeviceRowModel rows;
};
