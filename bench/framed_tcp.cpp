// Throughput of framed messages over loopback: a client thread sending to a
// server thread and a server sending to a client thread, for 100 B, 64 KiB
// and 2 MiB frames. Each iteration also copies the same bytes through a plain
// pair of sockets (one writer, one reader thread), the ceiling; the counters
// give messages/s, MB/s of both and the framed/plain ratio. Also the cost of
// cutting one long message as it grows, and what idle connections cost the
// server (CPU time of the process in percent of one core), and how long a
// well-behaved client waits for its message to reach the server's owner while
// other clients connect and close at a high rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "kesa/socket/message_framing.h"
#include "kesa/socket/socket.h"
#include "kesa/socket/tcp_client.h"
#include "kesa/socket/tcp_server.h"

namespace {

namespace ks = kesa::socket;
using clock_type = std::chrono::steady_clock;

const std::string delimiter(ks::message_delimiter);

std::int64_t batch_for(std::int64_t size)
{
    if (size <= 1024)
        return 2000;
    if (size <= 64 * 1024)
        return 64;
    return 8;
}

/// A tcp_server and a tcp_client connected to it.
struct framed_link {
    std::unique_ptr<ks::tcp_server> server;
    std::unique_ptr<ks::tcp_client> client;

    framed_link()
    {
        kesa::bench::use_temp_log_folder();
        server = std::make_unique<ks::tcp_server>(0);
        server->set_probe_period_ms(0);
        server->set_max_messages(1000000);
        client = std::make_unique<ks::tcp_client>("127.0.0.1", server->get_listening_port(), delimiter, "bench");
        client->set_line_mode(false);
        const auto deadline = clock_type::now() + std::chrono::seconds(5);
        while ((!client->is_connected() || server->get_client_count() == 0) && clock_type::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

/// The same bytes through a plain loopback connection, written as one stream
/// (the ceiling): writer here, reader thread; connection and thread are set
/// up before the clock starts.
double plain_copy_seconds(const std::string& frame, std::int64_t count)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(listener, 1);
    socklen_t len = sizeof(a);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    int writer = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(writer, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int reader = ::accept(listener, nullptr, nullptr);
    ::close(listener);

    std::string bytes;
    bytes.reserve(frame.size() * static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        bytes += frame;
    const auto total = static_cast<std::int64_t>(bytes.size());
    clock_type::time_point end;
    std::thread read_all([&] {
        std::vector<char> buffer(1 << 20);
        std::int64_t got = 0;
        while (got < total) {
            const ssize_t r = ::recv(reader, buffer.data(), buffer.size(), 0);
            if (r <= 0)
                break;
            got += r;
        }
        end = clock_type::now();
    });
    const auto start = clock_type::now();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t r = ::send(writer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (r <= 0)
            break;
        sent += static_cast<std::size_t>(r);
    }
    read_all.join();
    ::close(writer);
    ::close(reader);
    return std::chrono::duration<double>(end - start).count();
}

void report(benchmark::State& state, std::int64_t size, std::int64_t batch, double framed, double plain)
{
    const double n = static_cast<double>(state.iterations());
    const double bytes = static_cast<double>(size + static_cast<std::int64_t>(delimiter.size())) * batch * n;
    state.counters["msgs_per_s"] = batch * n / framed;
    state.counters["framed_MBps"] = bytes / 1e6 / framed;
    state.counters["plain_MBps"] = bytes / 1e6 / plain;
    state.counters["framed_over_plain"] = plain / framed;
    state.SetItemsProcessed(static_cast<std::int64_t>(batch * n));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

/// Sends `batch` frames of the benchmark's size through `send` per iteration
/// and waits until `take` (which returns how many arrived since its last
/// call) has seen them all; compares with a plain copy of the same bytes.
template <class Send, class Take>
void run_frames(benchmark::State& state, char fill, Send send, Take take)
{
    const std::int64_t size = state.range(0);
    const std::int64_t batch = batch_for(size);
    const std::string payload(static_cast<std::size_t>(size), fill);
    double framed = 0;
    double plain = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        for (std::int64_t i = 0; i < batch; ++i)
            send(payload);
        std::int64_t received = 0;
        const auto deadline = start + std::chrono::seconds(30);
        while (received < batch && clock_type::now() < deadline) {
            received += take();
            if (received < batch)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        if (received < batch)
            state.SkipWithError("messages lost");
        state.SetIterationTime(seconds);
        framed += seconds;
        plain += plain_copy_seconds(payload + delimiter, batch);
    }
    report(state, size, batch, framed, plain);
}

/// tcp_client -> tcp_server (the server's connection cuts the frames).
void client_to_server(benchmark::State& state)
{
    framed_link link;
    std::list<std::string> got;
    run_frames(
        state, 'p', [&](const std::string& payload) { link.client->send(payload); },
        [&] {
            link.server->take_received(got);
            return static_cast<std::int64_t>(got.size());
        });
}

/// tcp_server -> tcp_client (one frame buffer shared, cut by the client thread).
void server_to_client(benchmark::State& state)
{
    framed_link link;
    std::vector<std::string> got;
    run_frames(
        state, 'q', [&](const std::string& payload) { link.server->send_to_all(payload); },
        [&] {
            link.client->take_received(got);
            return static_cast<std::int64_t>(got.size());
        });
}

/// Cutting one long message that arrives in 7168-byte reads: every byte is
/// searched once, so bytes/s stays flat as the message grows.
void splitter_long_message(benchmark::State& state)
{
    const std::string message(static_cast<std::size_t>(state.range(0)), 'm');
    std::size_t found = 0;
    for (auto _ : state) {
        ks::frame_splitter splitter(delimiter);
        for (std::size_t at = 0; at < message.size(); at += 7168)
            splitter.feed(std::string_view(message).substr(at, 7168), [&](std::string&& m) { found += m.size(); });
        splitter.feed(delimiter, [&](std::string&& m) { found += m.size(); });
    }
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

double process_cpu_seconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// A server with `range(0)` connected clients that send nothing, keep-alives
/// on (every second, as the server's default): the CPU time of the whole
/// process over 5 s, the clients being plain sockets that cost nothing.
void idle_connections(benchmark::State& state)
{
    kesa::bench::use_temp_log_folder();
    const auto count = static_cast<std::size_t>(state.range(0));
    ks::tcp_server server(0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(server.get_listening_port()));
    std::vector<int> clients;
    for (std::size_t i = 0; i < count; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
            clients.push_back(s);
        else
            ::close(s);
    }
    const auto deadline = clock_type::now() + std::chrono::seconds(20);
    while (static_cast<std::size_t>(server.get_client_count()) < clients.size() && clock_type::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (static_cast<std::size_t>(server.get_client_count()) != count)
        state.SkipWithError("not every client was accepted");
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto start = clock_type::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        cpu += process_cpu_seconds() - cpu_start;
        wall += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_percent_of_one_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
    for (int s : clients)
        ::close(s);
}

sockaddr_in loopback(int port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

/// 8,000 connect/close cycles at up to 1,600 per second (5 s) on one thread,
/// while every 250 ms a well-behaved client connects and sends one message:
/// the time from its connect to the owner taking the message, worst and mean
/// (manual time: the worst).
void churn_then_message(benchmark::State& state)
{
    kesa::bench::use_temp_log_folder();
    ks::tcp_server server(0);
    server.set_probe_period_ms(0);
    const sockaddr_in a = loopback(server.get_listening_port());
    double worst_all = 0;
    double sum = 0;
    int count = 0;
    int lost = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread churn([&] {
            const auto start = clock_type::now();
            for (int i = 0; i < 8000 && !stop; ++i) {
                const int s = ::socket(AF_INET, SOCK_STREAM, 0);
                ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
                ::close(s);
                std::this_thread::sleep_until(start + std::chrono::microseconds(625 * (i + 1)));
            }
        });
        double worst = 0;
        std::list<std::string> got;
        for (int k = 0; k < 18; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const std::string text = "hello " + std::to_string(k) + delimiter;
            const auto start = clock_type::now();
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
            ::send(s, text.data(), text.size(), MSG_NOSIGNAL);
            bool arrived = false;
            const auto deadline = start + std::chrono::seconds(10);
            while (!arrived && clock_type::now() < deadline) {
                got.clear();
                server.take_received(got);
                arrived = std::find(got.begin(), got.end(), text.substr(0, text.size() - delimiter.size())) !=
                          got.end();
                if (!arrived)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            const double waited = std::chrono::duration<double>(clock_type::now() - start).count();
            ::close(s);
            if (!arrived)
                ++lost;
            worst = std::max(worst, waited);
            sum += waited;
            ++count;
        }
        stop = true;
        churn.join();
        worst_all = std::max(worst_all, worst);
        state.SetIterationTime(worst);
    }
    state.counters["over_10_s"] = lost; // messages given up on (counted as 10 s)
    state.counters["worst_wait_ms"] = worst_all * 1e3;
    state.counters["mean_wait_ms"] = count ? sum / count * 1e3 : 0;
}

} // namespace

BENCHMARK(churn_then_message)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(idle_connections)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(splitter_long_message)->Arg(64 << 10)->Arg(2 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(client_to_server)->Arg(100)->Arg(64 << 10)->Arg(2 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(server_to_client)->Arg(100)->Arg(64 << 10)->Arg(2 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
