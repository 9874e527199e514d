// The shape of the code: which module may include which, and what the
// companion tool links. A module is a .h/.cpp pair (tests excluded); it
// includes another when one of its files includes the other's header.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 4> kFolders = {"lib", "langcomp", "langtool", "siglist"};

using Graph = std::map<std::string, std::set<std::string>>;  // "folder/module" -> modules it includes

bool is_test(const fs::path& path) { return path.stem().string().ends_with("_test"); }

// Every quoted include of our own sources, as module names; a header that is
// no module of the four folders (a system or test header) is left out.
Graph read_graph() {
  std::map<std::string, std::string> owner;  // header file name -> module
  std::vector<std::pair<std::string, fs::path>> files;
  for (const char* folder : kFolders) {
    for (const auto& entry : fs::directory_iterator(fs::path(VORN_SOURCE_DIR) / folder)) {
      const fs::path& p = entry.path();
      if ((p.extension() != ".h" && p.extension() != ".cpp") || is_test(p)) continue;
      const std::string module = std::string(folder) + "/" + p.stem().string();
      if (p.extension() == ".h") owner[p.filename().string()] = module;
      files.emplace_back(module, p);
    }
  }
  Graph graph;
  for (const auto& [module, path] : files) {
    graph[module];
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("#include \"")) continue;
      const std::string header = line.substr(10, line.find('"', 10) - 10);
      const auto found = owner.find(header);
      if (found != owner.end() && found->second != module) graph[module].insert(found->second);
    }
  }
  return graph;
}

std::string folder_of(const std::string& module) { return module.substr(0, module.find('/')); }

TEST(Structure, ModuleIncludesFormATree) {
  const Graph graph = read_graph();
  ASSERT_GT(graph.size(), 20u);
  // Depth-first search; a module met again while it is still open closes a cycle.
  std::map<std::string, int> state;  // 0 unseen, 1 open, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& m) {
    state[m] = 1;
    path.push_back(m);
    for (const std::string& next : graph.at(m)) {
      if (state[next] == 1) {
        std::string cycle;
        for (const std::string& p : path) cycle += p + " -> ";
        ADD_FAILURE() << "include cycle: " << cycle << next;
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[m] = 2;
  };
  for (const auto& [module, includes] : graph) {
    if (state[module] == 0) visit(module);
  }
}

// The library serves the programs and never reaches back into one; the
// companion tool takes of the compiler only its source syntax and the table
// format; the lister stands on the library alone.
TEST(Structure, FoldersIncludeOnlyWhatTheyMay) {
  const std::set<std::string> from_compiler = {"langcomp/source", "langcomp/table_format"};
  for (const auto& [module, includes] : read_graph()) {
    for (const std::string& used : includes) {
      SCOPED_TRACE(module + " includes " + used);
      const std::string from = folder_of(module), to = folder_of(used);
      if (from == "lib") {
        EXPECT_EQ(to, "lib");
      } else if (from == "siglist") {
        EXPECT_TRUE(to == "lib" || to == "siglist");
      } else if (from == "langcomp") {
        EXPECT_TRUE(to == "lib" || to == "langcomp");
      } else if (from == "langtool") {
        EXPECT_TRUE(to == "lib" || to == "langtool" || from_compiler.contains(used));
      }
    }
  }
}

std::string symbols_of(const std::string& program) {
  std::string out;
  FILE* pipe = popen(("nm -C '" + program + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> chunk;
  for (size_t n; (n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) out.append(chunk.data(), n);
  (void)pclose(pipe);
  return out;
}

// The compiler's driver, pass and table writer stay out of the companion's
// binary. (An optimised build may drop unused code anyway; the sanitizer
// build, which keeps every linked function, makes this check bite.)
TEST(Structure, CompanionLinksNoCompilerDriverOrPass) {
  const std::string symbols = symbols_of(LANGTOOL_PATH);
  ASSERT_FALSE(symbols.empty());
  for (const char* name : {"langcomp_main", "compile_table", "run_stop_args", "langcomp_identity",
                           "table_file_create", "table_file_write"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(symbols.find(name), std::string::npos);
  }
}

}  // namespace
