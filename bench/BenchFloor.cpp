// The floor of the benchmark: a bare client that plays the same exchange as the tool —
// probe; per device the status session of the session chain (info, two logins, five status
// requests and the logout), each sent when the previous reply arrives — with plain buffers and
// no JSON, record map or rows. What it takes is what the simulator and the kernel take.
#include "Bench.h"

#include "api/LoginDigest.h"
#include "api/SessionChain.h"
#include "mgmt/ManagementHeader.h"
#include "platform/AsyncUdpSocket.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kHeaderLength = ManagementHeader::kLength;

// A session without settings to push: every step of the chain but the settings.
std::vector<SessionStep> StatusSession()
{
    std::vector<SessionStep> steps;
    for (const SessionStep& step : kSessionChain) {
        if (step.state != SessionState::Settings)
            steps.push_back(step);
    }
    return steps;
}

struct Device {
    MacAddress mac;
    size_t step = 0; // the step whose reply it waits for
    std::string token;
};

class Floor {
public:
    explicit Floor(int deviceCount)
        : deviceCount(deviceCount)
    {
        devices.reserve(size_t(deviceCount));
    }

    bool Open()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        const char* address = std::getenv("HALVANE_PC_ADDR");
        // Held to the PC side's interface too: another adapter of the namespace holds the same
        // address, and the address alone may send the broadcasts through that one.
        const char* interfaceName = std::getenv("HALVANE_PC_IF");
        if (fd < 0 || !address || !interfaceName || inet_pton(AF_INET, address, &local.sin_addr) != 1
            || ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName, socklen_t(std::strlen(interfaceName))) != 0
            || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return false;
        const int on = 1;
        const int wanted = 64 * 1024 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
        return true;
    }

    ~Floor()
    {
        if (fd >= 0)
            ::close(fd);
    }

    RunResult Run(int timeoutMs)
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::milliseconds(timeoutMs);
        Send(0, MacAddress::Broadcast(), nullptr, 0);
        auto end = start;
        while (done < deviceCount) {
            const auto now = Clock::now();
            if (now >= deadline)
                break;
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1);
            ssize_t n;
            while (done < deviceCount && (n = ::recv(fd, buffer, sizeof buffer - 1, 0)) >= 0) {
                ++result.received;
                Handle(n);
            }
            end = Clock::now();
        }
        result.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
        result.finished = done;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        result.dropped = SocketDrops(ntohs(local.sin_port));
        result.receiveBuffer = ReceiveBufferBytes(fd);
        return result;
    }

private:
    void Send(int seq, const MacAddress& destination, const char* text, int length)
    {
        char datagram[kHeaderLength + 1024];
        EncodeHeader({quint16(seq), destination, seq != 0 ? kBenchLocalMac : MacAddress()}, datagram);
        if (length > 0)
            std::memcpy(datagram + kHeaderLength, text, size_t(length));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kDevicePort);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        if (::sendto(fd, datagram, size_t(kHeaderLength + length), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0)
            ++result.sent;
    }

    // Each device's requests carry its place in the list plus one, so a reply finds its
    // device without a search.
    void Request(int index, const std::string& body = {})
    {
        const Device& device = devices[size_t(index)];
        const SessionStep& step = steps[device.step];
        const size_t pathLength = std::strlen(step.path);
        const std::string path = pathLength >= 6 && std::strcmp(step.path + pathLength - 6, "token=") == 0
                                     ? step.path + device.token
                                     : std::string(step.path);
        char text[768];
        const int length =
            step.post ? std::snprintf(text, sizeof text,
                                      "POST %s\r\nAccept: application/json\r\nContent-Type: application/json\r\n"
                                      "Content-Length: %zu\r\n\r\n%s",
                                      path.c_str(), body.size(), body.c_str())
                      : std::snprintf(text, sizeof text,
                                      "GET %s\r\nAccept: application/json\r\nContent-Type: application/json\r\n\r\n",
                                      path.c_str());
        Send(index + 1, device.mac, text, length);
    }

    // The text of a string member of the reply body: what follows "name":" up to the quote.
    std::string Member(const char* reply, const char* name)
    {
        const char* found = std::strstr(reply, name);
        if (!found)
            return {};
        found += std::strlen(name);
        const char* quote = std::strchr(found, '"');
        return quote ? std::string(found, quote) : std::string();
    }

    void Handle(ssize_t n)
    {
        const std::optional<ManagementHeader> header = DecodeHeader(buffer, n);
        if (!header)
            return;
        buffer[n] = 0;
        if (header->seq == 0) {
            if (int(devices.size()) == deviceCount)
                return;
            devices.emplace_back();
            devices.back().mac = header->source;
            Request(int(devices.size()) - 1);
            return;
        }
        const int index = header->seq - 1;
        if (index >= int(devices.size()) || devices[size_t(index)].mac != header->source)
            return;
        Device& device = devices[size_t(index)];
        if (device.step == steps.size())
            return;
        const char* reply = buffer + kHeaderLength;
        std::string body;
        switch (steps[device.step].state) {
        case SessionState::Info:
            body = "{}";
            break;
        case SessionState::Challenge: {
            const QByteArray digest =
                LoginDigest(kBenchUser, kBenchPassword, QByteArray::fromStdString(Member(reply, "\"digest\":\"")));
            char text[256];
            std::snprintf(text, sizeof text, "{\n   \"digest\" : \"%s\",\n   \"username\" : \"%s\"\n}\n",
                          digest.constData(), kBenchUser);
            body = text;
            break;
        }
        case SessionState::Login:
            device.token = Member(reply, "\"token\":\"");
            if (device.token.empty())
                return;
            break;
        default:
            break;
        }
        if (++device.step < steps.size())
            Request(index, body);
        else
            ++done;
    }

    const std::vector<SessionStep> steps = StatusSession();
    int deviceCount;
    int fd = -1;
    int done = 0;
    std::vector<Device> devices;
    RunResult result;
    char buffer[65536];
};

} // namespace

int RunFloor(int deviceCount, int timeoutMs)
{
    Floor floor(deviceCount);
    if (!floor.Open()) {
        std::fprintf(stderr, "halvane-bench: floor cannot open its socket: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", floor.Run(timeoutMs).ToLine().c_str());
    return 0;
}
