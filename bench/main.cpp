// halvane-bench: times a scan of N simulated devices against a bare client's floor.
//   halvane-bench [--sizes 1000,2000,5000,10000] [--repeat 5] [--timeout 30000]
//   halvane-bench tool|floor N TIMEOUT_MS     (the driver's children)
// It broadcasts, so it runs only inside the private network namespace of tests/netns-run.
#include "Bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char* argv[])
{
    const char* marker = std::getenv("HALVANE_NETNS");
    if (!marker || std::strcmp(marker, "1") != 0 || ::access("/sys/class/net/vpc", F_OK) != 0) {
        std::fprintf(stderr, "halvane-bench: run me inside tests/netns-run; I broadcast.\n");
        return 2;
    }
    if (argc == 4 && (std::strcmp(argv[1], "tool") == 0 || std::strcmp(argv[1], "floor") == 0)) {
        const int deviceCount = std::atoi(argv[2]);
        const int timeoutMs = std::atoi(argv[3]);
        if (deviceCount < 1 || timeoutMs < 1)
            return 2;
        return argv[1][0] == 't' ? RunTool(deviceCount, timeoutMs) : RunFloor(deviceCount, timeoutMs);
    }
    return RunDriver(argc, argv);
}
