// How this works: every model builds its answer from the format's offsets
// and the programs' rules in the plainest form, a byte or a line at a time,
// so that a short cut taken by the programs (a table-driven CRC, a fast path
// for plain bytes, a table written in place) is checked by code that takes
// none. Only the constants of table_format.h are shared with the programs:
// they are the one description of the file format.
#include "model.h"

#include <algorithm>
#include <cstdio>

#include "table_format.h"

namespace support {

// ---- CRC-16/XMODEM ----------------------------------------------------------------

uint16_t crc16_xmodem_update(uint16_t crc, uint8_t byte) {
  // Table-free MSB-first form of the polynomial, independent of lib/crc.
  crc = static_cast<uint16_t>(crc ^ (byte << 8));
  for (int bit = 0; bit < 8; ++bit)
    crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
  return crc;
}

uint16_t crc16_xmodem(std::string_view bytes) {
  uint16_t crc = 0;
  for (const char byte : bytes) crc = crc16_xmodem_update(crc, static_cast<uint8_t>(byte));
  return crc;
}

// ---- Building table files ------------------------------------------------------------

const std::string kTableNotice =
    "Vorn string table: compiled messages of one language.\r\n"
    "Made by the Vorn language compiler from its source.\r\n"
    "Do not edit: change the source and compile again.\r\n"
    "Loaded by the Vorn system; sealed by a CRC-16.\r\n"
    "\x1A";

namespace {

void append_le16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

uint16_t le16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

}  // namespace

void table_add(TableModel& table, int id, std::string_view text, bool stored) {
  const auto at = static_cast<size_t>(id);
  if (at >= table.positions.size()) {
    table.positions.resize(at + 1, 0);
    table.has_line.resize(at + 1, false);
  }
  table.positions[at] = static_cast<uint32_t>(table.block.size());  // a later line of the same ID wins
  table.has_line[at] = true;
  table.highest = std::max(table.highest, static_cast<uint16_t>(id));
  ++table.elements;
  if (!stored) return;
  table.block += text;
  table.block += '\0';
}

TableModel table_model(const std::vector<TableString>& strings) {
  TableModel table;
  for (const TableString& s : strings) table_add(table, s.id, s.text, s.stored);
  return table;
}

std::vector<int> table_unused(const TableModel& table) {
  std::vector<int> ids;
  for (size_t id = 1; id < table.has_line.size(); ++id) {
    if (!table.has_line[id]) ids.push_back(static_cast<int>(id));
  }
  return ids;
}

std::string table_header(std::string_view identity, std::string_view notice) {
  std::string h(kTableHeaderBytes, '\0');
  h.replace(0, notice.size(), notice);
  const std::string_view kept = identity.substr(0, kIdentityFieldBytes);
  h.replace(kIdentityOffset, kept.size(), kept);
  h[kFormatWordOffset] = static_cast<char>(kFormatWord & 0xFF);
  h[kFormatWordOffset + 1] = static_cast<char>(kFormatWord >> 8);
  return h;
}

std::string table_body(const std::vector<uint32_t>& positions, std::string_view block) {
  const uint32_t start = 2 * static_cast<uint32_t>(positions.size() - 1) + 4;  // behind entries and marker
  std::string body;
  for (const uint32_t p : positions) append_le16(body, start + p);
  append_le16(body, kEndMarker);
  body += block;
  return body;
}

void table_put16(std::string& file, size_t at, uint16_t value) {
  file[at] = static_cast<char>(value & 0xFF);
  file[at + 1] = static_cast<char>(value >> 8);
}

std::string table_sealed(std::string file) {
  const uint16_t crc = crc16_xmodem(file);
  file += static_cast<char>(crc >> 8);
  file += static_cast<char>(crc & 0xFF);
  return file;
}

std::string table_file(const TableModel& table, std::string_view identity, bool sealed,
                       std::string_view notice) {
  std::string file = table_header(identity, notice) + table_body(table.positions, table.block);
  return sealed ? table_sealed(std::move(file)) : file;
}

std::string table_file(const std::vector<TableString>& strings, std::string_view identity, bool sealed,
                       std::string_view notice) {
  return table_file(table_model(strings), identity, sealed, notice);
}

// ---- Reading table files -------------------------------------------------------------

namespace {

// The rules in the order of the file; "" when all hold.
std::string read_header(std::string_view f, TableReading& r) {
  if (f.size() < kTableMinBytes) return "shorter than a table without strings";
  if (f.size() > kTableMaxBytes) return "longer than the largest table";
  const size_t mark = f.find('\x1A');
  if (mark >= kNoticeAreaBytes) return "no 0x1A inside the notice area";
  if (f.substr(0, mark).find('\0') != std::string_view::npos) return "a zero byte inside the notice text";
  for (size_t at = mark + 1; at < kNoticeAreaBytes; ++at) {
    if (f[at] != '\0') return "notice area not zero behind the 0x1A";
  }
  const std::string_view field = f.substr(kIdentityOffset, kIdentityFieldBytes);
  r.identity = std::string(field.substr(0, field.find('\0')));
  if (field.find_first_not_of('\0', r.identity.size()) != std::string_view::npos)
    return "identity field: text behind its zero fill";
  if (le16(f, kFormatWordOffset) != kFormatWord) return "format word";
  if (le16(f, kHeaderZeroOffset) != 0) return "zero word behind the format word";
  if (crc16_xmodem(f) != 0) return "CRC";
  return "";
}

std::string read_entries(std::string_view f, TableReading& r) {
  std::vector<uint16_t> entries;
  size_t at = kTableHeaderBytes;
  for (;; at += 2) {
    if (at + 2 > f.size() - kTrailerBytes) return "no end marker";
    if (le16(f, at) == kEndMarker) break;
    entries.push_back(le16(f, at));
  }
  if (entries.empty()) return "no entry before the end marker";
  if (entries.size() > kMaxStringIds) return "more entries than IDs";
  r.highest = static_cast<uint16_t>(entries.size() - 1);
  r.block = std::string(f.substr(at + 2, f.size() - kTrailerBytes - (at + 2)));
  r.string_count = static_cast<uint32_t>(std::count(r.block.begin(), r.block.end(), '\0'));
  if (!r.block.empty() && r.block.back() != '\0') return "last string not terminated";
  if (r.block.empty() && entries.size() != 1) return "a table without strings has more than one entry";
  const size_t start = 2 * static_cast<size_t>(r.highest) + 4;  // the block's first position
  for (const uint16_t value : entries) {
    if (value < start) return "entry before the block";
    const size_t in_block = value - start;
    if (r.block.empty() ? in_block != 0 : in_block >= r.block.size()) return "entry past the block";
    if (in_block > 0 && r.block[in_block - 1] != '\0') return "entry inside a string";
    r.strings.push_back(r.block.empty() ? std::string() : std::string(r.block.c_str() + in_block));
  }
  return "";
}

}  // namespace

TableReading read_table(std::string_view file) {
  TableReading r;
  r.fault = read_header(file, r);
  if (r.fault.empty()) r.fault = read_entries(file, r);
  return r;
}

// ---- The compiler's report ------------------------------------------------------------

namespace {

std::string crlf_lines(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

Report operator+(Report a, const Report& b) { return {a.console + b.console, a.log + b.log}; }
Report report_both(std::string_view text) { return {crlf_lines(text), crlf_lines(text)}; }
Report report_console(std::string_view text) { return {crlf_lines(text), ""}; }

// Grouped by appending, not by inserting into the digits: g++ 12 with
// _FORTIFY_SOURCE warns falsely about an overlapping copy in the insert.
std::string num8(uint32_t value) {
  const std::string plain = std::to_string(value);
  std::string digits;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && (plain.size() - i) % 3 == 0) digits += ',';
    digits += plain[i];
  }
  return std::string(digits.size() < 8 ? 8 - digits.size() : 0, ' ') + digits;
}

std::string report_banner(const std::string& identity) {
  return crlf_lines(
      "Language Compiler (11 Jun 90) for Vorn/VornNet 12u\n"
      "Turns a language source into the string tables of the Vorn system.\n"
      "Written for the Vorn bulletin-board and mail system.\n"
      "Free to use, copy and change; it comes with no warranty.\n"
      "Report faults to the keepers of the Vorn tools.\n"
      "\n"
      "\n"
      "Compiled by: \"" +
      identity + "\"\n");
}

// Names and reasons go in as they are (a name may hold a line feed): only
// the line ends here are CR LF.
Report report_head(const std::string& base, uint32_t capacity) {
  const std::string text = "Log File:               " + base + ".LOG\r\nInput File:             " + base +
                           ".LXT\r\nMaximum String Size:    " + num8(capacity) +
                           "\r\nMaximum Table Elements:    1,000\r\n";
  return {text, text};
}

Report report_creating(const std::string& file_name) {
  return {"\r\nCreating output file: \"" + file_name + "\"\r\n", "\r\n"};
}

Report report_unused(char letter, const std::vector<int>& ids) {
  if (ids.empty()) return {};
  std::string text = "Unused stringIDs:\r\n";
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string item = std::string(1, letter) + "M" + std::to_string(ids[i]);
    text += item + std::string(item.size() < 7 ? 7 - item.size() : 0, ' ');
    if (i % 8 == 7 || i + 1 == ids.size()) text += "\r\n";
  }
  return {text, text};
}

Report report_sizes(char letter, uint32_t size, int highest) {
  char id[8];
  std::snprintf(id, sizeof id, "%03d", highest);
  const std::string text = std::string(1, letter) + "M Table String Size:   " + num8(size) +
                           "\r\nHighest Element:           " + letter + "M" + id + "\r\n";
  return {text, text};
}

Report report_give_up(const std::string& reason) {
  const std::string text = reason + "\r\nI give up!\r\n";
  return {text, text};
}

Report report_totals(uint32_t size, uint32_t elements) {
  const std::string text =
      "\r\nTotal String Size:      " + num8(size) + "\r\nTotal String Elements:  " + num8(elements) + "\r\n";
  return {text, text};
}

std::string report_log_of(const std::string& console) {
  std::string log = console;
  for (size_t at; (at = log.find("Creating output file: ")) != std::string::npos;)
    log.erase(at, log.find("\r\n", at) + 2 - at);
  return log;
}

Report report_pass(const std::string& base, const PassReport& pass) {
  const TableModel& t = *pass.table;
  Report r = report_creating(base + "." + pass.letter + "LN");
  if (pass.end == PassEnd::kGaveUp) r = r + report_give_up(pass.reason);
  r = r + report_unused(pass.letter, table_unused(t));
  if (pass.end == PassEnd::kSealed || pass.end == PassEnd::kDiskFullAtTrailer)
    r = r + report_sizes(pass.letter, static_cast<uint32_t>(t.block.size()), t.highest);
  if (pass.end == PassEnd::kDiskFullInBody || pass.end == PassEnd::kDiskFullAtTrailer)
    r = r + report_give_up("OOPS -- Disk full!");
  return r;
}

Report report_compile(const std::string& base, uint32_t capacity, const std::vector<PassReport>& passes) {
  Report r = report_head(base, capacity);
  uint32_t size = 0, elements = 0;
  for (const PassReport& pass : passes) {
    r = r + report_pass(base, pass);
    size += static_cast<uint32_t>(pass.table->block.size());
    elements += pass.table->elements;
    if (pass.end != PassEnd::kSealed) break;
  }
  return r + report_totals(size, elements);
}

// ---- The lister ------------------------------------------------------------------------

namespace {

int32_t plus(int32_t depth, int by) { return depth + by; }
bool ascii_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void scan_byte(ListerModel& m, uint8_t c) {
  if (m.comment <= 0) {  // brackets inside a comment do not count
    m.brace = plus(m.brace, (c == '{') - (c == '}'));
    m.paren = plus(m.paren, (c == '(') - (c == ')'));
  }
  if (m.previous == '/' && c == '*') m.comment = plus(m.comment, 1);
  if (m.previous == '*' && c == '/') m.comment = plus(m.comment, -1);
  if (m.brace != 0 || m.comment != 0) m.armed = true;
  if (m.armed && !m.echoing && ascii_letter(c) && m.brace == 0 && m.comment == 0) m.echoing = true;
  if (m.echoing && c == '{') {
    m.echo += "\r\n\r\n";
    m.echoing = false;
  }
  if (m.echoing) m.echo += static_cast<char>(c);
  m.previous = c;
}

}  // namespace

ListerModel model_scan(std::string_view input) {
  ListerModel m;
  for (const char byte : input) {
    const auto c = static_cast<uint8_t>(byte);
    if (c == 0x1A) break;
    scan_byte(m, c);
  }
  return m;
}

std::string model_listing_output(const ListerModel& scan) {
  std::string out = scan.echo + "\r\n\r\n";
  if (scan.brace != 0) out += "Unbalanced brackets\r\n";
  if (scan.paren != 0) out += "Unbalanced parenthesis\r\n";
  if (scan.comment != 0) out += "Unbalanced comments\r\n";
  return out;
}

std::string model_listing(const std::string& input) { return model_listing_output(model_scan(input)); }

}  // namespace support
