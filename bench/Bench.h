#pragma once
// halvane-bench: how long a scan of N simulated devices takes, against the time a bare
// client needs for the same exchange with the same simulator. Three roles in one program:
// the driver (the default) starts the simulator and runs the other two as child processes,
// so that each one's peak memory is its own.
#include "platform/MacAddress.h"

#include <string>

// What one timed run reports to the driver, as one line on its standard output.
struct RunResult {
    double wallMs = 0;      // from the first probe to the last device's logout reply
    int finished = 0;       // devices whose session ended with "Finish" (tool) or a logout reply (floor)
    long sent = 0;          // datagrams handed to the kernel
    long received = 0;      // datagrams read from the socket
    long dropped = 0;       // datagrams the kernel dropped for the socket (full receive buffer)
    long receiveBuffer = 0; // the socket's receive buffer as the kernel accounts it, in bytes
    long restarted = 0;     // devices whose session had to start again after a lost reply
    long resent = 0;        // requests sent again because their replies were late
    long loginRestarts = 0; // logins started again from their challenge

    std::string ToLine() const;
    // False when the line is not a result line.
    bool FromLine(const std::string& line);
};

// The user name and password the simulated devices check the login digest against.
inline constexpr char kBenchUser[] = "admin";
inline constexpr char kBenchPassword[] = "bench-pass";
// The tool's and the floor's own hardware address, as the management header carries it.
inline constexpr MacAddress kBenchLocalMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// The kernel's drop counters of this namespace's UDP sockets bound to the port, added up,
// from /proc/net/udp; -1 when there is none.
long SocketDrops(unsigned short localPort);
// The receive buffer the kernel grants a socket (SO_RCVBUF, which reports twice what was asked).
long ReceiveBufferBytes(int fd);

// The real scan path: the management socket, the session chain and the row model.
int RunTool(int deviceCount, int timeoutMs);
// The floor: the same exchange with no JSON, no record map and no rows.
int RunFloor(int deviceCount, int timeoutMs);
// Starts the simulator for each size, runs tool and floor as children and prints the table.
// With --loss (and --delay) the simulator plays a radio link and the floor, which never sends
// anything twice, is not run.
int RunDriver(int argc, char* argv[]);
