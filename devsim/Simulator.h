#pragma once
#include <QByteArray>
#include <QCommandLineParser>
#include <QtGlobal>

#include <json/json.h>

// One datagram that reached the simulator's port.
struct Datagram {
    QByteArray bytes;
    quint32 senderAddress = 0; // host byte order
    quint16 senderPort = 0;
};

// How a simulated service answers: to the sender's address and port.
class Replier {
public:
    virtual ~Replier() = default;
    virtual void Reply(const Datagram& to, const QByteArray& bytes) = 0;
};

// One side of the simulated devices (bootloader, management service). Every datagram is
// offered to each service in turn.
class SimulatedService {
public:
    virtual ~SimulatedService() = default;
    virtual void Handle(const Datagram& datagram, Replier& replier) = 0;
};

// Each service adds its command-line options, then is built from them and from the devices
// file (a JSON array, one object per simulated device; each service reads its own members).
struct ServiceFactory {
    void (*addOptions)(QCommandLineParser& parser);
    SimulatedService* (*create)(const QCommandLineParser& parser, const Json::Value& devices);
};
