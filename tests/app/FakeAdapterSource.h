#pragma once
#include "platform/AdapterSource.h"

#include <arpa/inet.h>
#include <net/if_arp.h>

#include <initializer_list>

inline sockaddr_in Ipv4(const char* text)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

// A wired adapter that is up; tests change what they need.
inline AdapterRecord WiredAdapter(const char* name, const char* description, std::initializer_list<const char*> addresses,
                                  QByteArray hardwareAddress = QByteArray::fromHex("001122334455"))
{
    AdapterRecord record;
    record.friendlyName = QString::fromUtf8(name);
    record.description = QString::fromUtf8(description);
    record.hardwareType = ARPHRD_ETHER;
    record.operationalUp = true;
    record.hardwareAddress = hardwareAddress;
    for (const char* address : addresses)
        record.ipv4Addresses.push_back(Ipv4(address));
    return record;
}

class FakeAdapterSource : public AdapterSource {
public:
    std::vector<AdapterRecord> records;
    bool socketsWork = true;
    bool enumerationWorks = true;

    bool InitSockets() override { return socketsWork; }
    bool Enumerate(std::vector<AdapterRecord>* adapters) override
    {
        if (!enumerationWorks)
            return false;
        *adapters = records;
        return true;
    }
};
