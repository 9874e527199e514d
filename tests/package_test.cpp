// The Debian package, made with cpack from this build into a fresh directory:
// lintian finds no error and no warning (nor the info tags once mended), the
// control fields and file list are what Debian asks for, and the copyright
// file, the changelog and the man pages are byte for byte what the sources
// hold, compressed so that the same text always gives the same bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "peers.h"
#include "support.h"

namespace {

const std::string kSource = PACKAGE_SOURCE_DIR;
const std::string kVersion = PACKAGE_VERSION;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The licence's grant (what follows its copyright line) as a field of the
// copyright file: each line indented by one space, an empty line as " .".
std::string grant_as_field(const std::string& license) {
  const size_t start = license.find("\n\n", license.find("Copyright (c)"));
  std::string field;
  for (const std::string& line : lines_of(license.substr(start + 2)))
    field += line.empty() ? " .\n" : " " + line + "\n";
  return field;
}

// gzip -9n: no name, no time, the maximum-compression mark.
void expect_reproducible_gzip(const std::string& bytes) {
  ASSERT_GE(bytes.size(), 10u);
  EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3));
  EXPECT_EQ(bytes[3] & 0x08, 0) << "a file name is stored";
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "a time is stored";
  EXPECT_EQ(bytes[8], 2) << "not compressed with -9";
}

class Package : public testing::Test {
 protected:
  support::TempDir out_;
  std::string deb_;
  std::string dpkg_deb_;
  std::string gzip_;

  void SetUp() override {
    if (!PACKAGE_RELEASE_BUILD) GTEST_SKIP() << "the package is made from a plain Release build";
    dpkg_deb_ = support::find_program("dpkg-deb");
    gzip_ = support::find_program("gzip");
    VORN_NEED_PEER(!dpkg_deb_.empty(), "dpkg-deb", "package dpkg");
    VORN_NEED_PEER(!gzip_.empty(), "gzip", "package gzip");
    // cpack asks dpkg-shlibdeps for the package's Depends.
    VORN_NEED_PEER(!support::find_program("dpkg-shlibdeps").empty(), "dpkg-shlibdeps", "package dpkg-dev");
    // Packed under a group-writable umask, as a careless packer's would be:
    // the package must still hold 0755 directories.
    const mode_t umask_before = umask(002);
    const support::RunResult made = support::run(
        PACKAGE_CPACK,
        {"-G", "DEB", "--config", std::string(PACKAGE_BUILD_DIR) + "/CPackConfig.cmake", "-B", out_.path()});
    umask(umask_before);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    deb_ = out_.file("vorn-tools_" + kVersion + "_amd64.deb");
    ASSERT_TRUE(support::file_exists(deb_)) << made.out;
  }
  std::string field(const std::string& name) {
    const support::RunResult r = support::run(dpkg_deb_, {"-f", deb_, name});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  std::string unpacked(const std::string& path) {
    const std::string root = out_.file("root");
    if (!support::file_exists(root)) {
      const support::RunResult r = support::run(dpkg_deb_, {"-x", deb_, root});
      EXPECT_EQ(r.status, 0) << r.err;
    }
    return support::read_file(root + "/" + path);
  }
  std::string gunzip(const std::string& bytes) {
    support::RunOptions options;
    options.stdin_bytes = bytes;
    return support::run(gzip_, {"-dc"}, options).out;
  }
};

TEST_F(Package, LintianFindsNoErrorOrWarning) {
  const std::string lintian = support::find_program("lintian");
  VORN_NEED_PEER(!lintian.empty(), "lintian", "package lintian");
  const support::RunResult r =
      support::run(lintian, {"--fail-on", "error,warning", "--display-info", "--pedantic", deb_});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const std::string& line : lines_of(r.out)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
    // Info tags mended on purpose: stripped of the compilers' notes, bound at
    // start-up, and an extended description that says what the tools do.
    for (const char* tag : {"binary-has-unneeded-section", "hardening-no-bindnow", "hardening-no-relro",
                            "hardening-no-pie", "extended-description-is-probably-too-short"})
      EXPECT_EQ(line.find(tag), std::string::npos) << line;
  }
  std::cout << r.out;  // the info tags that remain, for the record
}

TEST_F(Package, ControlFields) {
  EXPECT_EQ(field("Package"), "vorn-tools\n");
  EXPECT_EQ(field("Version"), kVersion + "\n");
  EXPECT_EQ(field("Section"), "utils\n");
  EXPECT_EQ(field("Priority"), "optional\n");
  EXPECT_EQ(field("Maintainer"), "Vorn Tools team <vorn-tools@example.org>\n");
  EXPECT_EQ(field("Depends").rfind("libc6 (>= ", 0), 0u) << field("Depends");
  const std::vector<std::string> description = lines_of(field("Description"));
  ASSERT_GE(description.size(), 4u);
  EXPECT_EQ(description[0], "language compiler, table checker and prototype lister for the Vorn system");
  for (size_t i = 1; i < description.size(); ++i) {
    SCOPED_TRACE(description[i]);
    EXPECT_LT(description[i].size(), 80u);
    EXPECT_EQ(description[i].rfind(" ", 0), 0u);
    EXPECT_NE(description[i].rfind("  ", 0), 0u);  // two spaces would show the line verbatim
  }
}

TEST_F(Package, HoldsTheProgramsManPagesAndDocuments) {
  const support::RunResult list = support::run(dpkg_deb_, {"-c", deb_});
  ASSERT_EQ(list.status, 0) << list.err;
  std::vector<std::string> files;
  for (const std::string& line : lines_of(list.out)) {
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    if (line[0] == 'd') {
      EXPECT_EQ(line.rfind("drwxr-xr-x ", 0), 0u) << line;
      continue;
    }
    files.push_back(line.substr(line.find("./")));
  }
  const std::vector<std::string> expected = {
      "./usr/bin/langcomp",
      "./usr/bin/langtool",
      "./usr/bin/siglist",
      "./usr/share/doc/vorn-tools/changelog.gz",
      "./usr/share/doc/vorn-tools/copyright",
      "./usr/share/man/man1/langcomp.1.gz",
      "./usr/share/man/man1/langtool.1.gz",
      "./usr/share/man/man1/siglist.1.gz",
      "./usr/share/man/man5/lxt.5.gz",
  };
  EXPECT_EQ(files, expected);
}

TEST_F(Package, CopyrightIsMachineReadableAndHoldsTheLicence) {
  const std::string license = support::read_file(kSource + "/LICENSE");
  ASSERT_EQ(license.rfind("MIT License\n\nCopyright (c) 2026 The Vorn tools developers\n\n", 0), 0u);
  const std::string expected =
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
      "Upstream-Name: vorn-tools\n"
      "Upstream-Contact: Vorn Tools team <vorn-tools@example.org>\n"
      "\n"
      "Files: *\n"
      "Copyright: 2026 The Vorn tools developers\n"
      "License: Expat\n"
      "Comment: The MIT licence of the file LICENSE in the sources, which Debian\n"
      " names Expat.\n"
      " .\n"
      " The program /usr/bin/langtool is linked with libgettextpo, which is\n"
      " licensed GPL-3.0-or-later; langtool as a whole is therefore distributed\n"
      " under the terms of the GNU General Public License, version 3 or later\n"
      " (see /usr/share/common-licenses/GPL-3). Its sources, like those of\n"
      " langcomp and siglist, which do not link it, stay under the Expat licence.\n"
      "\n"
      "License: Expat\n" +
      grant_as_field(license);
  EXPECT_EQ(unpacked("usr/share/doc/vorn-tools/copyright"), expected);
}

TEST_F(Package, ChangelogAndManPagesAreCompressedReproducibly) {
  const std::string changelog = unpacked("usr/share/doc/vorn-tools/changelog.gz");
  expect_reproducible_gzip(changelog);
  const std::string text = gunzip(changelog);
  EXPECT_EQ(text, support::read_file(kSource + "/packaging/changelog"));
  EXPECT_EQ(text.rfind("vorn-tools (" + kVersion + ") ", 0), 0u) << "the first entry is not this version";
  for (const std::string page : {"langcomp.1", "langtool.1", "siglist.1", "lxt.5"}) {
    SCOPED_TRACE(page);
    const std::string packed =
        unpacked("usr/share/man/man" + page.substr(page.size() - 1) + "/" + page + ".gz");
    expect_reproducible_gzip(packed);
    EXPECT_EQ(gunzip(packed), support::read_file(kSource + "/man/" + page));
  }
}

}  // namespace
