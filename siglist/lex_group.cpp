// The conditional groups of the lexing lister: what a whole directive line
// does to them. Each group remembers the depths it opened at and the ones its
// first counting branch left; every branch starts from the first, and behind
// #endif the second stand. A branch under "#if 0" or C++'s own macro counts
// nothing, and neither does anything nested in it.
#include <array>
#include <string_view>

#include "echo.h"
#include "format.h"
#include "lex.h"
#include "text.h"

namespace {

// True when a branch's condition shuts it for a C compiler: 0, or C++ only.
bool shuts_branch(std::string_view word, std::string_view condition) {
  if (word == "ifdef") return condition == "__cplusplus";
  if (word != "if" && word != "elif") return false;
  std::array<char, 32> packed{};  // the condition without blanks
  size_t n = 0;
  for (const char c : condition) {
    if (c == ' ') continue;
    if (n == packed.size()) return false;
    packed[n++] = c;
  }
  const std::string_view p(packed.data(), n);
  for (const std::string_view shut :
       {"0", "(0)", "__cplusplus", "defined(__cplusplus)", "defined__cplusplus"}) {
    if (p == shut) return true;
  }
  return false;
}

void set_depths(LexState& s, uint32_t braces, uint32_t parens) {
  s.braces.depth = braces;
  s.parens.depth = parens;
  if (s.echoing && braces > 0) lex_end_head(s);  // a head cannot go on inside a block
}

void end_branch(LexGroup& g, const LexState& s) {
  if (g.dead) return;
  if (!g.counted) {
    g.counted = true;
    g.brace_first = s.braces.depth;
    g.paren_first = s.parens.depth;
  } else if (g.brace_first != s.braces.depth || g.paren_first != s.parens.depth) {
    g.disagree = true;
  }
}

void tell_group(LexState& s, LexEvent event) {
  s.shadow = false;
  for (uint16_t i = 0; i < s.group_depth; ++i) s.shadow = s.shadow || s.groups[i].counted;
  if (s.sink != nullptr) s.sink->group(event, s.directive.data(), s.directive_line);
}

void open_group(LexState& s, bool shut) {
  if (s.group_depth == kLexGroups) {
    ++s.groups_beyond;
    tell_group(s, LexEvent::kIf);  // a sink keeps its own count, and knows it cannot follow
    return;
  }
  LexGroup& g = s.groups[s.group_depth++];
  g = LexGroup{.if_line = s.directive_line,
               .brace_entry = s.braces.depth,
               .paren_entry = s.parens.depth,
               .dead = s.dead || shut,
               .outer_dead = s.dead};
  s.dead = g.dead;
  tell_group(s, LexEvent::kIf);
}

void next_branch(LexState& s, bool shut, const char* stray) {
  if (s.groups_beyond > 0) return;
  if (s.group_depth == 0) {
    lex_warn(s.name, s.directive_line, stray);
    return;
  }
  LexGroup& g = s.groups[s.group_depth - 1u];
  end_branch(g, s);
  g.dead = g.outer_dead || shut;
  s.dead = g.dead;
  set_depths(s, g.brace_entry, g.paren_entry);
  tell_group(s, LexEvent::kElse);
}

void close_group(LexState& s) {
  if (s.groups_beyond > 0) {
    --s.groups_beyond;
    tell_group(s, LexEvent::kEndif);
    return;
  }
  if (s.group_depth == 0) {
    lex_warn(s.name, s.directive_line, "#endif without #if");
    return;
  }
  LexGroup& g = s.groups[--s.group_depth];
  end_branch(g, s);
  s.dead = g.outer_dead;
  if (g.disagree) {
    lex_warn(s.name, g.if_line,
             "the branches of this conditional group leave different depths of braces or parentheses; "
             "the first one counts");
  }
  if (g.counted) {
    set_depths(s, g.brace_first, g.paren_first);
  } else {
    set_depths(s, g.brace_entry, g.paren_entry);
  }
  tell_group(s, LexEvent::kEndif);
}

// A whole directive line has been read: a conditional one moves the groups.
}  // namespace

void lex_end_directive(LexState& s) {
  while (s.directive_length > 0 && s.directive[s.directive_length - 1u] == ' ') --s.directive_length;
  s.directive[s.directive_length] = '\0';
  std::string_view text(s.directive.data(), s.directive_length);
  text.remove_prefix(1);  // the '#'
  if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  size_t word_end = 0;
  while (word_end < text.size() && is_alpha(static_cast<uint8_t>(text[word_end]))) ++word_end;
  const std::string_view word = text.substr(0, word_end);
  std::string_view condition = text.substr(word_end);
  if (!condition.empty() && condition[0] == ' ') condition.remove_prefix(1);
  const bool was_dead = s.dead;
  if (word == "if" || word == "ifdef" || word == "ifndef") {
    open_group(s, shuts_branch(word, condition));
  } else if (word == "elif") {
    next_branch(s, shuts_branch(word, condition), "#elif without #if");
  } else if (word == "else") {
    next_branch(s, false, "#else without #if");
  } else if (word == "endif") {
    close_group(s);
  }
  // The line that ends a shut branch was read as part of it, unseen; a
  // listing shows it all the same (folded), so its groups read whole.
  if (was_dead && !s.dead && s.sink == nullptr && (s.echoing || lex_may_start_head(s))) {
    s.echoing = true;
    echo_run(reinterpret_cast<const uint8_t*>(s.directive.data()), s.directive_length);  // NULs too
    if (s.cr_before) echo_byte('\r');
  }
}
