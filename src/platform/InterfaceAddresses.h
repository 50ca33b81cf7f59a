#pragma once
#include <QString>
#include <QtGlobal>

#include <vector>

// One IPv4 address of a network interface, as the kernel keeps it.
struct InterfaceAddress {
    int interfaceIndex = 0;
    quint32 address = 0; // host byte order
    int prefixLength = 0;
    quint32 broadcast = 0; // host byte order; one set by hand ("brd"), else 0

    // The broadcast address of the address's subnet (0 for /31 and /32), which the kernel
    // delivers as a broadcast whether or not one was set by hand.
    quint32 DirectedBroadcast() const;
};

// Every IPv4 address of the system, interface by interface in index order, each
// interface's in the kernel's order (primary first). False with errno set when the kernel
// could not be asked.
//
// Read from the kernel's routing socket rather than getifaddrs(): an address added with a
// label ("eth0:1") shows there under the label, as if it belonged to another interface.
bool ReadInterfaceAddresses(std::vector<InterfaceAddress>* addresses);

// The name of the interface with that index ("eth0"); empty when there is none.
QString InterfaceName(int interfaceIndex);
