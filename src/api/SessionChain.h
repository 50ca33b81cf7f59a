#pragma once
#include <iterator>

// Where a device's session stands: the request whose reply it waits for. There is no 6 and
// no 11; 12 passes straight through to the logout.
enum class SessionState : int {
    New = 0,
    Info = 1,
    Challenge = 2,
    Login = 3,
    Settings = 4,
    SystemStatus = 5,
    BridgeConfig = 7,
    BridgeStatus = 8,
    WirelessConfig = 9,
    WirelessStatus = 10,
    Logout = 12,
    Done = 13,
};

// One request of a session and the state it leaves the device in.
struct SessionStep {
    SessionState state;
    bool post;
    // The path; one that ends in "token=" has the session's token appended.
    const char* path;
};

// A device's session in the order its requests go out: the identity, the two logins, then
// either the settings or the five status reads, and the logout.
inline constexpr SessionStep kSessionChain[] = {
    {SessionState::Info, false, "/api/tovmng/info"},
    {SessionState::Challenge, true, "/api/tovmng/1/user/login"},
    {SessionState::Login, true, "/api/tovmng/1/user/login"},
    {SessionState::Settings, true, "/api/tovmng/1/dev/set?token="},
    {SessionState::SystemStatus, false, "/api/tovmng/1/dev/status?name=sys.system&token="},
    {SessionState::BridgeConfig, false, "/api/tovmng/1/dev/get?path=net.bridge&token="},
    {SessionState::WirelessConfig, false, "/api/tovmng/1/dev/get?path=wlan.vif&token="},
    {SessionState::BridgeStatus, false, "/api/tovmng/1/dev/status?name=net.bridge&token="},
    {SessionState::WirelessStatus, false, "/api/tovmng/1/dev/status?name=wlan.status&token="},
    {SessionState::Done, false, "/api/tovmng/1/user/logout?token="},
};

// The step that leaves a device in `state`; the table's end for a state no request leads to.
constexpr const SessionStep* StepOf(SessionState state)
{
    const SessionStep* step = std::begin(kSessionChain);
    while (step != std::end(kSessionChain) && step->state != state)
        ++step;
    return step;
}

// The state of the step after the one that leads to `state`.
constexpr SessionState NextState(SessionState state)
{
    return (StepOf(state) + 1)->state;
}
