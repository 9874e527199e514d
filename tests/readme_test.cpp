// The README's Translating section runs as written: its shell blocks, one
// after the other in one shell that stops at the first failing command, in
// a scratch directory that holds what a fresh clone holds once the README's
// first command has run (examples/ and build/). The section's text may
// change; the test runs whatever blocks it holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace fs = std::filesystem;

// The ```sh blocks between a "## TITLE" heading and the next "## " heading.
std::vector<std::string> shell_blocks(const std::string& markdown, const std::string& title) {
  std::vector<std::string> blocks;
  const size_t start = markdown.find("\n## " + title + "\n");
  if (start == std::string::npos) return blocks;
  const size_t end = markdown.find("\n## ", start + 1);
  const std::string section =
      markdown.substr(start, end == std::string::npos ? std::string::npos : end - start);
  for (size_t at = section.find("\n```sh\n"); at != std::string::npos; at = section.find("\n```sh\n", at)) {
    const size_t body = at + 7;
    const size_t close = section.find("\n```\n", body - 1);
    if (close == std::string::npos) break;
    blocks.push_back(section.substr(body, close + 1 - body));
    at = close + 4;
  }
  return blocks;
}

TEST(Readme, ShellBlocksAreFoundWhole) {
  const std::string text =
      "# X\n\n```sh\nnot this\n```\n\n## "
      "Translating\n\nSay.\n\n```sh\na\nb\n```\n\ntext\n\n```sh\nc\n```\n\n## "
      "Next\n\n```sh\nnor this\n```\n";
  EXPECT_EQ(shell_blocks(text, "Translating"), (std::vector<std::string>{"a\nb\n", "c\n"}));
}

TEST(Readme, TheTranslatingStepsRunAsWritten) {
  if (!VORN_HAVE_PO) GTEST_SKIP() << "this build has no PO bridge (libgettextpo); its rows run po or update";
  const std::vector<std::string> blocks = shell_blocks(support::read_file(README_PATH), "Translating");
  ASSERT_FALSE(blocks.empty()) << "no shell block in the Translating section";
  support::Sandbox clone;
  fs::copy(README_EXAMPLES, clone.file("examples"), fs::copy_options::recursive);
  fs::create_directory_symlink(README_BUILD_DIR, clone.file("build"));
  std::string script = "set -e\nexport EDITOR=true\n";  // the reader's editor, which the test does not run
  for (const std::string& block : blocks) script += block;
  support::RunOptions options;
  options.timeout_seconds = 120;
  const support::RunResult r = clone.run("/bin/bash", {"-c", script}, options);
  EXPECT_EQ(r.status, 0) << "the steps stopped:\n"
                         << script << "\nstdout:\n"
                         << r.out << "\nstderr:\n"
                         << r.err;
  // What the steps promise at their end: the translation compiled, both tables whole.
  for (const char* made : {"GERMAN.LXT", "GERMAN.SLN", "GERMAN.CLN", "GERMAN.LOG"})
    EXPECT_TRUE(support::file_exists(clone.file(made))) << made;
}

}  // namespace
