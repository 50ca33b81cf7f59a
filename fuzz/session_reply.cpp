// One device reply through ParseApiReply and the session chain, in any state the device can
// wait in. The first input byte picks the state (0 to 13, the numbers no request leads to
// as well), the second the flags below, and the rest is the reply text.
#include "FuzzSupport.h"

#include "api/DeviceSessions.h"
#include "devicelist/DeviceRowModel.h"

namespace {

enum Flag : quint8 {
    HasUserName = 1,
    HasSettings = 2,
    LoginDone = 4,
    Failed = 8,
    Chinese = 16,
};

constexpr MacAddress kMac(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);

// Keeps the request texts the chain sends.
class RecordingSink : public RequestSink {
public:
    int SendRequest(QByteArray request, const MacAddress* mac) override
    {
        FUZZ_CHECK(mac && *mac == kMac);
        sent.push_back(request);
        return 0;
    }
    void ForgetRequests(const MacAddress&) override {}
    // Nothing leaves: every request waits for its turn, and no session is ever late.
    AwaitedReply Awaited(const MacAddress&) const override { return {true, std::nullopt}; }
    void DeviceAnswered(const MacAddress&) override {}

    std::vector<QByteArray> sent;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputReader input(data, size);
    const int state = input.Byte() % 14;
    const quint8 flags = input.Byte();
    const QByteArray reply = input.Rest();
    Ignored diagnostics;
    DeviceSessions sessions(diagnostics);
    // The row's texts, some of them formats, come in the interface language.
    const DeviceRowModel rows(sessions, flags & Chinese ? UiLanguage::Chinese : UiLanguage::English);
    RecordingSink sink;
    sessions.SetSink(&sink);
    sessions.SetLogin(flags & HasUserName ? QStringLiteral("admin") : QString(), QStringLiteral("secret"));
    devInfo device;
    device.mac = kMac;
    device.state = SessionState(state);
    device.loginDone = flags & LoginDone;
    device.failed = flags & Failed;
    if (flags & HasSettings)
        device.settings = QStringLiteral("{\n   \"net\" : {}\n}\n");
    sessions.Restore(device);

    sessions.OnApiReply(kMac, reply);

    const devInfo& after = *sessions.Find(kMac);
    // 12 only passes through on the way to the logout.
    FUZZ_CHECK(after.state != SessionState::Logout);
    FUZZ_CHECK(sink.sent.size() <= 1);
    if (SessionState(state) == SessionState::Done)
        FUZZ_CHECK(after.state == SessionState::Done && sink.sent.empty());
    if (after.state == SessionState::Done && !sink.sent.empty())
        FUZZ_CHECK(sink.sent.front().startsWith("GET /api/tovmng/1/user/logout?token="));
    // However often the row is rewritten, the device has one, and every cell has its text.
    FUZZ_CHECK(rows.rowCount() == 1);
    for (int column = 0; column < rows.columnCount(); ++column)
        rows.data(rows.index(0, column));
    return 0;
}
