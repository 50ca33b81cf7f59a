#pragma once
// A segment inside the test process, and the devices' end of it: management services and
// bootloaders that answer through the loopback transport what the tool sends, with no
// socket and no namespace. The tests that need the kernel's sockets, real broadcasts or an
// ordinary user's rights use the simulator in a namespace instead.
#include "mgmt/ManagementHeader.h"
#include "platform/LoopbackTransport.h"
#include "platform/MacAddress.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

// The PC's adapter and the devices' address on the test segment.
inline constexpr quint32 kLoopbackPcAddress = 0x0ad50001;     // 10.213.0.1
inline constexpr quint32 kLoopbackDeviceAddress = 0x0ad50002; // 10.213.0.2

inline Adapter LoopbackPcAdapter(const MacAddress& mac = {})
{
    return Adapter::At(0, QStringLiteral("10.213.0.1"), mac);
}

// A segment that holds the PC's address and the devices'.
class TestSegment : public LoopbackSegment {
public:
    TestSegment()
        : LoopbackSegment({kLoopbackPcAddress, kLoopbackDeviceAddress})
    {
    }
    std::unique_ptr<LoopbackTransport> Transport() { return std::make_unique<LoopbackTransport>(*this); }
};

// Listens on the devices' port at the devices' address, keeps every datagram it hears, and
// answers each with what `answer` gives (nothing: no answer), to the sender.
class DeviceEnd : public DatagramReceiver {
public:
    using Answer = std::function<QList<QByteArray>(const QByteArray& datagram)>;

    explicit DeviceEnd(LoopbackSegment& segment, Answer answer = {})
        : transport(segment, kDevicePort)
        , answer(std::move(answer))
    {
        transport.Open(Adapter::At(0, QStringLiteral("10.213.0.2")), this, DatagramTransport::Load::Light);
    }

    void OnDatagram(QByteArrayView bytes, const Endpoint& sender) override
    {
        received << bytes.toByteArray();
        if (!answer)
            return;
        for (const QByteArray& reply : answer(received.last()))
            transport.SendTo(reply, sender);
    }
    void OnReceiveFailed(int) override {}

    LoopbackTransport transport;
    Answer answer;
    QList<QByteArray> received;
};

// Management services of devices: each answers the probe with its discovery reply, and each
// request addressed to its MAC with the reply text `reply` gives for the device and the
// request text (none: no answer), under the request's sequence number.
class ManagementDevices : public DeviceEnd {
public:
    using Reply = std::function<std::optional<QByteArray>(const MacAddress& device, const QByteArray& request)>;

    ManagementDevices(LoopbackSegment& segment, QList<MacAddress> macs, Reply reply)
        : DeviceEnd(segment, [this](const QByteArray& datagram) { return Answer(datagram); })
        , macs(std::move(macs))
        , reply(std::move(reply))
    {
    }

    QList<MacAddress> macs;
    Reply reply;

private:
    QList<QByteArray> Answer(const QByteArray& datagram) const
    {
        const std::optional<ManagementHeader> header = DecodeHeader(datagram.constData(), datagram.size());
        // Only the probe comes from no MAC.
        if (!header || header->source.IsZero() != (header->seq == 0))
            return {};
        // 10.213.0.2 and 255.255.255.0.
        static const QByteArray kAddresses = QByteArray::fromHex("0ad50002ffffff00");
        QList<QByteArray> replies;
        for (const MacAddress& mac : macs) {
            if (header->seq == 0) {
                replies << ManagementDatagram({0, MacAddress::Broadcast(), mac}, kAddresses);
            } else if (header->destination == mac) {
                if (const auto text = reply(mac, datagram.mid(ManagementHeader::kLength)))
                    replies << ManagementDatagram({header->seq, header->source, mac}, *text);
            }
        }
        return replies;
    }
};

// Bootloaders held at power-up: each answers every "Tolverin init" with "Tolverin inited",
// its MAC and its parameter records, in the order given.
class Bootloaders : public DeviceEnd {
public:
    struct Bootloader {
        MacAddress mac;
        QList<QByteArray> records; // "key=value"
    };

    Bootloaders(LoopbackSegment& segment, QList<Bootloader> bootloaders)
        : DeviceEnd(segment,
                    [this](const QByteArray& datagram) {
                        QList<QByteArray> replies;
                        if (!datagram.startsWith(QByteArray("Tolverin init", 14)))
                            return replies;
                        for (const Bootloader& device : this->bootloaders) {
                            QByteArray reply("Tolverin inited", 16);
                            reply.append(reinterpret_cast<const char*>(device.mac.data()), MacAddress::size());
                            for (const QByteArray& record : device.records)
                                reply += char(record.size() + 2) + record + '\0';
                            replies << reply + '\0';
                        }
                        return replies;
                    })
        , bootloaders(std::move(bootloaders))
    {
    }

    QList<Bootloader> bootloaders;
};
