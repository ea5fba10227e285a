// Runs a program a number of times, one run after the other, and tells what the runs took:
// the wall time from each start to its end, and the CPU time (user + system) of the
// program with its threads and the children it waited for. bench/cli_bench.sh starts
// every process it measures through this, so that the figures are the program's own and
// not those of a shell that copies itself to start each one; and so that a process
// start, which costs a millisecond or more of CPU on a virtual machine, weighs the same
// on both sides of a ratio.
//
//   rr_run_timed [--status N] RUNS PROGRAM [ARG...]
//
// Prints "WALL CPU", both in microseconds and summed over the runs. PROGRAM is looked up
// on the PATH; its standard input, output and error are /dev/null. Exit status 0; 1 when
// a run cannot be started or ends otherwise than with exit status N (0 unless given);
// 2 for a usage error.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

namespace {

bool parse_count(std::string_view text, long& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && value >= 0;
}

std::int64_t now_us() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

std::int64_t us(const timeval& tv) {
    return std::int64_t{tv.tv_sec} * 1000000 + tv.tv_usec;
}

int usage() {
    std::fputs("Usage: rr_run_timed [--status N] RUNS PROGRAM [ARG...]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    long status = 0;
    if (argc > next + 1 && std::string_view(argv[next]) == "--status") {
        if (!parse_count(argv[next + 1], status) || status > 255) {
            return usage();
        }
        next += 2;
    }
    long runs = 0;
    if (argc < next + 2 || !parse_count(argv[next], runs) || runs == 0) {
        return usage();
    }
    char** program = argv + next + 1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {0, 1, 2}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    std::int64_t wall = 0;
    std::int64_t cpu = 0;
    for (long run = 0; run < runs; ++run) {
        const std::int64_t start = now_us();
        pid_t pid = 0;
        if (const int e = ::posix_spawnp(&pid, program[0], &actions, nullptr, program, environ)) {
            std::fprintf(stderr, "rr_run_timed: %s: %s\n", program[0], std::strerror(e));
            return 1;
        }
        int how = 0;
        rusage usage{};
        while (::wait4(pid, &how, 0, &usage) < 0) {
            if (errno != EINTR) {
                std::fprintf(stderr, "rr_run_timed: wait: %s\n", std::strerror(errno));
                return 1;
            }
        }
        wall += now_us() - start;
        cpu += us(usage.ru_utime) + us(usage.ru_stime);
        if (!WIFEXITED(how) || WEXITSTATUS(how) != status) {
            std::fprintf(stderr, "rr_run_timed: %s ended with %s %d, not exit status %ld\n",
                         program[0], WIFEXITED(how) ? "exit status" : "signal",
                         WIFEXITED(how) ? WEXITSTATUS(how) : WTERMSIG(how), status);
            return 1;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::printf("%lld %lld\n", static_cast<long long>(wall), static_cast<long long>(cpu));
    return 0;
}
