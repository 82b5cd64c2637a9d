// Load generator for the interface protocol: each request opens a connection, sends the payload
// and a zero byte, reads the reply up to its zero byte and closes. Reports throughput, errors and
// latency percentiles, then one JSON line for scripts.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Defaults for a run; the run is bounded by duration when it is above 0, otherwise by the total
// request count.
struct TOptions {
    std::string host = "127.0.0.1";
    int port = 8883;
    int concurrency = 1;
    long requests = 1000; // total, when duration is 0
    double duration = 0;  // seconds
    std::string payload;  // request text without its zero byte
    std::string expect;   // the reply must contain this text
    std::string label = "run";
    int hold = 0;      // idle connections held open while the load runs
    int serverPid = 0; // whose resident memory is reported around the idle connections
};

// Used for every argument error, including a missing value or an unparsable host, and ends the
// process with status 2.
void Usage()
{
    std::cerr << "usage: loadgen --port N [--host A] [--concurrency N] [--requests N | --duration S]\n"
                 "               (--payload-file F | --payload TEXT) [--expect TEXT] [--label L]\n"
                 "               [--hold N --server-pid PID]\n";
    std::exit(2);
}

// Flags are read left to right, and a repeated flag overwrites the earlier value, so of --payload
// and --payload-file the last one given wins. Numbers go through std::stoi, std::stol and
// std::stod.
TOptions Parse(int argc, char **argv)
{
    TOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances i past the value, so the value is never examined as a flag itself; a flag in
        // last position has no value and goes to Usage.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage();
            return argv[++i];
        };
        if (a == "--host")
            o.host = next();
        else if (a == "--port")
            o.port = std::stoi(next());
        else if (a == "--concurrency")
            o.concurrency = std::stoi(next());
        else if (a == "--requests")
            o.requests = std::stol(next());
        else if (a == "--duration")
            o.duration = std::stod(next());
        else if (a == "--payload")
            o.payload = next();
        else if (a == "--payload-file") {
            // Read in binary mode, so the payload bytes are sent unchanged.
            std::ifstream in(next(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            o.payload = s.str();
        } else if (a == "--expect")
            o.expect = next();
        else if (a == "--label")
            o.label = next();
        else if (a == "--hold")
            o.hold = std::stoi(next());
        else if (a == "--server-pid")
            o.serverPid = std::stoi(next());
        else
            Usage();
    }
    // Only concurrency is checked here; requests and duration are used as given.
    if (o.concurrency < 1)
        Usage();
    return o;
}

// One request on a new connection; true when a whole reply (with the expected text) came back.
bool OneRequest(const sockaddr_in &addr, const std::string &frame, const std::string &expect)
{
    // Every request pays for its own connect, so the measured latency includes connection setup
    // and teardown.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Turns off Nagle delay so the small frame goes out at once instead of waiting to be
    // coalesced.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    std::size_t sent = 0;
    // Loops because send may accept only part of the frame; an error or a zero-byte send marks the
    // request failed.
    while (ok && sent < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        ok = n > 0;
        sent += ok ? static_cast<std::size_t>(n) : 0;
    }
    std::string reply;
    bool complete = false;
    char buffer[4096];
    // Reads until a zero byte has arrived anywhere in the reply; if the server closes before that,
    // complete stays false and the request counts as an error.
    while (ok && !complete) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(n));
        complete = reply.find('\0') != std::string::npos;
    }
    ::close(fd);
    // An empty expect accepts any complete reply.
    return complete && (expect.empty() || reply.find(expect) != std::string::npos);
}

// Resident memory of a process in kB, from /proc.
long ResidentKb(int pid)
{
    // For a line such as "VmRSS:    1234 kB", atol skips the blanks and stops at the space, giving
    // 1234. A process that does not exist gives -1.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Opens connections that send nothing; they stay open until the vector's sockets are closed.
std::vector<int> HoldIdle(const sockaddr_in &addr, int count)
{
    // Stops at the first failure and returns the sockets opened so far; the caller reports
    // held.size(), not the requested count.
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
            std::fprintf(stderr, "loadgen: idle connection %d failed: %s\n", i, std::strerror(errno));
            if (fd >= 0)
                ::close(fd);
            break;
        }
        held.push_back(fd);
        // Paced, so the server's accept queue (15 places) never overflows into SYN retries.
        if (i % 8 == 7)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return held;
}

// Rounds to the nearest index: with 1,000 sorted samples and p = 0.99, 0.99 × 999 + 0.5 = 989.51,
// which gives index 989; the min keeps p above 1 inside the vector.
double Percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    const std::size_t i = std::min(sorted.size() - 1, static_cast<std::size_t>(p * (sorted.size() - 1) + 0.5));
    return sorted[i];
}

} // namespace

int main(int argc, char **argv)
{
    const TOptions o = Parse(argc, argv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(o.port));
    // Accepts only a dotted IPv4 address; host names are rejected.
    if (::inet_pton(AF_INET, o.host.c_str(), &addr.sin_addr) != 1)
        Usage();
    // The zero byte that ends the request is appended once here and reused for every request.
    std::string frame = o.payload;
    frame += '\0';

    // Without a server pid, both readings are -1.
    const long rssBefore = o.serverPid ? ResidentKb(o.serverPid) : -1;
    std::vector<int> held = HoldIdle(addr, o.hold);
    if (o.hold > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1)); // let the server start their threads
        const long rssHeld = o.serverPid ? ResidentKb(o.serverPid) : -1;
        std::printf("%s: holding %zu idle connections; server resident %ld kB before, %ld kB with them "
                    "(%.1f kB each)\n",
                    o.label.c_str(), held.size(), rssBefore, rssHeld,
                    held.empty() ? 0.0 : double(rssHeld - rssBefore) / held.size());
        std::printf("{\"label\":\"%s\",\"idle\":%zu,\"rss_before_kb\":%ld,\"rss_held_kb\":%ld}\n", o.label.c_str(),
                    held.size(), rssBefore, rssHeld);
    }

    using Clock = std::chrono::steady_clock;
    // Shared by all workers; fetch_add returns the value before incrementing, so with requests
    // 1000 exactly the values 0 through 999 go on to send.
    std::atomic<long> issued{0};
    std::atomic<long> errors{0};
    std::mutex latencyMutex;
    std::vector<double> latencies; // milliseconds
    const auto start = Clock::now();
    // With duration 0 the deadline equals start, but it is never consulted in that mode.
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.duration));

    std::vector<std::thread> workers;
    for (int w = 0; w < o.concurrency; ++w)
        workers.emplace_back([&] {
            // Each worker collects its own samples and takes the lock only once, at the end.
            std::vector<double> mine;
            for (;;) {
                if (o.duration > 0) {
                    if (Clock::now() >= deadline)
                        break;
                } else if (issued.fetch_add(1) >= o.requests) {
                    break;
                }
                const auto t0 = Clock::now();
                if (!OneRequest(addr, frame, o.expect))
                    errors.fetch_add(1);
                // Failed requests are timed and counted too, so request totals and rates include
                // errors.
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            std::lock_guard lock(latencyMutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    for (auto &t : workers)
        t.join();
    // Measured after every worker has joined, so it covers the slowest worker's last request.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    for (int fd : held)
        ::close(fd);

    std::sort(latencies.begin(), latencies.end());
    const double rps = latencies.size() / elapsed;
    const double p50 = Percentile(latencies, 0.50), p90 = Percentile(latencies, 0.90),
                 p99 = Percentile(latencies, 0.99), max = latencies.empty() ? 0 : latencies.back();
    std::printf("%s: %zu requests in %.2f s, %.1f req/s, %ld errors; latency ms p50 %.3f p90 %.3f p99 %.3f max %.3f\n",
                o.label.c_str(), latencies.size(), elapsed, rps, errors.load(), p50, p90, p99, max);
    std::printf("{\"label\":\"%s\",\"concurrency\":%d,\"requests\":%zu,\"seconds\":%.3f,\"rps\":%.1f,"
                "\"errors\":%ld,\"p50_ms\":%.3f,\"p90_ms\":%.3f,\"p99_ms\":%.3f,\"max_ms\":%.3f}\n",
                o.label.c_str(), o.concurrency, latencies.size(), elapsed, rps, errors.load(), p50, p90, p99, max);
    // Exit status 1 when any request failed.
    return errors.load() == 0 ? 0 : 1;
}
