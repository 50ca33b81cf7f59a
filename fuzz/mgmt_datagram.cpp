// The management socket's receive path with the real session chain behind it. The input is a
// run of datagrams, each a 16-bit length (least significant byte first) and its bytes, handed
// to ParseDatagram as OnReceive hands them. Two devices are known before the first one, with
// their info requests kept, so that replies find requests to answer; the second has settings
// waiting, so its session pushes them.
#include "FuzzSupport.h"

#include "api/DeviceSessions.h"
#include "devicelist/DeviceRowModel.h"

#include <cstring>
#include <memory>

namespace {

constexpr MacAddress kFirst(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
constexpr MacAddress kSecond(0x00, 0x11, 0x22, 0x33, 0x44, 0x66);
const QString kSettings = QStringLiteral("{\n   \"wlan\" : {\n      \"radio\" : [\n         {\n"
                                         "            \"name\" : \"phy0\"\n         }\n      ]\n   }\n}\n");

QByteArray DiscoveryReply(const MacAddress& mac)
{
    return ManagementDatagram({0, MacAddress::Broadcast(), mac}, QByteArray::fromHex("c0a80114ffffff00"));
}

// Hands what the socket takes in to the sessions, as the Scan page does, and checks on every
// reply handed on that it answers the request kept under the datagram's key.
class CheckedSessions : public TolverinBootloaderToolUdpSocketF {
public:
    void OnDiscoveryReply(const quint8* data, int length) override
    {
        FUZZ_CHECK(reinterpret_cast<const char*>(data) == datagram + 20 && length == datagramLength - 20);
        sessions.OnDiscoveryReply(data, length);
    }

    void OnApiReply(const MacAddress& mac, QByteArray request, QByteArrayView reply) override
    {
        FUZZ_CHECK(mac == MacAddress::FromBytes(datagram + 20));
        const msgInfo* kept = socket->Requests().Find(answeredKey);
        FUZZ_CHECK(kept && kept->request == request);
        handedOn = true;
        sessions.OnApiReply(mac, reply);
    }

    void OnRequestSent(const MacAddress& mac) override { sessions.OnRequestSent(mac); }
    LateReply OnReplyLate(const MacAddress& mac) override { return sessions.OnReplyLate(mac); }

    Ignored ignored;
    DeviceSessions sessions{ignored};
    DeviceRowModel rows{sessions, UiLanguage::English};
    const TolverinBootloaderToolUdpSocket* socket = nullptr;
    const char* datagram = nullptr;
    int datagramLength = 0;
    RequestKey answeredKey;
    bool handedOn = false;
};

void Receive(TolverinBootloaderToolUdpSocket& socket, CheckedSessions& sessions, const QByteArray& bytes)
{
    // What OnReceive reads whole and hands on; an exact copy so that reading past it shows.
    if (bytes.isEmpty() || bytes.size() >= TolverinBootloaderToolUdpSocket::kReceiveBufferLength)
        return;
    const std::unique_ptr<char[]> datagram(new char[size_t(bytes.size())]);
    std::memcpy(datagram.get(), bytes.constData(), size_t(bytes.size()));
    sessions.datagram = datagram.get();
    sessions.datagramLength = int(bytes.size());
    sessions.handedOn = false;
    if (const std::optional<ManagementHeader> header = DecodeHeader(bytes.constData(), bytes.size()))
        sessions.answeredKey = {header->source, quint8(header->seq & 0xff)};
    socket.ParseDatagram(datagram.get(), int(bytes.size()));
    // An answered request is used up, even when its session sent the next one meanwhile.
    if (sessions.handedOn)
        FUZZ_CHECK(!socket.Requests().Find(sessions.answeredKey));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckedSessions checked;
    DeviceSessions& sessions = checked.sessions;
    sessions.SetLogin(QStringLiteral("admin"), QStringLiteral("secret"));
    OfflineSocket socket(&checked, checked.ignored);
    checked.socket = &socket;
    sessions.SetSink(&socket);
    Receive(socket, checked, DiscoveryReply(kFirst));
    Receive(socket, checked, DiscoveryReply(kSecond));
    sessions.ApplySettings(kSecond, kSettings);

    InputReader input(data, size);
    while (!input.AtEnd()) {
        const int length = input.Byte() | input.Byte() << 8;
        Receive(socket, checked, input.Bytes(size_t(length)));
        for (const auto& [key, kept] : socket.Requests().Kept())
            FUZZ_CHECK((key == kept.key && key == RequestKey{kept.mac, kept.seq}));
        // A reply answers one kept request and sends at most one; a new device adds one.
        // Two info requests of the second device are kept from the start.
        FUZZ_CHECK(socket.Requests().Kept().size() <= sessions.Devices().size() + 1);
        FUZZ_CHECK(size_t(checked.rows.rowCount()) == sessions.Devices().size());
    }
    return 0;
}
