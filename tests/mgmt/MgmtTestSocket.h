#pragma once
// A management socket that keeps a copy of every datagram it sends, a clock the test sets,
// a callback that records what the socket hands on, one that hands it to a session chain,
// and datagrams as devices send them.
#include "LoopbackDevices.h"
#include "TestSupport.h"

#include "api/DeviceSessions.h"
#include "mgmt/TolverinBootloaderToolUdpSocket.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct RecordedApiReply {
    QByteArray mac;
    QString request;
    QString reply;
};

class RecordingCallback : public TolverinBootloaderToolUdpSocketF {
public:
    void OnDiscoveryReply(const quint8* data, int length) override
    {
        discoveries << QByteArray(reinterpret_cast<const char*>(data), length);
    }
    void OnApiReply(const MacAddress& mac, QByteArray request, QByteArrayView reply) override
    {
        apiReplies << RecordedApiReply{QByteArray(reinterpret_cast<const char*>(mac.data()), 6), QString::fromUtf8(request),
                                       QString::fromUtf8(reply)};
        if (duringApiReply)
            duringApiReply();
    }
    void OnRequestSent(const MacAddress& mac) override { sent << mac; }
    LateReply OnReplyLate(const MacAddress& mac) override
    {
        late << mac;
        return lateReply;
    }

    LateReply lateReply = LateReply::SendAgain;
    QList<MacAddress> late;
    QList<QByteArray> discoveries;
    QList<RecordedApiReply> apiReplies;
    QList<MacAddress> sent;
    std::function<void()> duringApiReply;
};

// Hands what the socket takes in to a session chain, as the scan does.
class SessionsCallback : public TolverinBootloaderToolUdpSocketF {
public:
    explicit SessionsCallback(DeviceSessions& sessions)
        : sessions(sessions)
    {
    }
    void OnDiscoveryReply(const quint8* data, int length) override { sessions.OnDiscoveryReply(data, length); }
    void OnApiReply(const MacAddress& mac, QByteArray, QByteArrayView reply) override { sessions.OnApiReply(mac, reply); }
    void OnRequestSent(const MacAddress& mac) override { sessions.OnRequestSent(mac); }
    LateReply OnReplyLate(const MacAddress& mac) override { return sessions.OnReplyLate(mac); }

private:
    DeviceSessions& sessions;
};

// A management datagram as a device would send it: the header with the sequence number and
// the destination and source MAC (six bytes each), then the payload.
inline QByteArray Datagram(int seq, const QByteArray& destination, const QByteArray& source,
                           const QByteArray& payload = {})
{
    return ManagementDatagram(
        {quint16(seq), MacAddress::FromBytes(destination.constData()), MacAddress::FromBytes(source.constData())},
        payload);
}

inline constexpr MacAddress kLocalMac(0x02, 0x00, 0x00, 0x00, 0x00, 0x01);

// What a test's socket shows and writes, kept for the test to read.
struct SocketReports {
    MessageRecorder messageBoxes;
    DiagnosticsRecorder written;
};

// On the transport given: a loopback segment's, or the kernel's where a test talks to the
// simulator in its namespace.
class CapturingSocket : public SocketReports, public TolverinBootloaderToolUdpSocket {
public:
    CapturingSocket(TolverinBootloaderToolUdpSocketF* callback, const Adapter& adapter,
                    std::unique_ptr<DatagramTransport> transport)
        : TolverinBootloaderToolUdpSocket(callback, kLocalMac, adapter, std::move(transport), messageBoxes, written,
                                          [this] { return now; })
    {
    }

    // Everything still goes out on the transport.
    int SendDatagram(const char* data, int length) override
    {
        sent << QByteArray(data, length);
        return TolverinBootloaderToolUdpSocket::SendDatagram(data, length);
    }

    QTime now{10, 0, 0};
    QList<QByteArray> sent;
};
