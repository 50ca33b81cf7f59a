// The benchmark's driver: one simulator per size, then tool and floor runs in turn, each a
// child process whose peak resident memory the kernel reports when it is reaped.
#include "Bench.h"

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A pid of -1 means that no process was started.
struct Child {
    pid_t pid = -1;
    int output = -1; // read end of its standard output
};

// Starts a program with its standard output on a pipe whose read end the caller gets and has to
// close. The first argument is used as the path itself, with no search through PATH, so callers
// pass full paths.
Child Spawn(const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy that dup2 makes on
    // standard output does not inherit the flag, so that one stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    // These pointers lead into the strings of `arguments`, which outlive the call below; the list
    // has to end with a null pointer.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Child child;
    // posix_spawn returns an error number on failure and may leave the pid undefined, hence the
    // reset to -1.
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    // The parent's own write end is closed here as well. While it stayed open, reading would never
    // meet the end of the output, even after the child had exited.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    child.output = pipeEnds[0];
    return child;
}

// Reads the child's output until it closes it or `until` appears; false on time-out.
bool ReadOutput(int fd, std::string& text, const char* until, int timeoutMs)
{
    char chunk[4096];
    for (;;) {
        // The whole text so far is searched, not the last chunk, so a marker split between two
        // reads is still found.
        if (until && text.find(until) != std::string::npos)
            return true;
        // The time-out covers each wait for more output, not the call as a whole; output that
        // keeps coming starts it afresh.
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) <= 0)
            return false;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // The end of the output is success only when no marker was asked for. With a marker, it
        // means the child stopped before printing it.
        if (n <= 0)
            return !until;
        text.append(chunk, size_t(n));
    }
}

struct Measured {
    RunResult result;
    bool ok = false;
    double peakRssMb = 0;
    double cpuMs = 0; // user and system time of the whole process, start-up included
};

double CpuMs(const rusage& usage)
{
    // Seconds become milliseconds by multiplying and microseconds by dividing: 1 s and 250000 us
    // of user time plus 50000 us of system time give 1300 ms.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs one tool or floor child to its end. The output is read before the child is reaped, because
// a child blocked on a full pipe could not exit.
Measured RunChild(const std::vector<std::string>& arguments, int timeoutMs)
{
    Measured measured;
    const Child child = Spawn(arguments);
    if (child.pid < 0)
        return measured;
    std::string output;
    // The ten extra seconds let a child that reaches its own time-out still print its result line.
    ReadOutput(child.output, output, nullptr, timeoutMs + 10000);
    ::close(child.output);
    int status = 0;
    rusage usage{};
    ::wait4(child.pid, &status, 0, &usage);
    measured.peakRssMb = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    measured.cpuMs = CpuMs(usage);
    std::istringstream lines(output);
    std::string line;
    // Lines that are not results leave an earlier success standing, so the child may print other
    // text around its result.
    while (std::getline(lines, line))
        measured.ok = measured.result.FromLine(line) || measured.ok;
    // A result line alone is not enough: a child that was killed by a signal or returned an error
    // counts as failed.
    measured.ok = measured.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measured;
}

// A devices file with one device for the simulator to replicate: the master profile, the
// bench's user and password.
std::string WriteDevicesFile()
{
    char path[] = "/tmp/halvane-bench-XXXXXX.json";
    // The 5 is the length of ".json", which has to stay behind the X's. The call replaces the X's
    // in place, so `path` then holds the real name.
    const int fd = ::mkstemps(path, 5);
    if (fd < 0)
        return {};
    Json::Value device;
    device["mac"] = "02:4b:00:00:00:00";
    device["ip"] = "10.213.1.0";
    device["netmask"] = "255.255.0.0";
    device["user"] = kBenchUser;
    device["password"] = kBenchPassword;
    device["profile"] = HALVANE_BENCH_PROFILE;
    Json::Value devices(Json::arrayValue);
    devices.append(device);
    const std::string text = Json::FastWriter().write(devices);
    // A short write counts as failure too, which the caller sees as an empty path.
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written ? path : std::string();
}

std::string LoadAverage()
{
    char text[64] = {};
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, file))
            text[0] = 0;
        std::fclose(file);
    }
    // "0.12 0.30 0.40 1/234 5678": the three averages only.
    std::string averages(text);
    // Cuts at the third space: in the sample above that is index 14, which leaves "0.12 0.30
    // 0.40". With fewer spaces the text is returned whole.
    for (int field = 0, at = 0; at < int(averages.size()); ++at) {
        if (averages[size_t(at)] == ' ' && ++field == 3)
            return averages.substr(0, size_t(at));
    }
    return averages;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; an even
// count gives the mean of the middle two, so 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The runs of one size in the order they were made; `floor` stays empty on a lossy link.
struct SizeFigures {
    int deviceCount = 0;
    std::vector<Measured> tool;
    std::vector<Measured> floor;
};

std::vector<int> ParseSizes(const std::string& text)
{
    std::vector<int> sizes;
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const int size = std::atoi(item.c_str());
        // The floor sends a device's index plus one as a 16-bit sequence number and keeps 0 for
        // the probe, so the size has to stay below 65536. Text that is no number reads as 0, and
        // one bad item rejects the whole list.
        if (size < 1 || size > 65000)
            return {};
        sizes.push_back(size);
    }
    return sizes;
}

// Prints one row per size. Times are medians over the runs, while the counters and the memory show
// the worst run, so that one bad run is not hidden. Each size needs at least one tool run.
void PrintTable(const std::vector<SizeFigures>& figures, int repeat, const std::string& loadBefore,
                const std::string& segment)
{
    // The "after" load is read at this point, so the table has to be printed once the runs are
    // over.
    std::printf("\nScan benchmark: %ld CPUs, load average %s before and %s after, %d run(s) per size, medians.\n",
                sysconf(_SC_NPROCESSORS_ONLN), loadBefore.c_str(), LoadAverage().c_str(), repeat);
    std::printf("Tool: socket + session chain + row model, from the first probe until every row reads \"Finish\"\n"
                "(its CPU time is the whole process's, start-up included). Floor: a bare client, same exchange.\n\n");
    std::printf("| tool's receive buffer: %ld bytes; floor's: %ld bytes |\n\n",
                figures.empty() ? 0L : figures.front().tool.front().result.receiveBuffer,
                figures.empty() || figures.front().floor.empty() ? 0L
                                                                 : figures.front().floor.front().result.receiveBuffer);
    std::printf("|     N | segment | tool ms | finished  | sent / received | kernel drops | resends | login restarts | "
                "second sessions | tool RSS MB | tool CPU ms | floor ms | ratio |\n");
    std::printf("|------:|---------|--------:|----------:|----------------:|-------------:|--------:|---------------:|"
                "----------------:|------------:|------------:|---------:|------:|\n");
    double at1000 = 0;
    std::string growth;
    for (const SizeFigures& size : figures) {
        std::vector<double> toolMs, toolCpuMs, floorMs;
        // Starts at the full count and falls to the worst run; a run that failed counts as 0
        // finished, whatever its line said.
        int finished = size.deviceCount;
        long dropped = 0, restarted = 0, resent = 0, loginRestarts = 0;
        double rss = 0;
        for (const Measured& run : size.tool) {
            toolMs.push_back(run.result.wallMs);
            toolCpuMs.push_back(run.cpuMs);
            finished = std::min(finished, run.ok ? run.result.finished : 0);
            dropped = std::max(dropped, run.result.dropped);
            restarted = std::max(restarted, run.result.restarted);
            resent = std::max(resent, run.result.resent);
            loginRestarts = std::max(loginRestarts, run.result.loginRestarts);
            rss = std::max(rss, run.peakRssMb);
        }
        for (const Measured& run : size.floor)
            floorMs.push_back(run.result.wallMs);
        const double tool = Median(toolMs);
        const double floor = floorMs.empty() ? 0 : Median(floorMs);
        // Datagram counts of the run whose time is the median (they hardly vary).
        const Measured& middle =
            *std::min_element(size.tool.begin(), size.tool.end(), [&](const Measured& a, const Measured& b) {
                // With an even number of runs the median may lie between two of them. Runs of 100
                // and 110 ms are both 5 ms from 105, and the earlier one is then taken.
                return std::abs(a.result.wallMs - tool) < std::abs(b.result.wallMs - tool);
            });
        char counts[40];
        std::snprintf(counts, sizeof counts, "%ld / %ld", middle.result.sent, middle.result.received);
        char done[24];
        std::snprintf(done, sizeof done, "%d/%d", finished, size.deviceCount);
        char floorText[16] = "-";
        char ratioText[16] = "-";
        // Without floor runs both columns keep their dash; Median could not take the empty list
        // either.
        if (!floorMs.empty()) {
            std::snprintf(floorText, sizeof floorText, "%.1f", floor);
            std::snprintf(ratioText, sizeof ratioText, "%.2f", floor > 0 ? tool / floor : 0.0);
        }
        std::printf("| %5d | %s | %7.1f | %9s | %15s | %12ld | %7ld | %14ld | %15ld | %11.1f | %11.0f | %8s | %5s |\n",
                    size.deviceCount, segment.c_str(), tool, done, counts, dropped, resent, loginRestarts, restarted,
                    rss, Median(toolCpuMs), floorText, ratioText);
        // Growth is given only for sizes listed after 1000. With 80 ms at 1000 and 400 ms at 5000,
        // the line ends in "5.000", the first five characters of the ratio.
        if (size.deviceCount == 1000)
            at1000 = tool;
        else if (at1000 > 0)
            growth += "t(" + std::to_string(size.deviceCount)
                      + ") / t(1000) = " + std::to_string(tool / at1000).substr(0, 5) + "\n";
    }
    if (!growth.empty())
        std::printf("\n%s", growth.c_str());
}

} // namespace

int RunDriver(int argc, char* argv[])
{
    std::vector<int> sizes = {1000, 2000, 5000, 10000};
    int repeat = 5;
    int timeoutMs = 30000;
    // The simulator's link: the chance of losing each datagram either way, and the replies' delay.
    std::string loss = "0";
    std::string delay = "0";
    // An unknown option, or one whose value is absent, empties the size list, so the check at the
    // end of the loop prints the usage text. The defaults pass that check, so no arguments means
    // no check.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--sizes" && hasValue)
            sizes = ParseSizes(argv[++i]);
        else if (option == "--repeat" && hasValue)
            repeat = std::atoi(argv[++i]);
        else if (option == "--timeout" && hasValue)
            timeoutMs = std::atoi(argv[++i]);
        else if (option == "--loss" && hasValue)
            loss = argv[++i];
        else if (option == "--delay" && hasValue)
            delay = argv[++i];
        else
            sizes.clear();
        if (sizes.empty() || repeat < 1 || timeoutMs < 1) {
            std::fprintf(stderr, "usage: halvane-bench [--sizes 1000,2000,5000,10000] [--repeat 5] [--timeout 30000]\n"
                                 "                     [--loss P] [--delay MS]\n"
                                 "Runs inside the private network namespace of tests/netns-run only.\n");
            return 2;
        }
    }

    // readlink adds no terminator; the zeroed buffer and the byte held back supply it. The path is
    // needed because the driver starts this same program again for the tool and floor roles.
    char selfPath[4096] = {};
    if (::readlink("/proc/self/exe", selfPath, sizeof selfPath - 1) <= 0)
        return 1;
    const std::string devicesFile = WriteDevicesFile();
    if (devicesFile.empty()) {
        std::fprintf(stderr, "halvane-bench: cannot write the devices file: %s\n", std::strerror(errno));
        return 1;
    }
    const char* deviceInterface = std::getenv("HALVANE_DEV_IF");
    const char* deviceNamespace = std::getenv("HALVANE_DEV_NETNS");
    if (!deviceNamespace) {
        std::fprintf(stderr, "halvane-bench: run it through tests/netns-run\n");
        return 1;
    }
    const std::string enterDeviceSide = std::string("--net=") + deviceNamespace;
    // The tool's side runs as people start the tool: an ordinary user without capabilities,
    // whose socket gets at most the system's receive buffer cap. The floor keeps root's
    // buffer, as the physical reference.
    std::vector<std::string> toolPrefix;
    // Only root has identities and capabilities to drop; for any other user the prefix stays empty
    // and the tool is started directly. setpriv replaces itself with the command after it, so the
    // memory and CPU time measured are the tool's.
    if (::geteuid() == 0)
        toolPrefix = {"/usr/bin/setpriv", "--reuid=65534",   "--regid=65534",
                      "--clear-groups",   "--inh-caps=-all", "--bounding-set=-all"};
    const std::string loadBefore = LoadAverage();
    const bool lossy = std::atof(loss.c_str()) > 0;
    // For example "0.02 loss, 30 ms" with both options, "30 ms" with a delay only, and "lossless"
    // with neither.
    const std::string segment =
        lossy ? loss + " loss, " + delay + " ms" : (std::atof(delay.c_str()) > 0 ? delay + " ms" : "lossless");
    bool allFinished = true;
    std::vector<SizeFigures> figures;
    for (const int size : sizes) {
        const std::string count = std::to_string(size);
        const std::string timeout = std::to_string(timeoutMs);
        // On the device side of the namespaces, as the devices' own hosts would be.
        Child simulator = Spawn({"/usr/bin/nsenter", enterDeviceSide, HALVANE_DEVSIM, "--interface",
                                 deviceInterface ? deviceInterface : "vdev", "--devices", devicesFile, "--replicate",
                                 count, "--loss", loss, "--delay", delay});
        // Nothing is measured until the simulator has announced itself. Its pipe stays open until
        // it has been reaped, since writing to a pipe without a reader would raise SIGPIPE in it.
        std::string greeting;
        if (simulator.pid < 0 || !ReadOutput(simulator.output, greeting, "{\"ready\":true}", 10000)) {
            std::fprintf(stderr, "halvane-bench: the simulator did not come up\n");
            // A simulator that started but did not report ready in time still has to be ended and
            // reaped.
            if (simulator.pid > 0) {
                ::kill(simulator.pid, SIGTERM);
                ::waitpid(simulator.pid, nullptr, 0);
            }
            ::unlink(devicesFile.c_str());
            return 1;
        }
        SizeFigures sizeFigures;
        sizeFigures.deviceCount = size;
        // Tool and floor take turns, so that both see the same conditions.
        for (int run = 1; run <= repeat; ++run) {
            std::vector<std::string> toolArguments = toolPrefix;
            toolArguments.insert(toolArguments.end(), {selfPath, "tool", count, timeout});
            const Measured tool = RunChild(toolArguments, timeoutMs);
            // On a lossy link an empty measurement takes the floor's place, so the progress line
            // shows zeros for it and nothing is stored.
            const Measured floor = lossy ? Measured{} : RunChild({selfPath, "floor", count, timeout}, timeoutMs);
            std::fprintf(stderr,
                         "N=%d run %d/%d: tool %.1f ms (%d finished, %.1f MB, CPU %.0f ms), "
                         "floor %.1f ms (%d finished, CPU %.0f ms)\n",
                         size, run, repeat, tool.result.wallMs, tool.result.finished, tool.peakRssMb, tool.cpuMs,
                         floor.result.wallMs, floor.result.finished, floor.cpuMs);
            // One failed or incomplete run makes the whole benchmark return 1, though the
            // remaining runs still go on and the table is printed.
            allFinished = allFinished && tool.ok && tool.result.finished == size
                          && (lossy || (floor.ok && floor.result.finished == size));
            sizeFigures.tool.push_back(tool);
            if (!lossy)
                sizeFigures.floor.push_back(floor);
        }
        ::kill(simulator.pid, SIGTERM);
        // One simulator serves all the runs of a size, so this usage is their total, its own
        // start-up included.
        rusage usage{};
        ::wait4(simulator.pid, nullptr, 0, &usage);
        ::close(simulator.output);
        std::fprintf(stderr, "N=%d: the simulator used %.0f ms of CPU for %d runs\n", size, CpuMs(usage), 2 * repeat);
        figures.push_back(std::move(sizeFigures));
    }
    ::unlink(devicesFile.c_str());
    PrintTable(figures, repeat, loadBefore, segment);
    return allFinished ? 0 : 1;
}
