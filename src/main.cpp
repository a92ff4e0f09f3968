#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>

#include "app/driver.hpp"
#include "app/stop_signals.hpp"

namespace {
int read_one_char() {
    unsigned char c;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}
}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::signal(SIGPIPE, SIG_IGN);
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = 255;
    // Before any other thread, which then inherits the blocked signals.
    tovik::StopSignals stop;
    try {
        tovik::ProgramIo io{std::cout, std::cerr, read_one_char, static_cast<std::int64_t>(now)};
        io.err_is_terminal = ::isatty(STDERR_FILENO) == 1;
        io.stop = &stop;
        status = tovik::run_program(args, io);
    } catch (const std::exception& e) {
        // Not one of the ways a run ends: still a message and a failure status.
        std::cout.flush();
        std::cerr << "tovik: internal error: " << e.what() << std::endl;
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "tovik: error writing standard output" << std::endl;
        return status == 0 ? 255 : status;
    }
    return status;
}
