// What the ranks of tovik-mpi send each other: tallies and failures arrive
// as they left, a failure is raised on rank 0 as the error the task threw,
// and a message cut short is an error, not a read past its end.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "mpi/wire.hpp"
#include "run/task_failure.hpp"
#include "util/console.hpp"

namespace tovik::mpi {
namespace {

TEST(Wire, TallyArrivesWhole) {
    RiskSetTally t(3);
    // Counts past 2^24 and 2^32 arrive exactly.
    t.with = {16777217, 0, 7};
    t.without = {9, 3, 4294967297};
    t.counted = 4294967306;
    t.included = {0, 4294967299, 5};
    Writer w;
    put_tally(w, t);
    w.put<std::uint8_t>(42);
    const std::vector<char> bytes = w.take();
    Reader r(bytes);
    const RiskSetTally u = get_tally(r);
    EXPECT_EQ(u.with, t.with);
    EXPECT_EQ(u.without, t.without);
    EXPECT_EQ(u.counted, t.counted);
    EXPECT_EQ(u.included, t.included);
    EXPECT_EQ(r.get<std::uint8_t>(), 42);  // and nothing more was read
}

TEST(Wire, TallyWithTablesOfDifferentSizesIsRefused) {
    RiskSetTally t(2);
    t.without.push_back(1);
    Writer w;
    put_tally(w, t);
    const std::vector<char> bytes = w.take();
    Reader r(bytes);
    EXPECT_THROW(get_tally(r), std::runtime_error);
}

TEST(Wire, MessageCutShortIsAnError) {
    Writer w;
    w.put_vector(std::vector<float>{1.0f, 2.0f, 3.0f});
    w.put_string("genotypes");
    const std::vector<char> whole = w.take();
    for (std::size_t n : {std::size_t(0), std::size_t(7), std::size_t(8 + 11), whole.size() - 1}) {
        SCOPED_TRACE(n);
        const std::vector<char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        Reader r(cut);
        EXPECT_THROW(
            {
                r.get_vector<float>();
                r.get_string();
            },
            std::runtime_error);
    }
    // A length larger than the message is refused before anything is made of it.
    Writer huge;
    huge.put<std::uint64_t>(std::uint64_t(1) << 60);
    const std::vector<char> bytes = huge.take();
    Reader r(bytes);
    EXPECT_THROW(r.get_vector<double>(), std::runtime_error);
}

// A failure sent from a task on another rank and raised on rank 0.
std::exception_ptr sent(const std::exception_ptr& e) {
    Writer w;
    put_failure(w, describe_failure(e));
    const std::vector<char> bytes = w.take();
    Reader r(bytes);
    return failure_exception(get_failure(r));
}

// Checks the exception `e` as an E; fails when it is not one.
template <class E, class Check>
void expect_raised(const std::exception_ptr& e, Check check) {
    try {
        std::rethrow_exception(e);
    } catch (const E& x) {
        check(x);
        return;
    } catch (...) {
    }
    ADD_FAILURE() << "not raised as the error expected";
}

TEST(Wire, FailureIsRaisedAsTheErrorTheTaskThrew) {
    expect_raised<Exit>(sent(std::make_exception_ptr(Exit{-1, "after"})), [](const Exit& e) {
        EXPECT_EQ(e.status, -1);
        EXPECT_EQ(e.text, "after");
    });
    expect_raised<Exit>(sent(std::make_exception_ptr(Exit{1, "Random number generator"})), [](const Exit& e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.text, "Random number generator");
    });
    expect_raised<UserError>(sent(std::make_exception_ptr(UserError{"x.dat: cannot permute residuals"})),
                             [](const UserError& e) { EXPECT_EQ(e.message, "x.dat: cannot permute residuals"); });
    expect_raised<std::bad_alloc>(sent(std::make_exception_ptr(std::bad_alloc())), [](const std::bad_alloc&) {});
    // Other errors end the program as an internal error with their text.
    expect_raised<std::runtime_error>(sent(std::make_exception_ptr(std::logic_error("observer failed"))),
                                      [](const std::runtime_error& e) { EXPECT_STREQ(e.what(), "observer failed"); });
    expect_raised<std::runtime_error>(sent(std::make_exception_ptr(42)), [](const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "an exception of unknown type");
    });
}

TEST(Wire, FailureOfUnknownKindIsRefused) {
    Writer w;
    w.put<std::uint8_t>(200);
    w.put<std::int32_t>(0);
    w.put_string("");
    const std::vector<char> bytes = w.take();
    Reader r(bytes);
    EXPECT_THROW(get_failure(r), std::runtime_error);
}

}  // namespace
}  // namespace tovik::mpi
