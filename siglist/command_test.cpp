// Unit tests of siglist's command line that a run of the program cannot
// reach: a memory pool too short for the one file slot.
#include "command.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pool.h"
#include "reset.h"
#include "support.h"

namespace {

TEST(SiglistCommand, APoolTooShortForTheSlotIsSaid) {
  support::TempDir dir;
  support::write_file(dir.file("prog.c"), "int f(void) {}\n");
  const std::string name = dir.file("prog.c");
  struct Row {
    std::vector<std::string> args;
    std::string out;  // the default mode keeps its usage line; the lexing modes show only listings
  };
  const Row rows[] = {{{name}, kListerUsage}, {{"--lex", name}, ""}, {{"--proto", name}, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    lib_reset();
    alignas(kPoolAlign) static std::array<uint8_t, 64> memory;  // far less than one slot
    pool_init(memory);
    std::vector<std::string> words = {"siglist"};
    words.insert(words.end(), row.args.begin(), row.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = siglist_main(static_cast<int>(words.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kListerBadUsage);
    EXPECT_EQ(out, row.out);
    EXPECT_EQ(err, "siglist: cannot open \"" + name + "\": no file slot is free\n");
  }
}

}  // namespace
