#pragma once
#include "platform/MacAddress.h"

#include <QString>

#include <utility>

// One entry of the adapter list, as the window's list and the command line's --adapter offer
// it and as the services bind to it: one IPv4 address of a wired adapter that is up. Two
// adapters may hold the same address; the index says which one is meant. Without an
// address, any adapter.
struct Adapter {
    int interfaceIndex = 0;
    QString address; // dotted
    QString name;
    QString description;
    MacAddress mac; // its hardware address, the source of the management datagrams

    // An address on the adapter of that index, where its name does not matter.
    static Adapter At(int interfaceIndex, QString address, MacAddress mac = {})
    {
        return {interfaceIndex, std::move(address), {}, {}, mac};
    }
};
