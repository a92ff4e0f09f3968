// What the ranks of tovik-mpi send each other: tallies and failures arrive
// as they left, a failure is raised on rank 0 as the error the task threw,
// a message cut short is an error, not a read past its end, and messages
// are the bytes written out here by hand.
#include <gtest/gtest.h>

#include <bit>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mpi/wire.hpp"
#include "run/task_failure.hpp"
#include "util/console.hpp"

namespace tovik::mpi {
namespace {

// The bytes of `text`, hex pairs with spaces between.
std::string hex_bytes(std::string_view text) {
    std::string b;
    for (std::size_t i = 0; i < text.size(); i += 3)
        b += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
    return b;
}

// `v` little-endian in `width` bytes, by shifts (not as memory holds it).
std::string le(std::uint64_t v, int width) {
    std::string b;
    for (int i = 0; i < width; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// The layout of messages, written out by hand: a value is its bytes,
// little-endian; a vector or a string, a u64 count and then its values;
// the output piece at the end of a message without a count.
TEST(Wire, MessagesAreTheseBytes) {
    if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "written out for a little-endian machine";
    struct Case {
        const char* name;
        void (*write)(ByteWriter&);
        std::string bytes;
    };
    const Case cases[] = {
        {"a task starting from imputed codes",
         [](ByteWriter& w) {
             w.put(ToRank::task);
             w.put<std::uint64_t>(0x0102030405060708);
             w.put(Start::imputed_codes);
             w.put_vector(std::vector<std::uint8_t>{2, 0});
         },
         hex_bytes("00 08 07 06 05 04 03 02 01 03 02 00 00 00 00 00 00 00 02 00")},
        {"forget a file",
         [](ByteWriter& w) {
             w.put(ToRank::forget);
             w.put<std::int32_t>(-2);
         },
         hex_bytes("02 fe ff ff ff")},
        {"imputed genotypes and a double",
         [](ByteWriter& w) {
             w.put_vector(std::vector<float>{1.0f, -2.0f});
             w.put(1.5);
         },
         hex_bytes("02 00 00 00 00 00 00 00 00 00 80 3f 00 00 00 c0 00 00 00 00 00 00 f8 3f")},
        {"a piece of output",
         [](ByteWriter& w) {
             w.put(ToRoot::output);
             w.put<std::uint64_t>(7);
             w.put<std::uint8_t>(1);
             w.put_rest("ok");
         },
         hex_bytes("00 07 00 00 00 00 00 00 00 01 6f 6b")},
        {"a failure",
         [](ByteWriter& w) {
             put_failure(w, TaskFailure{TaskFailure::Kind::user_error, 255, "x.dat"});
         },
         hex_bytes("01 ff 00 00 00 05 00 00 00 00 00 00 00 78 2e 64 61 74")},
        {"a tally",
         [](ByteWriter& w) {
             RiskSetTally t(0);
             t.with = {3};
             t.without = {4};
             t.counted = 5;
             t.proposed[1] = 6;
             t.accepted[kMoveKinds - 1] = 0x100000000;
             t.included = {-1};
             put_tally(w, t);
         },
         [] {
             std::string b = le(1, 8) + le(3, 8) + le(1, 8) + le(4, 8) + le(5, 8);
             for (int k = 0; k < kMoveKinds; ++k) b += le(k == 1 ? 6 : 0, 8);
             for (int k = 0; k < kMoveKinds; ++k) b += le(k == kMoveKinds - 1 ? 0x100000000 : 0, 8);
             return b + le(1, 8) + le(~std::uint64_t(0), 8);
         }()},
    };
    for (const Case& c : cases) {
        ByteWriter w;
        c.write(w);
        EXPECT_EQ(w.take(), c.bytes) << c.name;
    }
    // And read back from those bytes.
    ByteReader task(cases[0].bytes);
    EXPECT_EQ(task.get<ToRank>(), ToRank::task);
    EXPECT_EQ(task.get<std::uint64_t>(), 0x0102030405060708u);
    EXPECT_EQ(task.get<Start>(), Start::imputed_codes);
    EXPECT_EQ(task.get_vector<std::uint8_t>(), (std::vector<std::uint8_t>{2, 0}));
    EXPECT_TRUE(task.at_end());
    ByteReader piece(cases[3].bytes);
    piece.get<ToRoot>();
    piece.get<std::uint64_t>();
    piece.get<std::uint8_t>();
    EXPECT_EQ(piece.rest(), "ok");
    EXPECT_TRUE(piece.at_end());
    ByteReader failure(cases[4].bytes);
    const TaskFailure f = get_failure(failure);
    EXPECT_EQ(f.kind, TaskFailure::Kind::user_error);
    EXPECT_EQ(f.status, 255);
    EXPECT_EQ(f.text, "x.dat");
}

TEST(Wire, TallyArrivesWhole) {
    RiskSetTally t(3);
    // Counts past 2^24 and 2^32 arrive exactly.
    t.with = {16777217, 0, 7};
    t.without = {9, 3, 4294967297};
    t.counted = 4294967306;
    t.included = {0, 4294967299, 5};
    ByteWriter w;
    put_tally(w, t);
    w.put<std::uint8_t>(42);
    const std::string bytes = w.take();
    ByteReader r(bytes);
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
    ByteWriter w;
    put_tally(w, t);
    const std::string bytes = w.take();
    ByteReader r(bytes);
    EXPECT_THROW(get_tally(r), std::runtime_error);
}

TEST(Wire, MessageCutShortIsAnError) {
    ByteWriter w;
    w.put_vector(std::vector<float>{1.0f, 2.0f, 3.0f});
    w.put_string("genotypes");
    const std::string whole = w.take();
    for (std::size_t n : {std::size_t(0), std::size_t(7), std::size_t(8 + 11), whole.size() - 1}) {
        SCOPED_TRACE(n);
        const std::string cut = whole.substr(0, n);
        ByteReader r(cut);
        EXPECT_THROW(
            {
                r.get_vector<float>();
                r.get_string();
            },
            std::runtime_error);
    }
    // A length larger than the message is refused before anything is made of it.
    ByteWriter huge;
    huge.put<std::uint64_t>(std::uint64_t(1) << 60);
    const std::string bytes = huge.take();
    ByteReader r(bytes);
    EXPECT_THROW(r.get_vector<double>(), std::runtime_error);
}

// A failure sent from a task on another rank and raised on rank 0.
std::exception_ptr sent(const std::exception_ptr& e) {
    ByteWriter w;
    put_failure(w, describe_failure(e));
    const std::string bytes = w.take();
    ByteReader r(bytes);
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
    ByteWriter w;
    w.put<std::uint8_t>(200);
    w.put<std::int32_t>(0);
    w.put_string("");
    const std::string bytes = w.take();
    ByteReader r(bytes);
    EXPECT_THROW(get_failure(r), std::runtime_error);
}

}  // namespace
}  // namespace tovik::mpi
