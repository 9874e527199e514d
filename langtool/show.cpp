// langtool show: the command and the terminal rendering.
#include "show.h"

#include <array>

#include "diag.h"
#include "format.h"
#include "os.h"
#include "source_decoded.h"
#include "status.h"
#include "text.h"
#include "token.h"

namespace {

// Apart, so the large zero parts stay in zero storage: the screen's cells
// start as blanks in grey, and one object holding both would be built at
// every start of every command.
DecodedSource s_show_source;
// One screen serves every ID in turn; show_main clears it before each string.
Screen s_show_screen;
std::array<char, 2048> s_show_line;  // one row: 80 cells of up to 3 bytes, their SGRs and the marks

// Returns the exit status, so a caller can report and leave in one statement.
int usage(const char* problem, const char* word) {
  diag_usage("%s%s", problem, word);
  return kToolUsage;
}

void put_text(TextWriter& out, const char* text) {
  for (; *text != '\0'; ++text) text_put(out, *text);
}

// The sequence opens with 0, so it states the whole rendition and nothing carries over from the
// cell before: red on blue in bold gives ESC[0;31;44;1m. A placeholder cell is shown underlined.
void put_sgr(TextWriter& out, const ScreenCell& cell) {
  std::array<char, 48> sgr;
  (void)buf_print(sgr, "\x1b[0;%u;%u", 30 + cell.foreground, 40 + cell.background);
  put_text(out, sgr.data());
  const std::pair<uint8_t, const char*> styles[] = {{kStyleBold, ";1"},    {kStyleUnderline, ";4"},
                                                    {kStyleBlink, ";5"},   {kStyleReverse, ";7"},
                                                    {kStyleConceal, ";8"}, {kStyleField, ";4"}};
  for (const auto& [bit, code] : styles) {
    if (cell.style & bit) put_text(out, code);
  }
  text_put(out, 'm');
}

// SM42, sm042, CM7, NM1: the table (N is the SM table) and the ID; false for another word.
bool read_id(const char* word, uint16_t& table, uint16_t& id) {
  const int letter = to_upper(word[0]);
  // The tests run left to right, so an empty or one-letter word fails before anything behind its
  // terminator is read.
  if ((letter != 'S' && letter != 'C' && letter != 'N') || to_upper(word[1]) != 'M' || word[2] == '\0')
    return false;
  uint32_t value = 0;
  for (const char* at = word + 2; *at != '\0'; ++at) {
    // Testing the limit before each digit keeps value below ten times kMaxStringIds, however long
    // the word is; the last digit's result is tested after the loop.
    if (!is_digit(*at) || value >= kMaxStringIds) return false;
    value = value * 10 + static_cast<uint32_t>(*at - '0');
  }
  if (value >= kMaxStringIds) return false;
  table = letter == 'C' ? 1 : 0;
  id = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

// Prints the rows from the top to the lowest one reached; rows that scrolled off are not shown.
void show_screen(const Screen& s, bool colour) {
  for (uint8_t r = 0; r <= s.bottom; ++r) {
    const auto& cells = s.cells[r];
    // Only untouched cells are cut from the row's end: a blank with a mark, a colour or a style
    // differs from ScreenCell{} and stays.
    uint8_t end = kScreenColumns;
    while (end > 0 && cells[end - 1] == ScreenCell{}) --end;
    TextWriter out{s_show_line};
    for (uint8_t c = 0; c < end; ++c) {
      const ScreenCell& cell = cells[c];
      if (cell.marks & kMarkBell) put_text(out, "\u266A");
      if (cell.marks & kMarkUnknown) put_text(out, "\u25C6");
      if (cell.marks & kMarkDirective) put_text(out, "\u25B4");
      // A sequence goes out only where the look changes; c == 0 is tested first, as that cell has
      // no left neighbour.
      if (colour && (c == 0 || cell.foreground != cells[c - 1].foreground ||
                     cell.background != cells[c - 1].background || cell.style != cells[c - 1].style))
        put_sgr(out, cell);
      std::array<char, 3> glyph;
      const uint8_t n = screen_glyph_utf8(cell.glyph, glyph);
      for (uint8_t i = 0; i < n; ++i) text_put(out, glyph[i]);
    }
    // Reset before the line break, so the colours don't run into the next row or heading.
    if (colour && end > 0) put_text(out, "\x1b[0m");
    put_text(out, "\r\n");
    (void)text_finish(out);
    con_text(s_show_line.data());
  }
}

// Options count only ahead of SOURCE: a later --plain is taken as an ID and refused. A lone "-"
// passes as a source.
int show_main(int count, char** words) {
  bool plain = false;
  const char* source = nullptr;
  int first_id = count;
  for (int i = 0; i < count && source == nullptr; ++i) {
    if (text_equal(words[i], "--plain")) {
      plain = true;
    } else if (words[i][0] == '-' && words[i][1] != '\0') {
      return usage("unknown option ", words[i]);
    } else {
      source = words[i];
      first_id = i + 1;
    }
  }
  if (source == nullptr) return usage("no SOURCE to show strings of", "");
  if (first_id == count) return usage("no ID to show", "");
  // Every ID is checked before the source is read, so a bad word stops the command before any
  // string is shown, and the second read_id below cannot fail.
  for (int i = first_id; i < count; ++i) {
    uint16_t table = 0;
    uint16_t id = 0;
    if (!read_id(words[i], table, id)) return usage("not an ID such as SM42 or CM7: ", words[i]);
  }
  set_delimiters(kSourceDelimiters);
  if (!decoded_read(source, s_show_source)) {
    diag_cannot_open(source);
    return kToolCannotRead;
  }
  if (s_show_source.read_failed) {
    diag_cannot_read(source);
    return kToolCannotRead;
  }
  const bool colour = !plain && os_stdout_is_terminal();
  int status = kToolOk;
  for (int i = first_id; i < count; ++i) {
    uint16_t table = 0;
    uint16_t id = 0;
    (void)read_id(words[i], table, id);
    // A missing string sets the status but the remaining IDs are still shown.
    if (!s_show_source.has[table][id]) {
      std::array<char, 64> what;
      (void)buf_print(what, "has no string %s", words[i]);
      diag_file_error(source, what.data());
      status = kToolFailed;
      continue;
    }
    const char* text = decoded_text(s_show_source, table, id);
    con_print("%cM%03u, line %lu:\r\n", s_show_source.letter[table][id], id, s_show_source.line[table][id]);
    // screen_play goes on from the cursor, pen and width it finds, so without this the previous
    // string would leak in.
    screen_clear(s_show_screen);
    screen_play(s_show_screen, text);
    show_screen(s_show_screen, colour);
    // The width ignores wrapping: 85 plain characters fill two rows here but report column 85.
    if (!screen_fits(s_show_screen.width))
      con_print("(reaches column %lu: past the screen's %u columns, the board wraps it)\r\n",
                s_show_screen.width, kScreenColumns);
  }
  return status;
}
