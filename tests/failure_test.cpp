// Failures end to end: each run below meets a fault from outside (a standard
// output that cannot be written, standard descriptors closed at start, names
// that are FIFOs or a terminal, a real read error, a second compile of the
// same language, names longer than a console line) and must end with a clear
// message and a non-zero status, or with the sound result of a normal run,
// byte for byte. Every run has a timeout, so one that hangs fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "peers.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

const std::string kLangcomp = LANGCOMP_PATH;
const std::string kSiglist = SIGLIST_PATH;
const std::string kLangtool = LANGTOOL_PATH;
const std::string kSource = "SM1 one\r\nSM2 two\r\nCM1 uno\r\nNM3 tres\r\n";
const std::string kCSource = "/* demo */\r\nint add(int a, int b)\r\n{\r\n    return a + b;\r\n}\r\n";

std::string output_lost(const std::string& program) {
  return program + ": standard output could not be written; what it shows is incomplete\n";
}

using support::run_in;

// Every regular file of a directory with its bytes; "<fifo>" and "<dir>" for those.
std::map<std::string, std::string> listing(const std::string& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      found[name] = "<link>";
    } else if (entry.is_fifo()) {
      found[name] = "<fifo>";
    } else if (entry.is_directory()) {
      found[name] = "<dir>";
    } else {
      found[name] = support::read_file(entry.path().string());
    }
  }
  return found;
}

void put_inputs(const support::Sandbox& dir, const std::string& source = kSource) {
  dir.put_system_file();
  dir.write("english.lxt", source);
}

// A normal compile of a source: what every run that does not fail must give.
struct Reference {
  std::string console;
  std::map<std::string, std::string> files;  // vorn.sys, english.lxt and the three outputs
};
Reference reference(const std::string& source = kSource) {
  support::Sandbox dir;
  put_inputs(dir, source);
  const auto r = dir.run(kLangcomp, {"english"});
  EXPECT_EQ(r.status, 0);
  return {r.out, listing(dir.path())};
}

// The banner, from a run without a language name.
std::string banner() {
  support::Sandbox dir;
  const std::string out = dir.run(kLangcomp, {}).out;
  const std::string stop = "You have to specify a language filename\r\n";
  return out.size() > stop.size() ? out.substr(0, out.size() - stop.size()) : "";
}

// The console up to and including `line`, cut out of a longer one.
std::string through(const std::string& console, const std::string& line) {
  const size_t at = console.find(line);
  return at == std::string::npos ? "<no " + line + ">" : console.substr(0, at + line.size());
}

// A log up to the line that holds `marker` and the blank line behind it.
std::string log_through(const std::string& log, const std::string& marker) {
  return log.substr(0, log.find("\r\n", log.find(marker)) + 4);
}

// ---- Standard output that cannot be written ------------------------------------

// A full device: every program says so on standard error and does not end
// with status 0; a status that already tells a failure is kept. The compile's
// tables are sealed all the same.
TEST(StandardOutput, AFullDeviceNeverEndsWithSuccess) {
  const Reference ref = reference();
  struct Row {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    int status;
    bool compiles = false;  // the directory must then hold the reference's files
    std::string cause{};    // what standard error says before the lost output
  } const rows[] = {
      {"a compile that seals both tables", kLangcomp, {"english"}, 1, true},
      {"a compile that gives up",
       kLangcomp,
       {"bad"},
       2,
       false,
       "langcomp: BAD.LXT:2: SM1000: the string ID is out of range (0 to 999); \"langtool check BAD.LXT\" "
       "lists "
       "every such line\nlangcomp: no BAD.SLN or BAD.CLN was written\n"},
      {"a compile stopped at the start",
       kLangcomp,
       {},
       1,
       false,
       "langcomp: no language name given (usage: langcomp NAME; langcomp --help tells more)\n"},
      {"the compiler's usage text", kLangcomp, {"--help"}, 1},
      {"the lister's version", kSiglist, {"--version"}, 1},
      {"a listing", kSiglist, {"prog.c"}, 1},
      {"the lister's usage line", kSiglist, {}, 1, false, "siglist: no file name given\n"},
      {"verify", kLangtool, {"verify", "ENGLISH.SLN"}, 4},
      {"dump", kLangtool, {"dump", "ENGLISH"}, 4},
      {"compare", kLangtool, {"compare", "english.lxt", "english.lxt"}, 4},
      {"the usage text", kLangtool, {"--help"}, 4},
      {"langtool's version", kLangtool, {"--version"}, 4},
      // Its usage errors go to standard error; a status that tells a failure is kept.
      {"a comparison that finds IDs lacking", kLangtool, {"compare", "english.lxt", "prog.c"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::Sandbox dir;
    put_inputs(dir);
    dir.write("bad.lxt", "SM1 one\r\nSM1000 out of range\r\n");
    dir.write("prog.c", kCSource);
    if (row.program == kLangtool) {
      for (const char* name : {"ENGLISH.SLN", "ENGLISH.CLN"}) dir.write(name, ref.files.at(name));
    }
    support::RunOptions options;
    options.stdout_path = "/dev/full";
    const auto r = dir.run(row.program, row.args, options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, row.cause + output_lost(fs::path(row.program).stem().string()));
    if (row.compiles) {
      for (const char* name : {"ENGLISH.SLN", "ENGLISH.CLN", "ENGLISH.LOG"})
        EXPECT_EQ(dir.read(name), ref.files.at(name)) << name;
    }
  }
}

// A disk that fills while the output goes to a file on it: the file holds the
// first part of the output, and the status says it is not all of it.
TEST(StandardOutput, ASmallTmpfsFillsUnderTheOutput) {
  // A third of the IDs in each table, with strings of 90 bytes: a console
  // report of some 20 KB and a dump of some 60 KB.
  std::string source;
  for (int id = 0; id < 999; id += 3) {
    for (const char* letter : {"SM", "CM"})
      source += letter + std::to_string(id + (*letter == 'C')) + " \"" +
                std::string(90, static_cast<char>('a' + id % 26)) + "\"\r\n";
  }
  std::string c_source;
  for (int i = 0; i < 3000; ++i) c_source += "/**/int function_" + std::to_string(i) + "(void)\r\n{\r\n}\r\n";
  support::Sandbox dir;
  put_inputs(dir, source);
  dir.write("prog.c", c_source);
  ASSERT_EQ(dir.run(kLangcomp, {"english"}).status, 0);
  struct Row {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    int status;  // langtool's for an output it cannot write, 1 for the others
  } const rows[] = {
      {"dump", kLangtool, {"dump", "ENGLISH"}, 4},
      {"siglist", kSiglist, {"prog.c"}, 1},
      {"langcomp", kLangcomp, {"english"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto whole = dir.run(row.program, row.args);
    ASSERT_EQ(whole.status, 0);
    ASSERT_GT(whole.out.size(), 8192u);
    const std::string disk = dir.file("disk");
    fs::create_directory(disk);
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    support::RunOptions options;
    options.stdout_path = "disk/out";
    const auto r = dir.run(row.program, row.args, options);
    const std::string out = dir.read("disk/out");
    umount2(disk.c_str(), MNT_DETACH);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, output_lost(fs::path(row.program).stem().string()));
    EXPECT_LT(out.size(), whole.out.size());
    EXPECT_EQ(out, whole.out.substr(0, out.size()));
  }
}

// ---- Standard descriptors closed at start --------------------------------------

// The files a run opens never take the place of standard output: the console
// goes nowhere, and every file is what a normal run makes, with or without a
// log.
TEST(ClosedDescriptors, TheConsoleNeverLandsInAFile) {
  VORN_SKIP_ON_WINDOWS(
      "descriptors 0 to 2 closed are a Linux state; under Wine the program's standard handles then "
      "name Wine's own files (NULL standard handles are os_test's Windows cases)");
  const Reference ref = reference();
  auto without_log = ref.files;
  without_log.erase("ENGLISH.LOG");
  without_log["english.log"] = "<dir>";
  const std::vector<std::vector<int>> closings = {{0, 1}, {1}, {0, 1, 2}, {1, 2}};
  for (const auto& closed : closings) {
    for (const bool log : {true, false}) {
      SCOPED_TRACE(testing::PrintToString(closed) + (log ? "" : ", no log"));
      support::Sandbox dir;
      put_inputs(dir);
      if (!log) fs::create_directory(dir.file("english.log"));  // the log cannot be made
      support::RunOptions options;
      options.closed = closed;
      const auto r = dir.run(kLangcomp, {"english"}, options);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(listing(dir.path()), log ? ref.files : without_log);
    }
  }
  support::Sandbox dir;
  dir.write("prog.c", kCSource);
  support::RunOptions options;
  options.closed = {0, 1, 2};
  EXPECT_EQ(dir.run(kSiglist, {"prog.c"}, options).status, 0);
  EXPECT_EQ(dir.run(kLangtool, {"compare", "prog.c", "prog.c"}, options).status, 0);
  EXPECT_EQ(listing(dir.path()), (std::map<std::string, std::string>{{"prog.c", kCSource}}));
}

// ---- Names that are not files ---------------------------------------------------

// A FIFO where a program needs a file is refused at once with the step's own
// message; opening it would wait for a writer, and the tables' read-back would
// wait for ever on the pipe the program holds itself.
TEST(SpecialFiles, FifosAreRefusedWithTheStepsOwnMessage) {
  VORN_SKIP_ON_WINDOWS("a FIFO is a Linux file");
  const Reference ref = reference();
  const std::string head = banner();
  const std::string& log = ref.files.at("ENGLISH.LOG");
  struct Row {
    const char* name;
    std::string fifo;
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string console;
    std::map<std::string, std::string> made;  // files the run leaves besides the inputs and the FIFO
    std::string err = "";                     // the cause on standard error
  } const rows[] = {
      {"vorn.sys",
       "vorn.sys",
       kLangcomp,
       {"english"},
       1,
       head + "The Vorn system file \"VORN.SYS\" is missing!\r\n",
       {},
       "langcomp: cannot open \"vorn.sys\": Is a FIFO or a socket, not a file\n"},
      {"the source",
       "english.lxt",
       kLangcomp,
       {"english"},
       1,
       head + "Can't find \"ENGLISH.LXT\" input file!\r\n",
       {},
       "langcomp: cannot open \"ENGLISH.LXT\": Is a FIFO or a socket, not a file\n"},
      {"NAME.SLN",
       "ENGLISH.SLN",
       kLangcomp,
       {"english"},
       1,
       through(ref.console, "Creating output file: \"ENGLISH.SLN\"\r\n") + "File creation error!\r\n",
       {{"ENGLISH.LOG", log_through(log, "Maximum Table Elements:")}},
       "langcomp: cannot create \"ENGLISH.SLN\" (nor a file beside it to write it in): Is a FIFO or a "
       "socket, not a file\nlangcomp: no ENGLISH.SLN or ENGLISH.CLN was written\n"},
      {"NAME.CLN",
       "ENGLISH.CLN",
       kLangcomp,
       {"english"},
       1,
       through(ref.console, "Creating output file: \"ENGLISH.CLN\"\r\n") + "File creation error!\r\n",
       {{"ENGLISH.LOG", log_through(log, "Highest Element:           SM")}},  // the S table is not kept alone
       "langcomp: cannot create \"ENGLISH.CLN\" (nor a file beside it to write it in): Is a FIFO or a "
       "socket, not a file\nlangcomp: no ENGLISH.SLN or ENGLISH.CLN was written\n"},
      {"the log",
       "ENGLISH.LOG",
       kLangcomp,
       {"english"},
       0,
       ref.console,
       {{"ENGLISH.SLN", ref.files.at("ENGLISH.SLN")}, {"ENGLISH.CLN", ref.files.at("ENGLISH.CLN")}},
       "langcomp: cannot create \"ENGLISH.LOG\": Is a FIFO or a socket, not a file; the report went to the "
       "console only\n"},
      {"the lister's file",
       "prog.c",
       kSiglist,
       {"prog.c"},
       1,
       "File missing. Try SIGLIST <filename.ext> \r\n",
       {},
       "siglist: cannot open \"prog.c\": Is a FIFO or a socket, not a file\n"},
      {"a table to verify",
       "X.SLN",
       kLangtool,
       {"verify", "X.SLN"},
       3,
       "",
       {},
       "langtool: verify: X.SLN: cannot be opened as a file (missing, unreadable or a directory)\n"},
      {"a source to compare",
       "prog.c",
       kLangtool,
       {"compare", "english.lxt", "prog.c"},
       3,
       "",
       {},
       "langtool: compare: prog.c: cannot be opened as a file (missing, unreadable or a directory)\n"},
  };
  support::RunOptions options;
  options.timeout_seconds = 10;  // each would otherwise wait for ever
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::Sandbox dir;
    put_inputs(dir);
    fs::remove(dir.file(row.fifo));
    ASSERT_EQ(mkfifo(dir.file(row.fifo).c_str(), 0644), 0);
    auto after = listing(dir.path());
    after.insert(row.made.begin(), row.made.end());
    const auto r = dir.run(row.program, row.args, options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, row.console);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(listing(dir.path()), after);
  }
}

// A terminal cannot be moved back to its start, so the second pass would read
// nothing and seal an empty table: the run stops before it makes any file.
TEST(SpecialFiles, ASourceThatCannotBeRewoundStopsTheRun) {
  VORN_SKIP_ON_WINDOWS("a pseudo-terminal is a Linux device");
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
    GTEST_SKIP() << "no pseudo-terminal here";
  support::Sandbox dir;
  dir.write("vorn.sys", support::kAcceptedSystemFile);
  fs::create_symlink(ptsname(terminal), dir.file("english.lxt"));
  const auto before = listing(dir.path());
  const auto r = dir.run(kLangcomp, {"english"});
  close(terminal);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner() + "Can't rewind \"ENGLISH.LXT\" input file!\r\n");
  EXPECT_EQ(r.err, "langcomp: \"ENGLISH.LXT\" cannot be read twice from its start: Illegal seek\n");
  EXPECT_EQ(listing(dir.path()), before);  // the lock file went with the run
}

// ---- Read errors on a real file ----------------------------------------------------

// A process's own memory file fails every read at address 0 with EIO: a real
// read error, where the end of a file would otherwise be taken for one.
TEST(ReadErrors, ARealFailingReadIsNeverTheEndOfTheFile) {
  VORN_SKIP_ON_WINDOWS("/proc/self/mem is Linux's");
  support::Sandbox dir;
  put_inputs(dir);
  fs::create_symlink("/proc/self/mem", dir.file("mem.c"));
  fs::create_symlink("/proc/self/mem", dir.file("MEM.SLN"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"mem.c"}, {"--lex", "mem.c"}}) {
    SCOPED_TRACE(args[0]);
    const auto r = dir.run(kSiglist, args);
    EXPECT_EQ(r.status, 2);
    if (args[0] == "--lex") {  // its standard output holds the listing alone
      EXPECT_EQ(r.out, "\r\n\r\n");
      EXPECT_EQ(r.err, "siglist: a read of \"mem.c\" failed; the listing is incomplete\n");
    } else {
      EXPECT_EQ(r.out, "\r\n\r\nRead error: the listing is incomplete\r\n");
      EXPECT_EQ(r.err, "siglist: a read of \"mem.c\" failed\n");
    }
  }
  {
    SCOPED_TRACE("compare");
    const auto r = dir.run(kLangtool, {"compare", "english.lxt", "mem.c"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "langtool: compare: mem.c: a read failed before its end, so it was not taken in part\n");
  }
  // The companion's readers of language sources: check and the PO bridge say
  // so and fail, whichever of their sources it is, and write nothing.
  struct SourceRun {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string check_cut =
      "langtool: check: mem.c: a read failed before its end, so it was not taken in part\n";
  const std::string po_cut =
      "langtool: po: mem.c: a read failed before its end, so it was not taken in part\n";
  for (const SourceRun& row : {
           SourceRun{.args = {"check", "mem.c"}, .status = 3, .err = check_cut},
           // The table readers: a read error is no short table, and a dump of it writes nothing.
           SourceRun{.args = {"verify", "MEM.SLN"},
           .status = 3,
           .err = "langtool: verify: MEM.SLN: a read failed before its end, so it was not taken in part\n"},
           SourceRun{.args = {"dump", "MEM"},
           .status = 3,
           .err = "langtool: dump: MEM.SLN: a read failed before its end, so it was not taken in part\n"},
           SourceRun{.args = {"check", "english.lxt", "mem.c"}, .status = 3, .err = check_cut},
           SourceRun{.args = {"po", "export", "mem.c", "-o", "out.pot"}, .status = 3, .err = po_cut},
           SourceRun{
               .args = {"po", "export", "english.lxt", "mem.c", "-o", "out.po"}, .status = 3, .err = po_cut},
       }) {
    if (row.args[0] == "po" && !VORN_HAVE_PO) continue;  // a build without the PO bridge
    std::string words;
    for (const std::string& arg : row.args) words += arg + " ";
    SCOPED_TRACE(words);
    const auto r = dir.run(kLangtool, row.args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  {
    SCOPED_TRACE("vorn.sys");
    fs::remove(dir.file("vorn.sys"));
    fs::create_symlink("/proc/self/mem", dir.file("vorn.sys"));
    const auto r = dir.run(kLangcomp, {"english"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner() + "The Vorn system file \"VORN.SYS\" is missing!\r\n");
  }
  EXPECT_EQ(listing(dir.path()).size(), 4u) << "no run may make a file";
}

// A sanitizer build's leak check cannot run under a tracer: the children
// started while this record lives go without it (a program reads its
// options when it starts).
struct WithoutLeakCheck {
  const char* was = std::getenv("ASAN_OPTIONS");
  std::string kept = was != nullptr ? was : "";
  WithoutLeakCheck() { setenv("ASAN_OPTIONS", (kept + ":detect_leaks=0").c_str(), 1); }
  ~WithoutLeakCheck() {
    if (was != nullptr) {
      setenv("ASAN_OPTIONS", kept.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
  }
  WithoutLeakCheck(const WithoutLeakCheck&) = delete;
  WithoutLeakCheck& operator=(const WithoutLeakCheck&) = delete;
};

// The read of a file the kernel fails once, as the reproduction does
// with strace: the `nth` read the program makes after it opened `name`.
// The read number is counted from a traced run first, since the loader's
// reads come before it. Answers the run, or a status of -1 when strace
// cannot trace here.
support::RunResult with_failed_read(const std::string& dir, const std::string& program,
                                    const std::vector<std::string>& args, const std::string& name, int nth) {
  const std::string strace = "/usr/bin/strace";
  const WithoutLeakCheck traced_children;
  support::RunResult none;
  if (!support::file_exists(strace) || run_in(dir, strace, {"-o", "/dev/null", "/bin/true"}).status != 0)
    return none;
  const std::string trace = dir + "/../trace.txt";
  std::vector<std::string> counting = {"-o", trace, "-e", "trace=openat,read", program};
  counting.insert(counting.end(), args.begin(), args.end());
  (void)run_in(dir, strace, counting);
  const std::string text = support::read_file(trace);
  fs::remove(trace);
  int reads = 0;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    if (line.rfind("openat(", 0) == 0 && line.find("\"" + name + "\"") != std::string::npos) break;
    reads += line.rfind("read(", 0) == 0;
  }
  if (at >= text.size()) return none;
  std::vector<std::string> failing = {"-o",   "/dev/null",
                                      "-e",   "trace=read",
                                      "-e",   "inject=read:error=EIO:when=" + std::to_string(reads + nth),
                                      program};
  failing.insert(failing.end(), args.begin(), args.end());
  for (const char* name_in_dir : {"ENGLISH.LOG", "ENGLISH.SLN", "ENGLISH.CLN"})
    fs::remove(dir + "/" + name_in_dir);
  return run_in(dir, strace, failing);
}

// One failed read in the middle of a source, the rest readable: the pass
// gives up instead of sealing a table with a string cut short, and the
// lister says its listing is incomplete.
TEST(ReadErrors, OneFailedReadInTheMiddleOfASource) {
  VORN_SKIP_ON_WINDOWS("strace fails the reads of Linux programs");
  std::string source;
  for (int id = 1; id < 200; ++id)
    source += "SM" + std::to_string(id) + " \"" + std::string(59, 'x') + "\"\r\n";
  support::Sandbox dir;
  fs::create_directory(dir.file("run"));
  dir.write("run/vorn.sys", support::kAcceptedSystemFile);
  dir.write("run/english.lxt", source);
  dir.write("run/prog.c", "/**/" + source + "int f(void)\r\n{\r\n}\r\n");
  VORN_NEED_PEER(support::file_exists("/usr/bin/strace"), "strace", "package strace");
  const auto compile = with_failed_read(dir.file("run"), kLangcomp, {"english"}, "english.lxt", 3);
  if (compile.status == -1) GTEST_SKIP() << "strace cannot trace here";
  EXPECT_EQ(compile.status, 2);
  EXPECT_NE(compile.out.find("\r\nOOPS -- Read error!\r\nI give up!\r\n"), std::string::npos) << compile.out;
  EXPECT_EQ(compile.err.substr(0, compile.err.find('\n')),
            "langcomp: cannot read \"ENGLISH.LXT\": Input/output error (the last line read was line 16)");
  EXPECT_FALSE(support::file_exists(dir.file("run/ENGLISH.SLN"))) << "no table with a string cut short";
  EXPECT_FALSE(support::file_exists(dir.file("run/ENGLISH.CLN")));
  const auto listing = with_failed_read(dir.file("run"), kSiglist, {"prog.c"}, "prog.c", 2);
  EXPECT_EQ(listing.status, 2);
  const std::string end = "\r\n\r\nRead error: the listing is incomplete\r\n";
  ASSERT_GT(listing.out.size(), end.size());
  EXPECT_EQ(listing.out.substr(listing.out.size() - end.size()), end);
  // check's findings over the lines read before the failure would pass the
  // source for what it is not: only the failure is said.
  std::string slips;
  for (int id = 1; id < 200; ++id)
    slips += "SM" + std::to_string(id) + " \"" + std::string(59, 'x') + "\" y\r\n";
  dir.write("run/slips.lxt", slips);
  const auto checked = with_failed_read(dir.file("run"), kLangtool, {"check", "slips.lxt"}, "slips.lxt", 3);
  EXPECT_EQ(checked.status, 3);
  EXPECT_EQ(checked.out, "");
  EXPECT_EQ(checked.err,
            "langtool: check: slips.lxt: a read failed before its end, so it was not taken in part\n");
}

// ---- Two compiles of one language ---------------------------------------------------

const std::string kLocked =
    "langcomp: \"ENGLISH.LCK\" is locked: another run is writing these tables and their log\n";

// While one run holds the lock of its outputs, a second one says so and
// touches no file: the first run's log and tables are not emptied under it.
// A lock file left by a run that was killed blocks no one.
TEST(ConcurrentRuns, TheSecondRunSeesTheLockAndTouchesNothing) {
  VORN_SKIP_ON_WINDOWS(
      "the test holds the lock with flock(2), which the Windows locks under Wine do not see; "
      "RunsSideBySideNeverReportAFalseFault holds it with a real run");
  const Reference ref = reference();
  support::Sandbox dir;
  for (const auto& [name, bytes] : ref.files) dir.write(name, bytes);
  dir.write("ENGLISH.LOG", "the first run's log so far\r\n");
  const int other = open(dir.file("ENGLISH.LCK").c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);  // as a running compile holds it
  const auto before = listing(dir.path());
  const auto r = dir.run(kLangcomp, {"ENGLISH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner() + "Another compile of \"ENGLISH.LXT\" is running!\r\n");
  EXPECT_EQ(r.err, kLocked);
  EXPECT_EQ(listing(dir.path()), before);
  close(other);  // as when the first run ends, however it ends: the file stays behind
  const auto again = dir.run(kLangcomp, {"english"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(listing(dir.path()), ref.files);  // and goes with the next run
}

// A compile slowed down by the kernel (every read waits), and beside it, one
// at a time, runs that write the same outputs under another spelling or after
// the source was replaced, and runs that write other outputs. The first are
// refused, the second run through; the slow run ends with the tables of the
// source it opened.
TEST(ConcurrentRuns, TheLockFollowsTheOutputsNotTheSource) {
  VORN_SKIP_ON_WINDOWS("strace slows the reads of Linux programs");
  const std::string strace = "/usr/bin/strace";
  const WithoutLeakCheck traced_children;
  support::Sandbox dir;
  if (!support::file_exists(strace) || dir.run(strace, {"-o", "/dev/null", "/bin/true"}).status != 0)
    GTEST_SKIP() << "strace cannot trace here";
  const Reference ref = reference();
  put_inputs(dir);
  fs::create_directory(dir.file("real"));
  fs::create_directory_symlink(dir.path(), dir.file("real/link"));
  dir.write("real/vorn.sys", support::kAcceptedSystemFile);  // read in the current directory
  fs::create_hard_link(dir.file("english.lxt"), dir.file("uk.lxt"));
  dir.write("german.lxt", "SM1 eins\r\n");
  support::RunResult slow;
  std::thread first([&] {
    slow = dir.run(strace, {"-f", "-o", "/dev/null", "-e", "trace=read", "-e",
                            "inject=read:delay_exit=300000", kLangcomp, "english"});
  });
  for (int waited = 0; waited < 2000 && !support::file_exists(dir.file("ENGLISH.LOG")); ++waited)
    usleep(5000);
  struct Row {
    const char* name;
    std::function<void()> before;  // what happens to the source first
    std::vector<std::string> args;
    std::string cwd;  // below the test's directory
    bool refused;
  } const rows[] = {
      {"the source replaced by rename",
       [&] {
         dir.write("new.lxt", "SM1 replaced\r\n");
         fs::rename(dir.file("new.lxt"), dir.file("english.lxt"));
       },
       {"english"},
       "",
       true},
      {"the source edited in place",
       [&] { dir.write("english.lxt", "SM1 edited\r\n"); },
       {"english"},
       "",
       true},
      {"the outputs named through ./", [] {}, {"./english.lxt"}, "", true},
      {"the outputs named by an absolute path", [] {}, {dir.file("english")}, "", true},
      {"the outputs named through a linked directory", [] {}, {"link/english"}, "real", true},
      {"a hard link of the source under another name", [] {}, {"uk"}, "", false},
      {"another language in the same directory", [] {}, {"german"}, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.before();
    support::RunOptions options;
    if (!row.cwd.empty()) options.cwd = dir.file(row.cwd);
    const auto r = dir.run(kLangcomp, row.args, options);
    if (row.refused) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("\" is running!\r\n"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("ENGLISH.LCK\" is locked: another run is writing"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
  }
  first.join();
  EXPECT_EQ(slow.status, 0) << slow.out << slow.err;
  EXPECT_EQ(slow.out, ref.console);
  const auto after = listing(dir.path());
  for (const std::string table : {"SLN", "CLN"}) {
    EXPECT_EQ(after.at("ENGLISH." + table), ref.files.at("ENGLISH." + table)) << table;
    EXPECT_EQ(after.at("UK." + table), ref.files.at("ENGLISH." + table)) << table;  // compiled beside it
  }
  EXPECT_EQ(after.at("ENGLISH.LOG"), ref.files.at("ENGLISH.LOG"));
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"ENGLISH.CLN", "ENGLISH.LOG", "ENGLISH.SLN", "GERMAN.CLN",
                                             "GERMAN.LOG", "GERMAN.SLN", "UK.CLN", "UK.LOG", "UK.SLN",
                                             "english.lxt", "german.lxt", "real", "uk.lxt", "vorn.sys"}));
}

// Real runs side by side: each ends as a whole compile or with the lock's
// message, never with a false "Disk full" from the other's truncation.
TEST(ConcurrentRuns, RunsSideBySideNeverReportAFalseFault) {
  std::string source;
  for (int id = 0; id < 1000; ++id)
    source += "NM" + std::to_string(id) + " \"" + std::string(40, 'x') + "\"\r\n";
  const Reference ref = reference(source);
  support::Sandbox dir;
  put_inputs(dir, source);
  const std::string refused = banner() + "Another compile of \"ENGLISH.LXT\" is running!\r\n";
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    support::RunResult results[2];
    std::thread other([&] { results[1] = dir.run(kLangcomp, {"english"}); });
    results[0] = dir.run(kLangcomp, {"english"});
    other.join();
    int compiled = 0;
    for (const auto& r : results) {
      EXPECT_TRUE(r.status == 0 || (r.status == 1 && r.out == refused)) << r.status << "\n" << r.out << r.err;
      EXPECT_EQ(r.out.find("OOPS"), std::string::npos);
      compiled += r.status == 0;
    }
    EXPECT_GE(compiled, 1);
    EXPECT_EQ(listing(dir.path()), ref.files);
  }
}

// ---- A signal that ends a compile ------------------------------------------------

// A file-size limit whose signal the shell leaves at its default: the write
// that passes the limit ends the compile by SIGXFSZ. The older pair stays,
// and neither a scratch table nor the lock is left behind.
TEST(Signals, AFileSizeLimitEndsTheRunAndLeavesTheOlderPair) {
  VORN_SKIP_ON_WINDOWS("SIGXFSZ is a Linux signal");
  std::string source;
  for (int id = 1; id < 100; ++id)
    source += "SM" + std::to_string(id) + " \"" + std::string(30, 'x') + "\"\r\n";
  support::Sandbox dir;
  put_inputs(dir, source);
  dir.write("ENGLISH.SLN", "older S");
  dir.write("ENGLISH.CLN", "older C");
  const auto before = listing(dir.path());
  const auto r = dir.run("/bin/sh", {"-c", "ulimit -f 2; exec " + kLangcomp + " english"});
  EXPECT_EQ(r.status, 128 + SIGXFSZ);
  auto after = listing(dir.path());
  EXPECT_EQ(after.count("ENGLISH.LOG"), 1u);  // the record of the run, as far as it got
  after.erase("ENGLISH.LOG");
  EXPECT_EQ(after, before);
}

// ---- Names longer than a console line -------------------------------------------

// A path of some 400 bytes: every line that shows it shows it whole, with its
// verdict and line end behind it.
TEST(LongNames, LangtoolPrintsANameOfAnyLengthWhole) {
  const Reference ref = reference();
  support::Sandbox dir;
  std::string path;
  for (int level = 0; level < 6; ++level) path += std::string(64, static_cast<char>('a' + level)) + "/";
  fs::create_directories(dir.file(path));
  const std::string table = path + "ENGLISH.SLN", broken = path + "BROKEN.SLN", source = path + "english.lxt";
  dir.write(table, ref.files.at("ENGLISH.SLN"));
  dir.write(broken, ref.files.at("ENGLISH.SLN").substr(0, 270));
  dir.write(source, kSource);
  ASSERT_GT(table.size(), 400u);
  const auto verify = dir.run(kLangtool, {"verify", table, broken, path + "none"});
  EXPECT_EQ(verify.status, 3);
  EXPECT_EQ(verify.out.substr(0, verify.out.find("\r\n") + 2),
            table + ": OK: highest ID 3, 3 strings, 13 bytes of strings\r\n");
  EXPECT_NE(verify.out.find("\r\n" + broken + ": fault at offset "), std::string::npos) << verify.out;
  EXPECT_EQ(verify.err, "langtool: verify: " + path +
                            "none: cannot be opened as a file (missing, unreadable or a directory)\n");
  const auto compare = dir.run(kLangtool, {"compare", source, source});
  EXPECT_EQ(compare.status, 0);
  EXPECT_NE(compare.out.find("  in " + source + ", lacking in " + source + ": 0\r\n"), std::string::npos)
      << compare.out;
  EXPECT_EQ(compare.out.substr(compare.out.rfind("\r\n", compare.out.size() - 3) + 2),
            source + " lacks no string ID of " + source + "\r\n");
  // check: its findings on standard error and its summary.
  const std::string slip = path + "slip.lxt";
  dir.write(slip, "SM1 \"open\r\n");
  const auto check = dir.run(kLangtool, {"check", slip});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err.rfind(slip + ":1: error: SM1: ", 0), 0u) << check.err;
  EXPECT_EQ(check.out, slip + ": 1 error, 0 warnings\r\n");
  // The PO bridge: its report, and a message naming a file.
  if (!VORN_HAVE_PO) return;
  const std::string pot = path + "en.pot", back = path + "BACK.LXT";
  const auto exported = dir.run(kLangtool, {"po", "export", source, "-o", pot});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, pot + ": a template of 4 entries from " + source + "\r\n");
  const auto imported = dir.run(kLangtool, {"po", "import", pot, source, "-o", back});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out.rfind(back + ": 4 string lines, 0 translated; ", 0), 0u) << imported.out;
  EXPECT_EQ(imported.out.substr(imported.out.size() - pot.size() - 10), " not in " + pot + "\r\n");
  const auto missing = dir.run(kLangtool, {"po", "export", path + "none.lxt"});
  EXPECT_EQ(missing.err, "langtool: po: " + path +
                             "none.lxt: cannot be opened as a file (missing, unreadable or a directory)\n");
}

}  // namespace
