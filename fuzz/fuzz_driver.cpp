// A small mutation-based driver for fuzz targets, for builds whose compiler
// has no coverage-guided engine (the sanitizer build uses g++). It takes seed
// files or folders, mutates them at random (bit flips, interesting values,
// inserts, erasures, duplicated ranges, splices, truncation) and calls
// LLVMFuzzerTestOneInput until a run count or a time limit is reached.
//
//   fuzz_target [-runs=N] [-max_total_time=S] [-seed=K] [-max_len=L] [-timeout=S] SEED...
//
// The target's own output (library warnings, console lines) goes to
// /dev/null; sanitizer reports and the driver's lines go to the original
// standard error. An input that crashes, trips a sanitizer or runs past the
// timeout is saved as crash-<n> or timeout-<n> in the working folder.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int report_fd = 2;
std::vector<std::uint8_t> current;
std::uint64_t current_run = 0;

void say(const std::string& text)
{
    const std::string line = text + "\n";
    [[maybe_unused]] auto n = write(report_fd, line.data(), line.size());
}

void save_current(const char* kind)
{
    const std::string name = std::string(kind) + "-" + std::to_string(current_run);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] auto n = write(fd, current.data(), current.size());
        close(fd);
    }
    say("fuzz: input of run " + std::to_string(current_run) + " saved as " + name);
}

[[maybe_unused]] void on_death()
{
    save_current("crash");
}

void on_alarm(int)
{
    save_current("timeout");
    say("fuzz: an input ran past the timeout");
    _exit(70);
}

[[maybe_unused]] void on_signal(int sig)
{
    save_current("crash");
    signal(sig, SIG_DFL);
    raise(sig);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class mutator {
public:
    explicit mutator(std::uint64_t seed, const std::vector<std::vector<std::uint8_t>>& seeds, std::size_t max_len)
        : rng_(seed), seeds_(seeds), max_len_(max_len)
    {
    }

    std::vector<std::uint8_t> next()
    {
        std::vector<std::uint8_t> data = seeds_[pick(seeds_.size())];
        const int count = 1 + static_cast<int>(pick(8));
        for (int i = 0; i < count; ++i)
            mutate(data);
        if (data.size() > max_len_)
            data.resize(max_len_);
        return data;
    }

private:
    std::size_t pick(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_) : 0; }

    void mutate(std::vector<std::uint8_t>& d)
    {
        static const std::uint32_t interesting[] = {0,          1,          0x7F,       0x80,       0xFF,
                                                    0x100,      0x7FFF,     0x8000,     0xFFFF,     0x10000,
                                                    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 65500};
        // The selector byte stays most of the time, so each reader gets its share.
        const std::size_t lo = d.size() > 1 && pick(16) ? 1 : 0;
        const std::size_t span = d.size() > lo ? d.size() - lo : 0;
        switch (pick(9)) {
        case 0: // flip a bit
            if (span)
                d[lo + pick(span)] ^= static_cast<std::uint8_t>(1u << pick(8));
            break;
        case 1: // random byte
            if (span)
                d[lo + pick(span)] = static_cast<std::uint8_t>(pick(256));
            break;
        case 2: { // interesting 1, 2 or 4 byte value, either byte order
            const std::size_t width = std::size_t{1} << pick(3);
            if (span < width)
                break;
            const std::size_t at = lo + pick(span - width + 1);
            const std::uint32_t v = interesting[pick(std::size(interesting))];
            const bool big = pick(2);
            for (std::size_t k = 0; k < width; ++k)
                d[at + k] = static_cast<std::uint8_t>(v >> (8 * (big ? width - 1 - k : k)));
            break;
        }
        case 3: { // insert random bytes
            const std::size_t at = lo + pick(span + 1);
            const std::size_t n = 1 + pick(16);
            std::vector<std::uint8_t> bytes(n);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(pick(256));
            d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
            break;
        }
        case 4: { // erase a range
            if (!span)
                break;
            const std::size_t at = lo + pick(span);
            const std::size_t n = 1 + pick(std::min<std::size_t>(d.size() - at, 32));
            d.erase(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + n));
            break;
        }
        case 5: { // duplicate a range elsewhere
            if (!span)
                break;
            const std::size_t from = lo + pick(span);
            const std::size_t n = 1 + pick(std::min<std::size_t>(d.size() - from, 64));
            const std::vector<std::uint8_t> chunk(d.begin() + static_cast<std::ptrdiff_t>(from),
                                                  d.begin() + static_cast<std::ptrdiff_t>(from + n));
            const std::size_t to = lo + pick(span + 1);
            d.insert(d.begin() + static_cast<std::ptrdiff_t>(to), chunk.begin(), chunk.end());
            break;
        }
        case 6: { // splice the tail of another seed
            const auto& other = seeds_[pick(seeds_.size())];
            if (other.size() < 2 || !span)
                break;
            const std::size_t at = lo + pick(span);
            const std::size_t from = 1 + pick(other.size() - 1);
            d.resize(at);
            d.insert(d.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
            break;
        }
        case 7: // truncate
            if (span)
                d.resize(lo + pick(span));
            break;
        case 8: // overwrite a run with one byte
            if (span) {
                const std::size_t at = lo + pick(span);
                const std::size_t n = 1 + pick(std::min<std::size_t>(d.size() - at, 16));
                std::memset(d.data() + at, static_cast<int>(pick(256)), n);
            }
            break;
        }
    }

    std::mt19937_64 rng_;
    const std::vector<std::vector<std::uint8_t>>& seeds_;
    std::size_t max_len_;
};

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t runs = 0;
    double max_time = 0;
    std::uint64_t seed = 1;
    std::size_t max_len = 1 << 20;
    unsigned timeout = 20;
    std::vector<std::vector<std::uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* key) { return arg.substr(std::strlen(key)); };
        if (arg.rfind("-runs=", 0) == 0)
            runs = std::stoull(value("-runs="));
        else if (arg.rfind("-max_total_time=", 0) == 0)
            max_time = std::stod(value("-max_total_time="));
        else if (arg.rfind("-seed=", 0) == 0)
            seed = std::stoull(value("-seed="));
        else if (arg.rfind("-max_len=", 0) == 0)
            max_len = std::stoull(value("-max_len="));
        else if (arg.rfind("-timeout=", 0) == 0)
            timeout = static_cast<unsigned>(std::stoul(value("-timeout=")));
        else if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    seeds.push_back(read_file(entry.path()));
        } else {
            seeds.push_back(read_file(arg));
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "usage: %s [-runs=N] [-max_total_time=S] [-seed=K] [-max_len=L] [-timeout=S] SEED...\n",
                     argv[0]);
        return 2;
    }
    if (!runs && max_time <= 0)
        runs = 1000;

    // Keep the original standard error for reports; silence the target.
    report_fd = dup(2);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reports crashes itself; it calls back to save the input.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(report_fd)));
    __sanitizer_set_death_callback(on_death);
    // g++ links UBSan as a runtime of its own, which the calls above do not
    // reach: without this its reports went to the silenced standard error
    // and a run ended with exit code 1 and no word.
    if (void* ubsan = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD)) {
        using set_fd = void (*)(void*);
        using set_death = void (*)(void (*)());
        // A descriptor of its own: its symbolizer may close the one it is given.
        if (auto f = reinterpret_cast<set_fd>(dlsym(ubsan, "__sanitizer_set_report_fd")))
            f(reinterpret_cast<void*>(static_cast<std::intptr_t>(dup(report_fd))));
        if (auto f = reinterpret_cast<set_death>(dlsym(ubsan, "__sanitizer_set_death_callback")))
            f(on_death);
    }
#else
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        signal(sig, on_signal);
#endif
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    signal(SIGALRM, on_alarm);

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };

    // Every seed as it is first, then mutants.
    for (const auto& s : seeds) {
        current = s;
        alarm(timeout);
        LLVMFuzzerTestOneInput(current.data(), current.size());
        alarm(0);
    }
    mutator m(seed, seeds, max_len);
    double next_report = 10;
    while ((runs == 0 || current_run < runs) && (max_time <= 0 || elapsed() < max_time)) {
        current = m.next();
        ++current_run;
        alarm(timeout);
        LLVMFuzzerTestOneInput(current.data(), current.size());
        alarm(0);
        if (elapsed() >= next_report) {
            say("fuzz: " + std::to_string(current_run) + " runs in " + std::to_string(static_cast<int>(elapsed())) +
                " s");
            next_report += 30;
        }
    }
    say("fuzz: done, " + std::to_string(current_run) + " mutated inputs and " + std::to_string(seeds.size()) +
        " seeds in " + std::to_string(elapsed()) + " s, no crash");
    return 0;
}
