/*
 * Supplies adapter records from memory, so code that reads adapters through AdapterSource can be
 * tested without depending on the machine's own interfaces. A test builds records with the helper,
 * changes the fields it cares about and stores them in the fake, which hands them out or reports
 * failure as its flags say.
 */
#pragma once
#include "TestSupport.h"

#include "platform/AdapterSource.h"

#include <net/if_arp.h>

#include <initializer_list>

// A wired adapter that is up; tests change what they need.
inline AdapterRecord WiredAdapter(const char* name, const char* description,
                                  std::initializer_list<const char*> addresses,
                                  QByteArray hardwareAddress = QByteArray::fromHex("001122334455"))
{
    AdapterRecord record;
    record.friendlyName = QString::fromUtf8(name);
    record.description = QString::fromUtf8(description);
    record.hardwareType = ARPHRD_ETHER;
    record.operationalUp = true;
    record.hardwareAddress = hardwareAddress;
    for (const char* address : addresses)
        record.ipv4Addresses.push_back(AdapterAddress(QString::fromLatin1(address)));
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
        // Returns before the assignment, so on failure the caller's vector keeps what it held.
        if (!enumerationWorks)
            return false;
        *adapters = records;
        return true;
    }
};
