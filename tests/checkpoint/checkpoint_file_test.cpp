// The checkpoint file: what is written is read back whole; a file cut short
// at any byte or changed in any byte is refused with a message, never read.
#include <gtest/gtest.h>

#include "checkpoint/checkpoint_file.hpp"
#include "util/console.hpp"

namespace tovik {
namespace {

// A job caught midway: task 0 is finished, task 8 is still in progress and carries a position and
// chain state, and the tasks between have no entry. Both tests that encode a checkpoint start from
// this one.
Checkpoint sample() {
    Checkpoint c;
    c.identity.add("the sampler", "classic");
    c.identity.add("setting run_time (line 16)", "2000");
    // Above the largest signed 32-bit value, so a seed passed through a signed type on the way
    // would show up.
    c.seed = 0xFFFFFFF6u;
    c.tasks = 9;
    c.state.imputed[1] = {1.0f, 3.0f, 2.0f};
    TaskState done;
    done.done = true;
    done.out = "# file: a.dat\n";
    done.tally = RiskSetTally(3);
    done.tally.with = {1, 2, 3};
    done.tally.without = {4, 5, 6};
    done.tally.counted = 6;
    done.tally.proposed[2] = 11;
    // The length is given because the text has a zero byte inside: 7 + 1 + 5 = 13. Built from the
    // literal alone, the string would end at "results". The chain bytes below need their length of
    // 8 for the same reason.
    done.observed = std::string("results\0trace", 13);
    c.state.tasks[0] = done;
    TaskState flying;
    flying.err = "tovik: warning: x\n";
    flying.tally = RiskSetTally(3);
    flying.pos.t = 1234;
    flying.pos.sample_counter = 124;
    flying.pos.accepted0[4] = 7;
    flying.chain = std::string("\0\1\2chain", 8);
    flying.observed = "convergence";
    c.state.tasks[8] = flying;
    return c;
}

TEST(CheckpointFile, ReadsBackWhatItWrote) {
    const Checkpoint c = sample();
    const Checkpoint r = decode_checkpoint(encode_checkpoint(c), "ck");
    EXPECT_EQ(r.identity.items, c.identity.items);
    EXPECT_EQ(r.seed, c.seed);
    EXPECT_EQ(r.tasks, c.tasks);
    EXPECT_EQ(r.state.imputed, c.state.imputed);
    ASSERT_EQ(r.state.tasks.size(), 2u);
    const TaskState& d = r.state.tasks.at(0);
    EXPECT_TRUE(d.done);
    EXPECT_EQ(d.out, "# file: a.dat\n");
    EXPECT_EQ(d.tally.with, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(d.tally.without, (std::vector<std::int64_t>{4, 5, 6}));
    EXPECT_EQ(d.tally.counted, 6);
    EXPECT_EQ(d.tally.proposed[2], 11);
    EXPECT_EQ(d.observed, std::string("results\0trace", 13));
    const TaskState& f = r.state.tasks.at(8);
    EXPECT_FALSE(f.done);
    EXPECT_EQ(f.err, "tovik: warning: x\n");
    EXPECT_EQ(f.pos.t, 1234);
    EXPECT_EQ(f.pos.sample_counter, 124);
    EXPECT_EQ(f.pos.accepted0[4], 7);
    EXPECT_EQ(f.chain, std::string("\0\1\2chain", 8));
    EXPECT_EQ(f.observed, "convergence");
}

// The message with which the bytes are refused, or an empty string if they are decoded. Only
// UserError counts as a refusal; another exception leaves this function and fails the test.
std::string refusal(const std::string& bytes) {
    try {
        decode_checkpoint(bytes, "ck");
    } catch (const UserError& e) {
        return e.message;
    }
    return "";
}

TEST(CheckpointFile, EveryCutAndEveryChangedByteIsRefused) {
    const std::string whole = encode_checkpoint(sample());
    // Stops one byte short of the whole, so that each proper prefix, the empty one included, is
    // tried.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const std::string why = refusal(whole.substr(0, n));
        EXPECT_FALSE(why.empty()) << "cut to " << n << " bytes";
        // Shorter cuts need only be refused with some message; from 20 bytes on it must name the
        // file and the truncation.
        if (n >= 20) {
            EXPECT_NE(why.find("ck: the checkpoint is truncated"), std::string::npos) << why;
        }
    }
    for (std::size_t k = 0; k < whole.size(); ++k) {
        std::string changed = whole;
        // Flipping a single bit guarantees that the byte differs from the original, whatever its
        // value.
        changed[k] = static_cast<char>(changed[k] ^ 0x10);
        const std::string why = refusal(changed);
        EXPECT_FALSE(why.empty()) << "byte " << k << " changed";
        // A change in the first 8 bytes must be reported as a foreign file and one in the next 4
        // as a version problem; further on, the wording is left open.
        if (k < 8) {
            EXPECT_NE(why.find("not a tovik checkpoint"), std::string::npos) << why;
        } else if (k < 12) {
            EXPECT_NE(why.find("format version"), std::string::npos) << why;
        }
    }
}

// Covers the three ways two jobs can differ: a changed value, an item only in the present job and
// an item only in the checkpoint. Equal jobs give an empty string, which is how a caller sees that
// there is no difference.
TEST(CheckpointFile, TheFirstDifferenceOfTheJobIsNamed) {
    JobIdentity then;
    then.add("--chains", "1");
    then.add("setting run_time (line 16)", "2000");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> now;
        std::string said;
    };
    const Case cases[] = {
        {"the same", {{"--chains", "1"}, {"setting run_time (line 16)", "2000"}}, ""},
        {"another value",
         {{"--chains", "1"}, {"setting run_time (line 16)", "3000"}},
         "setting run_time (line 16) is 3000 here but was 2000 when the checkpoint was made"},
        {"an item more",
         {{"--chains", "1"}, {"setting run_time (line 16)", "2000"}, {"--gp", "yes"}},
         "--gp is yes here but was not part of the job the checkpoint was made for"},
        {"an item less",
         {{"--chains", "1"}},
         "setting run_time (line 16) was 2000 when the checkpoint was made but is not part of this job"},
    };
    for (const Case& c : cases) {
        JobIdentity now;
        now.items = c.now;
        EXPECT_EQ(identity_difference(then, now), c.said) << c.name;
    }
}

}  // namespace
}  // namespace tovik
