/*
 * Turns a run's figures into one text line and back, and reads two figures about a UDP socket from
 * the kernel. ToLine and FromLine hold the same names in the same order, so a field added to one
 * must be added to the other and to the count of nine.
 */
#include "Bench.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/socket.h>

std::string RunResult::ToLine() const
{
    char line[240];
    std::snprintf(line, sizeof line,
                  "result wall_ms=%.3f finished=%d sent=%ld received=%ld dropped=%ld rcvbuf=%ld restarted=%ld "
                  "resent=%ld login_restarts=%ld",
                  wallMs, finished, sent, received, dropped, receiveBuffer, restarted, resent, loginRestarts);
    return line;
}

bool RunResult::FromLine(const std::string& line)
{
    // A line that stops matching part-way gives false, yet the members read before that point are
    // already overwritten.
    return std::sscanf(line.c_str(),
                       "result wall_ms=%lf finished=%d sent=%ld received=%ld dropped=%ld rcvbuf=%ld restarted=%ld "
                       "resent=%ld login_restarts=%ld",
                       &wallMs, &finished, &sent, &received, &dropped, &receiveBuffer, &restarted, &resent,
                       &loginRestarts)
           == 9;
}

long ReceiveBufferBytes(int fd)
{
    int bytes = 0;
    socklen_t length = sizeof bytes;
    return ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, &length) == 0 ? bytes : -1;
}

long SocketDrops(unsigned short localPort)
{
    // Lines read "sl local_address rem_address st ... ref pointer drops", addresses as
    // hex "0100D50A:1F4B"; the drop count is the last field. Every socket sharing the port
    // has a line and a count of its own.
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    long drops = -1;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        const auto colon = local.find(':');
        // The port is hex in the table: "1F4B" is compared as 8011.
        if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != localPort)
            continue;
        std::string field, last;
        while (fields >> field)
            last = field;
        // The first match lifts -1 to 0 before adding, so counts of 3 and 4 give 7, and a lone 0
        // stays 0.
        drops = std::max(drops, 0L) + std::stol(last);
    }
    return drops;
}
