/*
 * Runs a program as a child process with its standard input taken from a string, its output and
 * error collected through pipes (or error through a pseudo-terminal, output into a file), and
 * optional limits, folder and environment. run_process opens the descriptors and forks, child()
 * wires them to 0, 1 and 2 and execs, and the parent writes the whole input before polling both
 * streams until they close, killing the child after the timeout. timeless and summary_line give
 * the summary line in one fixed form so tests can compare it.
 */
#include "tests/cli/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rr::testing {

namespace {

// Setting fd to -1 is what drops a stream from the poll loop and ends the loop once both are gone.
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

[[noreturn]] void child(const std::vector<std::string>& argv, const ProcessOptions& o, int in_fd,
                        int out_fd, int err_fd) {
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    // The child must lead a new session before TIOCSCTTY can make the pseudo-terminal on fd 2 its
    // controlling terminal.
    if (o.stderr_on_terminal) {
        ::setsid();
        ::ioctl(2, TIOCSCTTY, 0);
    }
    if (o.file_size_limit) {
        // Ignored, a write past the limit fails with EFBIG instead of killing the process.
        ::signal(SIGXFSZ, o.file_size_signal_default ? SIG_DFL : SIG_IGN);
        // Soft and hard limits are equal, so the child cannot raise its own limit.
        const rlimit limit{*o.file_size_limit, *o.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A failed chdir exits with 126 and a failed execv with 127, so tests can tell setup errors
    // from the program's own status.
    if (o.cwd_fd >= 0) {
        if (::fchdir(o.cwd_fd) != 0) {
            ::_exit(126);
        }
    } else if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) {
        ::_exit(126);
    }
    for (const std::string& variable : o.environment) {
        ::putenv(const_cast<char*>(variable.c_str()));
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // execv needs a null-terminated array, and it does not search PATH, so argv[0] must be a path.
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

}  // namespace

bool pseudo_terminals_available() {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return false;
    }
    ::close(master);
    ::close(slave);
    return true;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& o) {
    int in_pipe[2];
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (::pipe(in_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    int out_child = -1;
    if (o.stdout_to) {
        // With a file as output no pipe exists, out_pipe[0] stays -1, and only standard error is
        // polled.
        out_child = ::open(o.stdout_to->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    } else if (::pipe(out_pipe) == 0) {
        out_child = out_pipe[1];
    }
    int err_child = -1;
    if (o.stderr_on_terminal) {
        // The master end stays in the parent as err_pipe[0]; the slave end becomes the child's
        // standard error.
        if (::openpty(&err_pipe[0], &err_pipe[1], nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
    } else if (::pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    err_child = err_pipe[1];
    if (out_child < 0) {
        throw std::runtime_error("cannot set up standard output");
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::close(in_pipe[1]);
        // The child closes the parent's ends so that end of file reaches the reader only when the
        // program itself closes them.
        if (out_pipe[0] >= 0) {
            ::close(out_pipe[0]);
        }
        ::close(err_pipe[0]);
        child(argv, o, in_pipe[0], out_child, err_child);
    }
    ::close(in_pipe[0]);
    ::close(out_child);
    ::close(err_child);

    // The child's input goes in whole first (the tests give it little or none).
    std::size_t written = 0;
    // A write that fails or writes nothing stops feeding; the child then sees end of input.
    while (written < o.stdin_bytes.size()) {
        const ssize_t n =
            ::write(in_pipe[1], o.stdin_bytes.data() + written, o.stdin_bytes.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(in_pipe[1]);

    ProcessResult r;
    int fds[2] = {out_pipe[0], err_pipe[0]};
    std::string* sinks[2] = {&r.out, &r.err};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(o.timeout_seconds);
    bool killed = false;
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd p[2];
        int n = 0;
        int which[2];
        for (int i = 0; i < 2; ++i) {
            if (fds[i] >= 0) {
                p[n] = pollfd{fds[i], POLLIN, 0};
                which[n++] = i;
            }
        }
        // The 100 ms timeout lets the deadline be checked even when the child is silent.
        const int ready = ::poll(p, static_cast<nfds_t>(n), 100);
        // The child is killed only once; the loop keeps draining until the streams close.
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        if (ready <= 0) {
            // A terminal stays open while anyone holds it; once the child is gone, stop.
            int status = 0;
            // A pseudo-terminal master may never report end of file, so once output is closed and
            // the child is reaped, the rest is read and the status is taken here, because a second
            // waitpid would find no child.
            if (o.stderr_on_terminal && fds[0] < 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                char buf[4096];
                ssize_t k;
                while ((k = ::read(fds[1], buf, sizeof buf)) > 0) {
                    r.err.append(buf, static_cast<std::size_t>(k));
                }
                close_fd(fds[1]);
                // Exit 1 gives 1; a kill by SIGKILL (9) gives 128 + 9 = 137.
                r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return r;
            }
            continue;
        }
        for (int k = 0; k < n; ++k) {
            if ((p[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buf[65536];
            const ssize_t got = ::read(p[k].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[which[k]]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close_fd(fds[which[k]]);  // end of file; EIO on a terminal whose child left
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string timeless(const std::string& err) {
    // Matches only at the very end, as in ", 12.3 s\r\n", and keeps the line ending.
    static const std::regex time(", [0-9]+\\.[0-9] s(\r?\n)$");
    return std::regex_replace(err, time, ", T s$1");
}

// For example summary_line(1, 3, 1) gives "hrv2csv: 1 file converted, 3 beats, 1 failed, T s\n".
std::string summary_line(long long converted, long long beats, long long failed) {
    return "hrv2csv: " + std::to_string(converted) +
           (converted == 1 ? " file converted, " : " files converted, ") + std::to_string(beats) +
           (beats == 1 ? " beat, " : " beats, ") + std::to_string(failed) + " failed, T s\n";
}

}  // namespace rr::testing
