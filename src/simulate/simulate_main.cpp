/*
 * Passes the arguments after the program name to run; flushing before the stream test makes a late
 * write error give status 2.
 */
#include <iostream>
#include <string>
#include <vector>

#include "simulate/simulate.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = tovik::simulate::run(args, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "tovik-simulate: error writing standard output\n";
        return 2;
    }
    return status;
}
