/*
 * Supplies what the tests run on: scratch files, settings and option texts, a reference
 * likelihood, and two ways to run the program. Inputs go through TempDir::write, so they vanish
 * with their directory. run_in_process feeds run_program from strings and collects its streams in
 * strings, while run_binary forks, wires files or pipes to descriptors 0 to 2, executes the built
 * binary and waits for it. Both return a RunResult, so a test can check either in the same way.
 */
#include "support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/driver.hpp"
#include "app/settings_by_name.hpp"

namespace tovik::testing {

TempDir::TempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable string, and path_ can only be
    // taken after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovik-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    const std::string full = path_ + "/" + name;
    std::ofstream f(full, std::ios::binary);
    f << content;
    return full;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::unique_ptr<Matrix> make_record(Harness& h, const std::string& data, int allow_four) {
    // A second call with the same harness overwrites study.dat.
    h.set.the_filename = h.dir.write("study.dat", data);
    auto m = std::make_unique<Matrix>(allow_four, h.rg, h.set, h.con);
    m->make_from_settings();
    return m;
}

const char* const kSmallStudy =
    "10.2 2 3 2.37\n"
    "12.5 1 1 3.03\n"
    "11.9 3 1 0.96\n"
    "8.78 3 2 2.70\n"
    "8.08 2 2 3.17\n"
    "9.38 3 2 3.71\n"
    "13.1 1 3 1.12\n"
    "7.45 2 1 4.40\n";

Settings small_settings(int individuals, int snps, int envs, int adjust) {
    Settings s;
    s.nr_individuals = individuals;
    s.nr_snp = snps;
    s.nr_env = envs;
    s.nr_adjust = adjust;
    s.max_riskset = 4;
    s.min_riskset = 1;
    // The cap stays within the number of variables: one SNP and no factor give 1, two SNPs and one
    // factor give 2.
    s.the_max_active = std::min(2, snps + envs);
    s.the_min_active = 1;
    s.active_prior_p = 0.5f;
    s.riskset_prior_p = 0.5f;
    s.the_max_varians = 10.0f;
    s.kappa_multi = 1.0f;
    s.start_varians = 1.0f;
    s.print = 0;
    s.runtime = 100;
    s.das_burnin = 50;
    s.sample_rate = 10;
    s.mean_update_ratio = 1;
    s.range_coverage = 1.0f;
    s.missing_threshold = 0.9f;
    return s;
}

// Keys count from 1 and replace the whole line, while the defaults are indexed from 0. Keys
// outside 1 to 28 have no effect.
std::string study_defaults_text(const std::map<int, std::string>& lines) {
    const OptionLines d = default_option_lines();
    std::string text;
    for (int k = 1; k <= 28; ++k) {
        std::ostringstream v;
        v << d.value[static_cast<std::size_t>(k - 1)];
        const auto it = lines.find(k);
        text += (it == lines.end() ? v.str() : it->second) + "\n";
    }
    return text;
}

std::string options_text(const Settings& s) {
    std::ostringstream o;
    o << s.nr_individuals << " individuals\n"
      << s.nr_snp << " SNPs\n"
      << s.nr_env << " factors\n"
      << s.line4_plus_one - 1 << " unused\n"
      << s.max_riskset - 1 << " max risk sets\n"
      << s.min_riskset - 1 << " min risk sets\n"
      << s.the_max_active << " max active\n"
      << s.the_min_active << " min active\n"
      << s.active_prior_p << " active prior\n"
      << s.riskset_prior_p << " risk-set prior\n"
      << s.the_max_varians << " max sd\n"
      << s.kappa_multi << " kappa multiplier\n"
      << (s.use_midrange ? 1 : 0) << " midrange\n"
      << s.start_varians << " start sd\n"
      << s.print << " print\n"
      << s.runtime << " run time\n"
      << s.das_burnin << " burn-in\n"
      << s.sample_rate << " sample rate\n"
      << s.mean_update_ratio << " mean update ratio\n"
      << s.binary_trait << " binary\n"
      << s.nr_permutations << " permutations\n"
      << s.higher_mean << " higher mean\n"
      << s.nr_adjust << " adjustment\n"
      << s.range_low << " range low\n"
      << s.range_high << " range high\n"
      << s.range_coverage << " coverage\n"
      << s.use_missing_file << " missing file\n"
      << s.missing_threshold << " threshold\n";
    return o.str();
}

// For a binary trait the reference sum itself is the result. Otherwise it is the normal log
// likelihood, -n/2 ln(2 pi) - n ln(sd) - S/(2 sd^2): n = 2, sd = 1 and S = 4 give -1.838 - 0 - 2 =
// -3.838. The casts fix where rounding happens, so regrouping the terms can change the last bits.
float literal_like(const Matrix& m) {
    const double S = m.likelihood_sum_reference();
    if (m.binary_trait) return static_cast<float>(S);
    const int n = m.nr_individuals;
    const long double t1 = static_cast<double>(-static_cast<long double>(std::log(6.283185307179586)) * n / 2);
    const long double ln_sigma_n = static_cast<long double>(std::log(m.p_sd)) * static_cast<float>(n);
    const long double sigma = m.p_sd;
    return static_cast<float>((t1 - ln_sigma_n) - S / (2 * sigma * sigma));
}

RunResult run_in_process(const std::vector<std::string>& args, const std::string& input) {
    RunResult r;
    std::ostringstream out, err;
    std::size_t pos = 0;
    auto read_char = [&]() -> int {
        if (pos >= input.size()) return -1;
        // Without the cast, a byte 0xFF could come out as -1 and pass for the end of input.
        return static_cast<unsigned char>(input[pos++]);
    };
    r.status = run_program(args, {out, err, read_char, 1234567});
    r.out = out.str();
    r.err = err.str();
    return r;
}

RunResult run_binary(const std::vector<std::string>& args, const std::string& cwd, const ChildIo& io) {
    TempDir dir;
    const std::string err = dir.path() + "/stderr";
    std::string in = io.in_path, out = io.out_path;
    if (io.in == ChildIo::In::Text) in = dir.write("stdin", io.input);
    // Output goes to files, not pipes, so a child that prints a lot cannot block while the parent
    // sits in waitpid.
    if (io.out == ChildIo::Out::Captured) out = dir.path() + "/stdout";
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
    if (io.in == ChildIo::In::Pipe) {
        if (pipe(in_pipe) != 0 ||
            write(in_pipe[1], io.input.data(), io.input.size()) != static_cast<ssize_t>(io.input.size()))
            ADD_FAILURE() << "pipe for standard input";
        // Closed before the fork, so the child inherits no writing end and meets end of input
        // after the text.
        close(in_pipe[1]);
    }
    if (io.out == ChildIo::Out::ClosedPipe) {
        if (pipe(out_pipe) != 0) ADD_FAILURE() << "pipe for standard output";
        // With the reading end gone before the fork, the child's first write to standard output
        // raises SIGPIPE.
        close(out_pipe[0]);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Comes before the opens, so relative in_path and out_path are resolved in cwd. Failures
        // in the child leave through _exit, which skips the parent's exit handlers and buffered
        // output copied by the fork.
        if (chdir(cwd.c_str()) != 0) _exit(127);
        // Each stream onto its descriptor; -1 leaves it closed.
        auto place = [](int fd, int target) {
            if (fd < 0) return false;
            // A descriptor already in place must not be closed, as that would close the stream
            // itself.
            if (fd != target) {
                if (dup2(fd, target) < 0) return false;
                close(fd);
            }
            return true;
        };
        const int fd0 = io.in == ChildIo::In::Pipe     ? in_pipe[0]
                        : io.in == ChildIo::In::Closed ? -1
                                                       : open(in.c_str(), O_RDONLY);
        const int fd1 =
            io.out == ChildIo::Out::ClosedPipe ? out_pipe[1] : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int fd2 = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!place(fd1, 1) || !place(fd2, 2)) _exit(127);
        // Descriptor 0 is closed only after the other opens; earlier, one of them would have been
        // given the free number 0.
        if (io.in == ChildIo::In::Closed) close(0);
        else if (!place(fd0, 0)) _exit(127);
        // An ignored signal stays ignored across exec, so the default is restored here.
        signal(SIGPIPE, SIG_DFL);
        if (io.timeout > 0) alarm(io.timeout);
        std::vector<char*> argv;
        std::string bin = TOVIK_BINARY;
        argv.push_back(bin.data());
        // execv takes non-const pointers, so the arguments are copied; the copy is complete before
        // its addresses are taken.
        std::vector<std::string> copy(args);
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    if (in_pipe[0] >= 0) close(in_pipe[0]);
    if (out_pipe[1] >= 0) close(out_pipe[1]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    RunResult r;
    // A child ended by SIGALRM (14) gives 142, one ended by SIGPIPE (13) gives 141. Status 127 can
    // also mean that the setup or execv failed.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    // The files must be read before the return, when dir removes them.
    if (io.out == ChildIo::Out::Captured) r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

RunResult run_binary(const std::vector<std::string>& args, const std::string& cwd, const std::string& input) {
    ChildIo io;
    io.input = input;
    return run_binary(args, cwd, io);
}

}  // namespace tovik::testing
