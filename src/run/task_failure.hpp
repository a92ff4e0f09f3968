// How a task ended when it did not run through, as plain data: another
// process can be sent it and raise the same error there.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace tovik {

struct TaskFailure {
    enum class Kind : std::uint8_t { exit, user_error, out_of_memory, internal };
    Kind kind = Kind::internal;
    int status = 0;    // exit: the status
    std::string text;  // exit: the text still to print; user_error: the message; internal: what()
};

// The failure `e` holds (Exit, UserError, std::bad_alloc, another std::exception).
TaskFailure describe_failure(const std::exception_ptr& e);

// An exception that ends the program as `f` says: the same Exit or UserError,
// std::bad_alloc, or a std::runtime_error with the text of an internal error.
std::exception_ptr failure_exception(const TaskFailure& f);

}  // namespace tovik
