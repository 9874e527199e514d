// The callers' screen: how the board's terminal shows a string.
//
// A decoded string is played onto an 80 x 25 screen as the callers' terminal
// programs did: the DOS ANSI driver's sequences, FF clearing the screen and
// SGR 39 and 49 resetting the colours. Every byte that is no control handled
// here shows its code page 437 glyph (0x01 is a smiling face). The board's
// directives show as placeholders of their stated width; one without a width
// takes no column and leaves a narrow mark. BEL and any sequence the
// terminal does not know leave a visible mark too; the unknown ones are
// listed as findings.
//
// The same walk counts a string's width, the highest column its text
// reaches when the line is taken as endless: check's 80-column fit and the
// report's overflow mark both come from screen_width, so they never
// disagree.
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr uint8_t kScreenColumns = 80;
inline constexpr uint8_t kScreenRows = 25;
inline constexpr uint8_t kScreenFindings = 8;  // unknown sequences kept with their place; more are counted

// What a cell's character is drawn with.
enum ScreenStyle : uint8_t {
  kStyleBold = 1,       // SGR 1: the bright colours, and bold
  kStyleUnderline = 2,  // SGR 4
  kStyleBlink = 4,      // SGR 5
  kStyleReverse = 8,    // SGR 7: foreground and background swapped
  kStyleConceal = 16,   // SGR 8: drawn in the background colour
  kStyleField = 32,     // part of a directive's placeholder
};

// Marks that take no column, drawn in front of the cell they stand at.
enum ScreenMark : uint8_t {
  kMarkBell = 1,       // BEL
  kMarkUnknown = 2,    // a sequence the terminal does not know, or a malformed one
  kMarkDirective = 4,  // a directive without a width
};

struct ScreenCell {
  uint8_t glyph = ' ';  // a code page 437 byte
  uint8_t foreground = 7;
  uint8_t background = 0;  // colours 0-7 in SGR order: black, red, green, brown, blue, magenta, cyan, grey
  uint8_t style = 0;       // ScreenStyle bits
  uint8_t marks = 0;       // ScreenMark bits
  bool operator==(const ScreenCell&) const = default;
};

// An unknown or malformed sequence: its place in the string and its length.
struct ScreenFinding {
  uint16_t at = 0;
  uint16_t length = 0;
};

struct Screen {
  std::array<std::array<ScreenCell, kScreenColumns>, kScreenRows> cells{};
  std::array<bool, kScreenRows> wrapped{};  // the row goes on from the one above, past column 80
  uint8_t row = 0;                          // the cursor, counted from 0
  uint8_t column = 0;
  uint8_t saved_row = 0;  // ESC[s
  uint8_t saved_column = 0;
  uint8_t bottom = 0;     // the lowest row the cursor or the text has reached
  ScreenCell pen{};       // the colours and style the next character takes
  uint32_t scrolled = 0;  // rows that went off the top
  // The width count: the column on an endless line, and the highest one text reached.
  int32_t line_column = 0;
  int32_t saved_line_column = 0;
  uint32_t width = 0;
  uint16_t bells = 0;
  uint16_t unknown = 0;  // unknown or malformed sequences, all of them
  std::array<ScreenFinding, kScreenFindings> findings{};
};

// A cleared screen, the cursor at its top left corner.
void screen_clear(Screen& screen);
// Plays a decoded, zero-terminated string onto the screen from where the
// cursor stands. Text longer than 65535 bytes is played to its end, but
// findings behind that offset keep 65535 as their place.
void screen_play(Screen& screen, const char* text);
// The string's width, from column 1 on a cleared screen: the highest column
// its text reaches, counting literal text and the stated width of each
// directive; tabs go to the next multiple of 8, CR back to column 1, LF down
// a line (keeping the column), BS one column back (never before column 1),
// and a sequence takes no column of its own but moves the column as it moves
// the cursor.
uint32_t screen_width(const char* text);
// True when a string of this width stays on one 80-column line.
inline bool screen_fits(uint32_t width) { return width <= kScreenColumns; }
// The Unicode character code page 437 shows for a byte.
uint16_t screen_glyph(uint8_t byte);
// That character in UTF-8, into dst; returns its length, 1 to 3 bytes.
uint8_t screen_glyph_utf8(uint8_t byte, std::span<char, 3> dst);
