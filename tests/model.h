// Models of what the programs write, for the tests and the fuzz targets to
// check the programs against: the CRC, the bytes of a table file and a reader
// of one, the compiler's report, and the lister's output. Each is written from
// the file format (the constants of table_format.h) and the programs' rules,
// never by calling the code it checks. No GoogleTest here: the fuzz targets,
// built without it, link this library too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// ---- CRC-16/XMODEM, bit by bit ------------------------------------------------

uint16_t crc16_xmodem(std::string_view bytes);
uint16_t crc16_xmodem_update(uint16_t crc, uint8_t byte);  // one more byte into a running CRC

// ---- Table files -----------------------------------------------------------------

// The compiler's usage notice, its 0x1A included: the first bytes of every table.
extern const std::string kTableNotice;

// One table's content as its pass collects it. Strings stand in the block in
// the order of their lines; an ID's entry leads to its last string, an ID
// without one to the block start.
struct TableModel {
  uint16_t highest = 0;                // H: the highest ID that got a line (0 for none)
  std::vector<uint32_t> positions{0};  // the entry of IDs 0..H, counted from the block start
  std::vector<bool> has_line{false};   // which IDs 0..H got a line
  std::string block;                   // the strings, each with its zero byte
  uint32_t elements = 0;               // string lines taken
};

// A string line of ID `id`. `stored` false is a string that did not fit: its
// ID is entered (at the end of the block) but its text is not.
void table_add(TableModel& table, int id, std::string_view text, bool stored = true);

struct TableString {
  int id = 0;
  std::string text{};
  bool stored = true;
};
TableModel table_model(const std::vector<TableString>& strings);

// IDs 1..H that got no line (the compiler's "Unused stringIDs").
std::vector<int> table_unused(const TableModel& table);

// The 256 header bytes: the notice, the identity cut to its field or
// zero-filled, format word 1 and a zero word.
std::string table_header(std::string_view identity, std::string_view notice = kTableNotice);
// The entries (file values), the end marker and the block.
std::string table_body(const std::vector<uint32_t>& positions, std::string_view block);
// The file with its CRC trailer, high byte first.
std::string table_sealed(std::string file);
// Puts a 16-bit little-endian value at `at`, for tests that break one field.
void table_put16(std::string& file, size_t at, uint16_t value);
// The whole file of a table; without the trailer when `sealed` is false.
std::string table_file(const TableModel& table, std::string_view identity, bool sealed = true,
                       std::string_view notice = kTableNotice);
std::string table_file(const std::vector<TableString>& strings, std::string_view identity, bool sealed = true,
                       std::string_view notice = kTableNotice);

// What a reader of a table file finds. `fault` is "" for a file laid out as
// the compiler writes a sealed one, else the first rule it breaks (the other
// fields then hold what was read before it).
struct TableReading {
  std::string fault;
  std::string identity;              // the identity field without its zero fill
  uint16_t highest = 0;              // H
  std::string block;                 // the strings, each with its zero byte
  std::vector<std::string> strings;  // the string each ID 0..H leads to
  uint32_t string_count = 0;         // zero-terminated strings in the block
};
TableReading read_table(std::string_view file);

// ---- The compiler's report ---------------------------------------------------------

// What a compile shows after its banner, and what its log holds.
struct Report {
  std::string console;
  std::string log;
};
Report operator+(Report a, const Report& b);
Report report_both(std::string_view text);     // LF-separated text, to both as CR LF lines
Report report_console(std::string_view text);  // ... to the console only

std::string num8(uint32_t value);  // "%8,lu": digits grouped in threes, right-aligned in 8 columns

// The banner every run prints first, console only, naming the compiler's identity.
std::string report_banner(const std::string& identity);
Report report_head(const std::string& base, uint32_t capacity);
Report report_creating(const std::string& file_name);  // the blank line, then "Creating output file"
Report report_unused(char letter, const std::vector<int>& ids);  // nothing when there are none
Report report_sizes(char letter, uint32_t size, int highest);
Report report_give_up(const std::string& reason);  // the OOPS line, then "I give up!"
Report report_totals(uint32_t size, uint32_t elements);

// The log that goes with a console report (what follows the banner): all of
// it but the console-only "Creating output file" lines.
std::string report_log_of(const std::string& console);

// How one pass ended: its file sealed, the pass gave up on its own (an ID out
// of range, the strings too large: said before the unused IDs), or the disk
// filled while its strings were written or at its trailer (said behind them).
enum class PassEnd { kSealed, kGaveUp, kDiskFullInBody, kDiskFullAtTrailer };

struct PassReport {
  char letter = 'S';
  const TableModel* table = nullptr;
  PassEnd end = PassEnd::kSealed;
  std::string reason{};  // the OOPS line of kGaveUp
};

// One pass, from its blank line to its sizes or its give-up.
Report report_pass(const std::string& base, const PassReport& pass);
// A whole compile that got to its passes: the head, each pass until one did
// not seal, and the totals of every pass that ran.
Report report_compile(const std::string& base, uint32_t capacity, const std::vector<PassReport>& passes);

// ---- The lister ----------------------------------------------------------------------

// The lister's state after a scan, one byte at a time with no short cuts.
struct ListerModel {
  int32_t brace = 0;  // 32-bit, as the program's: no test input wraps them
  int32_t paren = 0;
  int32_t comment = 0;
  bool armed = false;
  bool echoing = false;
  uint8_t previous = 0;
  std::string echo;  // what the scan wrote
};
ListerModel model_scan(std::string_view input);             // stops at the first 0x1A
std::string model_listing_output(const ListerModel& scan);  // the echo, the blank lines, the warnings

// The lister's output for `input`, for inputs too large to work out by hand.
std::string model_listing(const std::string& input);

}  // namespace support
