// Shared fixtures for the tests: temporary files, an in-process record with
// captured output, and runs of the program (in process or as a child).
#pragma once
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/matrix.hpp"
#include "model/settings.hpp"
#include "util/console.hpp"
#include "util/rng.hpp"

namespace tovik::testing {

// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes `content` to path()/name and returns the full path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

// Output and warnings captured in strings; every pause is counted and reads
// end of input.
struct Harness {
    std::ostringstream out;
    std::ostringstream err;
    int pauses = 0;
    Console con{out,
                [this] {
                    ++pauses;
                    return -1;
                },
                err};
    Settings set;
    Rng rg{1};
    TempDir dir;
};

// Writes `data` as the data file and fills a record from it with the sizes
// and settings in h.set (nr_individuals, nr_snp, nr_env, nr_adjust, ...).
std::unique_ptr<Matrix> make_record(Harness& h, const std::string& data, int allow_four = 0);

// Eight individuals (trait, two SNPs, one factor): a study that runs in a
// moment with small_settings(8, 2, 1).
extern const char* const kSmallStudy;

// Settings of a small valid study; tests change what they need.
Settings small_settings(int individuals, int snps, int envs, int adjust = 0);

// A 28-line options file from the values of `set` (lines 1-28 in order).
std::string options_text(const Settings& set);

// The built-in defaults of study inputs as a 28-line options file, with the
// lines in `lines` (line number -> text) written instead.
std::string study_defaults_text(const std::map<int, std::string>& lines);

// p_like of the record's proposed state from the literal residual sum,
// rounded as the model prescribes.
float literal_like(const Matrix& m);

struct RunResult {
    int status = 0;
    std::string out;
    std::string err;
};

// run_program in this process with the given standard input.
RunResult run_in_process(const std::vector<std::string>& args, const std::string& input = "");

// Standard streams and limits of a child run by run_binary.
struct ChildIo {
    enum class In { Text, Pipe, Path, Closed };
    enum class Out { Captured, Path, ClosedPipe };
    // Text: `input` from a file; Pipe: `input` (less than a pipe's buffer)
    // from a pipe whose writing end is closed; Path: the file in_path;
    // Closed: no file descriptor 0.
    In in = In::Text;
    std::string input;
    std::string in_path;
    // Captured: into RunResult::out; Path: into the file out_path (such as
    // /dev/full); ClosedPipe: into a pipe nobody reads. Only Captured fills
    // RunResult::out.
    Out out = Out::Captured;
    std::string out_path;
    // Seconds until the child gets SIGALRM (the alarm survives exec); 0 for
    // none.
    unsigned timeout = 0;
};

// The built tovik binary as a child process in directory `cwd`, standard
// error captured, SIGPIPE at its default; status is the exit status, or
// 128 + signal.
RunResult run_binary(const std::vector<std::string>& args, const std::string& cwd, const ChildIo& io);
// The same with standard input from `input`.
RunResult run_binary(const std::vector<std::string>& args, const std::string& cwd, const std::string& input = "");

std::string read_file(const std::string& path);

}  // namespace tovik::testing
