// How the prototype writer works: the head's bytes are kept, folded, in one
// fixed text, with the start and line of each piece that a ';' at
// parenthesis depth 0 ends. At the head's end:
//
// 1. The last piece, when it holds a parameter list and no '=', is the
//    declaration (an ANSI definition, or an old-style one without
//    parameter declarations).
// 2. Else, when the head ends in a ';', the last piece before it that holds
//    a declarator with an identifier list and text behind it starts an
//    old-style definition: the identifiers are written back with their
//    declarations (a name without one is int), char and short promoted to
//    int and float to double, as a call promotes them.
// 3. Else the head is no function definition and gives nothing.
//
// Conditional lines are written only when a prototype stands inside their
// group: the #if line the first time, then each #elif and #else line that
// came since, so the prototypes sit in the same branches as their
// definitions; an #endif closes each group written.
#include "proto.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "byte_block.h"
#include "echo.h"
#include "format.h"
#include "text.h"

ProtoState g_proto;

namespace {

bool is_space(char c) { return c == ' '; }
bool is_word_byte(char c) {
  return is_alpha(static_cast<uint8_t>(c)) || is_digit(static_cast<uint8_t>(c)) || c == '_';
}

std::string_view trim(std::string_view t) {
  while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
  return t;
}

// Through the lister's echo buffer: a prototype comes in several pieces, and
// a write call each cost more than building it.
void write(std::string_view t) { echo_run(reinterpret_cast<const uint8_t*>(t.data()), t.size()); }

// --- Collecting -----------------------------------------------------------

// One byte onto the text as it stands: a literal's, or code's once its
// marks are seen to.
[[gnu::always_inline]] inline void append(ProtoState& p, char c, uint32_t line) {
  if (p.cut) return;
  if (p.length == kProtoTextBytes) {
    p.cut = true;
    return;
  }
  if (p.need_line && c != ' ') {
    p.piece[(p.pieces - 1) % kProtoPieces].line = line;
    p.need_line = false;
  }
  p.text[p.length++] = c;
}

// One byte of code: blanks folded, parentheses counted, and a ';' outside
// them ends a piece.
[[gnu::always_inline]] inline void add(ProtoState& p, char c, uint32_t line) {
  switch (c) {
    case ' ':
      if (p.length == 0 || p.text[p.length - 1] == ' ') return;  // folded
      break;
    case '(':
      ++p.paren_depth;
      break;
    case ')':
      --p.paren_depth;
      break;
    case ';':
      if (p.paren_depth != 0) break;
      if (p.cut) {  // a piece ends: a later one may be the declaration
        p.cut = false;
        p.length = 0;
        p.pieces = 1;
        p.piece[0] = ProtoPiece{};
        p.need_line = true;
        return;
      }
      if (p.length == kProtoTextBytes) break;
      p.text[p.length++] = c;
      p.piece[p.pieces++ % kProtoPieces] = ProtoPiece{.offset = p.length};
      p.need_line = true;
      return;
    default:
      break;
  }
  append(p, c, line);
}

[[gnu::always_inline]] inline void put(uint8_t c, LexByte kind, uint32_t line) {
  ProtoState& p = g_proto;
  if (p.held_slash) {
    p.held_slash = false;
    if (kind != LexByte::kComment && !p.skipping) add(p, '/', line);
  }
  if (kind == LexByte::kComment || kind == LexByte::kDirective) {
    add(p, ' ', line);  // a comment or a directive line stands for a blank
    return;
  }
  if (p.skipping) return;
  if (kind == LexByte::kCode && c == '/') {
    p.held_slash = true;
    return;
  }
  const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  if (kind == LexByte::kLiteral && c != '\n') {  // a LF ends an unterminated one: a blank
    append(p, static_cast<char>(c), line);       // its parentheses and ';' are text
    return;
  }
  add(p, blank ? ' ' : static_cast<char>(c), line);
}

// The bytes of code that take more than a store: blanks, ';' and parentheses.
constexpr std::array<bool, 256> make_code_marks() {
  std::array<bool, 256> t{};
  for (const char c : {' ', '\t', '\r', '\n', '\v', '\f', ';', '(', ')'}) t[static_cast<uint8_t>(c)] = true;
  return t;
}
constexpr std::array<bool, 256> kCodeMarks = make_code_marks();

// Bytes of code from bytes[i] on, while add's rules reduce to a store for a
// plain byte, a count for a parenthesis and a fold for a blank: up to the
// first ';' (which may end a piece) or the end. The rest of the run fits
// and its piece has its line, so the text is not empty; what it keeps never
// outgrows what is read, so each store of a block stays inside it. Blocks of
// sixteen are stored whole and kept up to the first byte the rules change
// (a blank other than a space, a space behind a blank, ';', a parenthesis).
size_t fold_code(ProtoState& p, const uint8_t* bytes, size_t i, size_t count, uint32_t& line) {
  char* const text = p.text.data();
  uint32_t n = p.length;
  int32_t depth = p.paren_depth;
  while (i < count) {
    if (count - i >= kByteBlock) {
      const uint8_t* const block = bytes + i;
      const uint32_t spaces = block_any_of<' '>(block);
      const uint32_t blanks = block_in_range<'\t', '\r'>(block) | spaces;
      const uint32_t after_blank = blanks << 1 | (text[n - 1] == ' ' ? 1u : 0u);
      const uint32_t changed =
          (blanks & ~spaces) | (spaces & after_blank) | block_any_of<';', '(', ')'>(block);
      std::memcpy(text + n, block, kByteBlock);
      const auto kept = static_cast<uint32_t>(std::countr_zero(changed | 1u << kByteBlock));
      n += kept;
      i += kept;
      if (kept == kByteBlock) continue;
    } else {
      while (i < count && !kCodeMarks[bytes[i]]) text[n++] = static_cast<char>(bytes[i++]);
      if (i == count) break;
    }
    const uint8_t c = bytes[i];
    if (c == ';') break;
    ++i;
    if (c == '(' || c == ')') {
      depth += c == '(' ? 1 : -1;
      text[n++] = static_cast<char>(c);
      continue;
    }
    if (c == '\n') ++line;
    if (text[n - 1] != ' ') text[n++] = ' ';  // a blank, folded
  }
  p.length = n;
  p.paren_depth = depth;
  return i;
}

// Runs are most of a head: the bytes go through put's rules in one loop,
// without a call for each. A run of code holds no '/', and brings its
// newlines and parentheses along.
void put_run(const uint8_t* bytes, size_t count, LexByte kind, uint32_t line) {
  ProtoState& p = g_proto;
  put(bytes[0], kind, line);  // settles a held '/'
  if (kind == LexByte::kComment || kind == LexByte::kDirective || p.skipping)
    return;  // one blank, or nothing
  if (kind == LexByte::kLiteral) {
    for (size_t i = 1; i < count; ++i) append(p, static_cast<char>(bytes[i]), line);
    return;
  }
  if (bytes[0] == '\n') ++line;
  for (size_t i = 1; i < count;) {
    if (!p.cut && !p.need_line && p.length + (count - i) <= kProtoTextBytes) {
      i = fold_code(p, bytes, i, count, line);
      if (i == count) return;
    }
    const uint8_t c = bytes[i++];  // a byte at a time, while the piece waits for its line
    const bool blank = kCodeMarks[c] && c != ';' && c != '(' && c != ')';
    add(p, blank ? ' ' : static_cast<char>(c), line);
    if (c == '\n') ++line;
  }
}

// --- Reading a head -------------------------------------------------------

struct Piece {
  std::string_view text;
  uint32_t line = 0;
};

Piece piece_at(const ProtoState& p, uint32_t i) {
  const ProtoPiece& at = p.piece[i % kProtoPieces];
  const uint32_t end =
      i + 1 < p.pieces ? p.piece[(i + 1) % kProtoPieces].offset - 1 : p.length;  // less its ';'
  return {std::string_view(p.text.data() + at.offset, end - at.offset), at.line};
}

// The word that ends just in front of `at`, blanks skipped.
std::string_view word_before(std::string_view t, size_t at) {
  while (at > 0 && is_space(t[at - 1])) --at;
  size_t from = at;
  while (from > 0 && is_word_byte(t[from - 1])) --from;
  return t.substr(from, at - from);
}

// Where the group opened at `open` closes, or npos.
// Where the literal that opens at `at` ends (its closing quote), so that a
// scan of the text passes over its parentheses and '='.
size_t literal_end(std::string_view t, size_t at) {
  const char quote = t[at];
  for (size_t i = at + 1; i < t.size(); ++i) {
    if (t[i] == '\\') ++i;
    if (i < t.size() && t[i] == quote) return i;
  }
  return t.size();
}

bool opens_literal(char c) { return c == '"' || c == '\''; }

size_t close_of(std::string_view t, size_t open) {
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (opens_literal(t[i])) i = literal_end(t, i);
    if (i == t.size()) break;
    if (t[i] == '(') ++depth;
    if (t[i] == ')' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

bool is_attribute_word(std::string_view w) {
  for (const std::string_view a :
       {"__attribute__", "__attribute", "__declspec", "_Alignas", "alignas", "__asm__", "asm", "__asm"}) {
    if (w == a) return true;
  }
  return false;
}

// True when `t` declares a function: a parameter list at depth 0 (not an
// attribute's) and no '=' at depth 0.
// Every head's last piece is read so: a table passes over the bytes that
// are none of the five that matter.
constexpr std::array<bool, 256> make_declaration_marks() {
  std::array<bool, 256> t{};
  for (const char c : {'"', '\'', '(', ')', '='}) t[static_cast<uint8_t>(c)] = true;
  return t;
}
constexpr std::array<bool, 256> kDeclarationMarks = make_declaration_marks();

// The first of those bytes in t from `at` on, or t's end: sixteen bytes a
// test while whole blocks last.
size_t next_declaration_mark(std::string_view t, size_t at) {
  const auto* const bytes = reinterpret_cast<const uint8_t*>(t.data());
  for (; t.size() - at >= kByteBlock; at += kByteBlock) {
    if (const uint32_t found = block_any_of<'"', '\'', '(', ')', '='>(bytes + at); found != 0) {
      return at + static_cast<size_t>(std::countr_zero(found));
    }
  }
  while (at < t.size() && !kDeclarationMarks[bytes[at]]) ++at;
  return at;
}

bool declares_function(std::string_view t) {
  bool list = false;
  int depth = 0;
  for (size_t i = next_declaration_mark(t, 0); i < t.size(); i = next_declaration_mark(t, i + 1)) {
    const char c = t[i];
    if (opens_literal(c)) {
      i = literal_end(t, i);
      if (i == t.size()) break;
    } else if (c == '(') {
      if (depth++ == 0 && !is_attribute_word(word_before(t, i))) list = true;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0) {  // '='
      return false;
    }
  }
  return list;
}

bool has_word(std::string_view t, std::string_view word) {
  for (size_t at = t.find(word); at != std::string_view::npos; at = t.find(word, at + 1)) {
    const bool start = at == 0 || !is_word_byte(t[at - 1]);
    const bool end = at + word.size() == t.size() || !is_word_byte(t[at + word.size()]);
    if (start && end) return true;
  }
  return false;
}

// The part in front of the first parameter list: where a storage class stands.
bool is_static(std::string_view decl) { return has_word(decl.substr(0, decl.find('(')), "static"); }

// An old-style declarator in `t`: an identifier, then '(' identifiers and
// commas ')', then more text. Sets the list's bounds.
bool old_style_list(std::string_view t, size_t& open, size_t& close) {
  for (size_t i = t.find('('); i != std::string_view::npos; i = t.find('(', i + 1)) {
    if (word_before(t, i).empty()) continue;
    const size_t end = close_of(t, i);
    if (end == std::string_view::npos) return false;
    bool names = true;
    for (size_t k = i + 1; k < end; ++k)
      names = names && (is_word_byte(t[k]) || t[k] == ',' || is_space(t[k]));
    if (names && !trim(t.substr(end + 1)).empty() && !trim(t.substr(i + 1, end - i - 1)).empty()) {
      open = i;
      close = end;
      return true;
    }
  }
  return false;
}

// The first identifier of a declarator: its name.
std::string_view declarator_name(std::string_view d) {
  size_t i = 0;
  while (i < d.size() && !(is_word_byte(d[i]) && !is_digit(static_cast<uint8_t>(d[i])))) ++i;
  size_t end = i;
  while (end < d.size() && is_word_byte(d[end])) ++end;
  return d.substr(i, end - i);
}

// Splits an old-style parameter declaration into its specifiers and the
// declarators behind them (from `declarators` on).
std::string_view specifiers_of(std::string_view decl, size_t& declarators) {
  size_t i = 0;
  size_t last_word = 0;
  size_t words = 0;
  while (i < decl.size()) {
    while (i < decl.size() && is_space(decl[i])) ++i;
    if (i == decl.size() || !is_word_byte(decl[i])) break;
    last_word = i;
    ++words;
    while (i < decl.size() && is_word_byte(decl[i])) ++i;
  }
  const bool pointer_next = i < decl.size() && (decl[i] == '*' || decl[i] == '(');
  declarators = pointer_next || words < 2 ? i : last_word;
  return trim(decl.substr(0, declarators));
}

// The type a call passes for these specifiers: char and short become int,
// float becomes double; qualifiers and register stay.
void write_promoted(std::string_view specifiers) {
  bool small = false;
  bool floating = false;
  bool other = false;
  for (size_t i = 0; i < specifiers.size();) {
    size_t end = i;
    while (end < specifiers.size() && !is_space(specifiers[end])) ++end;
    const std::string_view w = specifiers.substr(i, end - i);
    if (w == "char" || w == "short") {
      small = true;
    } else if (w == "float") {
      floating = true;
    } else if (w != "signed" && w != "unsigned" && w != "int" && w != "const" && w != "volatile" &&
               w != "register") {
      other = true;
    }
    i = end + 1;
  }
  if (other || (!small && !floating)) {
    write(specifiers);
    return;
  }
  for (const std::string_view q : {"register", "const", "volatile"}) {
    if (has_word(specifiers, q)) {
      write(q);
      write(" ");
    }
  }
  write(floating ? "double" : "int");
}

// One parameter of an old-style definition, from its declarations.
void write_parameter(const ProtoState& p, uint32_t from, std::string_view first_decl, std::string_view name) {
  for (uint32_t i = from; i < p.pieces; ++i) {
    const std::string_view decl = trim(i == from ? first_decl : piece_at(p, i).text);
    size_t at = 0;
    const std::string_view specifiers = specifiers_of(decl, at);
    while (at < decl.size()) {  // each declarator, split at commas outside brackets
      int depth = 0;
      size_t end = at;
      for (; end < decl.size() && !(decl[end] == ',' && depth == 0); ++end) {
        if (decl[end] == '(' || decl[end] == '[') ++depth;
        if (decl[end] == ')' || decl[end] == ']') --depth;
      }
      const std::string_view declarator = trim(decl.substr(at, end - at));
      if (declarator_name(declarator) == name) {
        if (declarator == name) {
          write_promoted(specifiers);
        } else {
          write(specifiers);
        }
        write(" ");
        write(declarator);
        return;
      }
      at = end + 1;
    }
  }
  write("int ");  // undeclared: int, as the old rules say
  write(name);
}

void write_old_style(const ProtoState& p, uint32_t at, std::string_view t, size_t open, size_t close) {
  write(trim(t.substr(0, open)));
  write("(");
  const std::string_view names = t.substr(open + 1, close - open - 1);
  bool first = true;
  for (size_t i = 0; i < names.size();) {
    size_t end = names.find(',', i);
    if (end == std::string_view::npos) end = names.size();
    if (!first) write(", ");
    first = false;
    write_parameter(p, at, t.substr(close + 1), trim(names.substr(i, end - i)));
    i = end + 1;
  }
  write(")");
}

// --- Writing ----------------------------------------------------------------

// The conditional lines a prototype needs in front of it.
void write_groups(ProtoState& p) {
  for (uint16_t i = 0; i < p.group_depth; ++i) {
    ProtoGroup& g = p.groups[i];
    if (!g.written) {
      write(g.if_line.data());
      write("\n");
      g.written = true;
    }
    write(std::string_view(g.pending.data(), g.pending_length));
    g.pending_length = 0;
  }
}

// True when every conditional line around a prototype was kept whole: a cut
// one would put the prototype in another branch than its definition.
bool groups_whole(const ProtoState& p) {
  for (uint16_t i = 0; i < p.group_depth; ++i) {
    if (p.groups[i].cut) return false;
  }
  return p.groups_beyond == 0;
}

void write_prototype(ProtoState& p, uint32_t line, uint32_t at, std::string_view t, size_t open, size_t close,
                     bool old_style) {
  if (p.extern_only && is_static(t)) return;
  if (!groups_whole(p)) {
    lex_warn(p.name, line, "no prototype: the conditional lines around it are too long or too deep to keep");
    return;
  }
  write_groups(p);
  if (p.with_line) {
    echo_flush();  // printed past the echo buffer
    con_text(p.name);
    con_print(":%lU: ", line);
  }
  if (old_style) {
    write_old_style(p, at, t, open, close);
  } else {
    write(trim(t));
  }
  write(";\n");
}

void end_head(uint32_t line) {
  ProtoState& p = g_proto;
  if (p.cut) {
    lex_warn(p.name, line, "a head too long to read for a prototype is passed over");
  } else {
    const Piece last = piece_at(p, p.pieces - 1);
    size_t open = 0;
    size_t close = 0;
    if (declares_function(last.text)) {
      write_prototype(p, last.line, 0, last.text, 0, 0, false);
    } else if (trim(last.text).empty()) {
      const uint32_t oldest = p.pieces > kProtoPieces ? p.pieces - kProtoPieces : 0;
      for (uint32_t i = p.pieces - 1; i-- > oldest;) {
        const Piece piece = piece_at(p, i);
        if (!old_style_list(piece.text, open, close)) continue;
        write_prototype(p, piece.line, i, piece.text, open, close, true);
        break;
      }
    }
  }
  const uint32_t head = p.head + 1;
  p.length = 0;
  p.cut = false;
  p.held_slash = false;
  p.paren_depth = 0;
  p.pieces = 1;
  p.piece[0] = ProtoPiece{};
  p.need_line = true;
  p.head = head;
  p.skipping = false;
}

void append_line(ProtoGroup& g, const char* text) {
  const std::string_view t(text);
  if (t.size() >= kLexDirectiveBytes || g.pending_length + t.size() + 1 > kProtoPendingBytes) {
    g.cut = true;
    return;
  }
  for (const char c : t) g.pending[g.pending_length++] = c;
  g.pending[g.pending_length++] = '\n';
}

void group(LexEvent event, const char* text, uint32_t) {
  ProtoState& p = g_proto;
  switch (event) {
    case LexEvent::kIf:
      if (p.group_depth == kLexGroups) {
        ++p.groups_beyond;
        break;
      }
      p.groups[p.group_depth] = ProtoGroup{.opened_in_head = p.head, .open_length = p.length};
      text_copy(p.groups[p.group_depth].if_line, text);
      p.groups[p.group_depth].cut =
          std::string_view(text).size() >= kLexDirectiveBytes;  // the scanner cut it
      ++p.group_depth;
      break;
    case LexEvent::kElse:
      if (p.groups_beyond > 0 || p.group_depth == 0) break;
      if (ProtoGroup& g = p.groups[p.group_depth - 1]; !g.later_branch) {
        g.later_branch = true;
        const std::string_view first =
            trim(std::string_view(p.text.data(), p.length).substr(std::min(g.open_length, p.length)));
        g.unfinished = !first.empty() && first.back() != ';';
      }
      append_line(p.groups[p.group_depth - 1], text);
      break;
    case LexEvent::kEndif:
      if (p.groups_beyond > 0) {
        --p.groups_beyond;
        break;
      }
      if (p.group_depth == 0) break;
      if (p.groups[--p.group_depth].written) write("#endif\n");
      break;
  }
  p.skipping = false;  // a later branch of a group this head opened: the first one stands for it
  for (uint16_t i = 0; i < p.group_depth; ++i) {
    const ProtoGroup& g = p.groups[i];
    if (g.opened_in_head == p.head && g.later_branch && g.unfinished) p.skipping = true;
  }
}

}  // namespace

const LexSink kProtoSink = {.put = put, .put_run = put_run, .head_end = end_head, .group = group};

void proto_begin(const char* name, bool extern_only, bool with_line) {
  g_proto.name = name;
  g_proto.extern_only = extern_only;
  g_proto.with_line = with_line;
  g_proto.length = 0;
  g_proto.cut = false;
  g_proto.held_slash = false;
  g_proto.paren_depth = 0;
  g_proto.pieces = 1;
  g_proto.piece[0] = ProtoPiece{};
  g_proto.need_line = true;
  g_proto.head = 0;
  g_proto.skipping = false;
  g_proto.group_depth = 0;
  g_proto.groups_beyond = 0;
}

void proto_finish() {
  while (g_proto.group_depth > 0) {
    if (g_proto.groups[--g_proto.group_depth].written) write("#endif\n");
  }
  echo_flush();
}
