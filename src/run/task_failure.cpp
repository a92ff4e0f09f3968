/*
 * Maps an exception to a TaskFailure and back, two mappings that must change together. Exit,
 * UserError and std::bad_alloc keep their type on the round trip, while other exceptions come back
 * as std::runtime_error.
 */
#include "run/task_failure.hpp"

#include <new>
#include <stdexcept>

#include "util/console.hpp"

namespace tovik {

TaskFailure describe_failure(const std::exception_ptr& e) {
    try {
        // Rethrowing is what reveals the type; e must not be null.
        std::rethrow_exception(e);
    } catch (const Exit& x) {
        return {TaskFailure::Kind::exit, x.status, x.text};
    } catch (const UserError& x) {
        return {TaskFailure::Kind::user_error, 0, x.message};
    } catch (const std::bad_alloc&) {
        // Stands before the std::exception clause, which would otherwise catch it as internal.
        return {TaskFailure::Kind::out_of_memory, 0, {}};
    } catch (const std::exception& x) {
        return {TaskFailure::Kind::internal, 0, x.what()};
    } catch (...) {
        return {TaskFailure::Kind::internal, 0, "an exception of unknown type"};
    }
}

std::exception_ptr failure_exception(const TaskFailure& f) {
    switch (f.kind) {
        case TaskFailure::Kind::exit: return std::make_exception_ptr(Exit{f.status, f.text});
        case TaskFailure::Kind::user_error: return std::make_exception_ptr(UserError{f.text});
        case TaskFailure::Kind::out_of_memory: return std::make_exception_ptr(std::bad_alloc());
        case TaskFailure::Kind::internal: break;
    }
    return std::make_exception_ptr(std::runtime_error(f.text));
}

}  // namespace tovik
