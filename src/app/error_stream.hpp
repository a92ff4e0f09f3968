// Standard error as tovik writes it: every line is kept for the log, and
// with --quiet the warnings are kept but not shown (errors always are).
#pragma once
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace tovik {

class ErrorStream : public std::streambuf {
public:
    ErrorStream(std::ostream& to, bool quiet) : to_(to), quiet_(quiet) {}
    ~ErrorStream() override;

    // A line that says what tovik made of its input: shown unless quiet,
    // kept for the log like every other.
    void note(const std::string& line);

    // Every whole line written so far, in order, without its end of line.
    const std::vector<std::string>& lines() const { return lines_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void put(char c);
    std::ostream& to_;
    bool quiet_;
    std::string line_;
    std::vector<std::string> lines_;
};

}  // namespace tovik
