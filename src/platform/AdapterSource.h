#pragma once
#include "platform/Adapter.h"
#include "platform/Diagnostics.h"

#include <QByteArray>
#include <QString>

#include <netinet/in.h>

#include <vector>

// One network interface as the adapter list needs to see it.
struct AdapterRecord {
    int interfaceIndex = 0;
    QString friendlyName; // the interface name
    QString description;  // the adapter's model as the system knows it
    int hardwareType = 0; // ARPHRD_* of the interface
    bool wireless = false;
    bool operationalUp = false;
    QByteArray hardwareAddress;
    std::vector<sockaddr_in> ipv4Addresses; // unicast addresses, port 0, in the system's order
};

// What the main window asks of the machine's networking at start-up; tests hand it fakes.
class AdapterSource {
public:
    virtual ~AdapterSource() = default;
    // Whether IPv4 datagram sockets can be made at all.
    virtual bool InitSockets() = 0;
    // False when the system could not be asked (a diagnostic has been written).
    virtual bool Enumerate(std::vector<AdapterRecord>* adapters) = 0;
};

// The running system's interfaces, in interface-index order; a failed enumeration is
// reported to `diagnostics`.
class SystemAdapterSource : public AdapterSource {
public:
    explicit SystemAdapterSource(Diagnostics& diagnostics)
        : diagnostics(diagnostics)
    {
    }
    bool InitSockets() override;
    bool Enumerate(std::vector<AdapterRecord>* adapters) override;

private:
    Diagnostics& diagnostics;
};

// The entries the window's adapter list offers, and the command line too: one per IPv4
// address of every wired adapter that is up, in the system's order. Empty when the system
// could not be asked. An address that cannot be written as text is reported to
// `diagnostics`; its entry is offered without one.
std::vector<Adapter> ListAdapters(AdapterSource& source, Diagnostics& diagnostics);
