// The callers' screen.
//
// How this works: one walk over the string's bytes. Each byte either draws a
// glyph at the cursor (which then moves right, and past column 80 wraps to
// the next row, scrolling the screen at its bottom), moves the cursor (CR, LF,
// TAB, BS, FF), leaves a mark (BEL), or starts a directive or an ESC
// sequence, which is read whole before it acts. Beside the cursor the walk
// keeps a column on an endless line, which is what the width counts: the
// screen wraps at 80, the count does not.
#include "screen.h"

#include <algorithm>
#include <cstddef>

#include "format.h"

namespace {

// Code page 437, byte by byte.
constexpr std::array<uint16_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
static_assert(kGlyphs[0x01] == 0x263A && kGlyphs[0x1B] == 0x2190 && kGlyphs['A'] == 'A');
static_assert(kGlyphs[0x7F] == 0x2302 && kGlyphs[0x80] == 0x00C7 && kGlyphs[0xB3] == 0x2502);
static_assert(kGlyphs[0xC9] == 0x2554 && kGlyphs[0xDB] == 0x2588 && kGlyphs[0xFF] == 0x00A0);

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kTabStop = 8;
constexpr uint8_t kMaxParameters = 16;  // more are read but not kept
constexpr uint16_t kMaxParameter = 9999;

struct Sequence {
  std::array<uint16_t, kMaxParameters> values{};
  uint8_t count = 0;     // parameters kept; an empty one reads as 0
  bool unusual = false;  // a private marker, an intermediate byte or too many parameters
  uint8_t final = 0;     // 0 when the sequence broke off before its final byte
  const char* end = "";  // behind the sequence
};

// Rows go up one, the bottom one comes in empty.
void scroll(Screen& s) {
  std::copy(s.cells.begin() + 1, s.cells.end(), s.cells.begin());
  std::copy(s.wrapped.begin() + 1, s.wrapped.end(), s.wrapped.begin());
  s.cells.back().fill(ScreenCell{});
  s.wrapped.back() = false;
  s.saved_row = s.saved_row > 0 ? static_cast<uint8_t>(s.saved_row - 1) : 0;
  ++s.scrolled;
}

void line_feed(Screen& s) {
  if (s.row + 1 == kScreenRows) {
    scroll(s);
  } else {
    ++s.row;
  }
  s.bottom = std::max(s.bottom, s.row);
}

void move_to(Screen& s, int32_t row, int32_t column) {
  s.row = static_cast<uint8_t>(std::clamp<int32_t>(row, 0, kScreenRows - 1));
  s.column = static_cast<uint8_t>(std::clamp<int32_t>(column, 0, kScreenColumns - 1));
  s.bottom = std::max(s.bottom, s.row);
}

void counted(Screen& s, int32_t column) { s.line_column = std::max<int32_t>(column, 0); }

// One glyph at the cursor; past the last column the cursor wraps, as the
// DOS driver wraps, onto a row that goes on from this one.
void put_cell(Screen& s, uint8_t glyph, uint8_t style) {
  ScreenCell& cell = s.cells[s.row][s.column];
  const uint8_t marks = cell.marks;
  cell = s.pen;
  cell.glyph = glyph;
  cell.style = static_cast<uint8_t>(cell.style | style);
  cell.marks = marks;
  counted(s, s.line_column + 1);
  s.width = std::max(s.width, static_cast<uint32_t>(s.line_column));
  if (++s.column < kScreenColumns) return;
  s.column = 0;
  line_feed(s);
  s.wrapped[s.row] = true;
}

void mark(Screen& s, uint8_t bits) {
  ScreenCell& cell = s.cells[s.row][s.column];
  cell.marks = static_cast<uint8_t>(cell.marks | bits);
}

void note_unknown(Screen& s, const char* text, const char* from, const char* end) {
  mark(s, kMarkUnknown);
  if (s.unknown < kScreenFindings) {
    const auto place = [](std::ptrdiff_t n) {
      return static_cast<uint16_t>(std::min<std::ptrdiff_t>(n, 0xFFFF));
    };
    s.findings[s.unknown] = {place(from - text), place(end - from)};
  }
  if (s.unknown < 0xFFFF) ++s.unknown;
}

void clear_cells(Screen& s) {
  for (auto& row : s.cells) row.fill(ScreenCell{});
  s.wrapped.fill(false);
  s.bottom = 0;
}

// ESC [ parameters (digits and ';'), intermediates, final byte; from = ESC.
Sequence read_sequence(const char* from) {
  Sequence q;
  const char* at = from + 2;
  bool open = false;  // a parameter has begun
  for (;; ++at) {
    const auto c = static_cast<uint8_t>(*at);
    if (c >= '0' && c <= '9') {
      if (!open && q.count < kMaxParameters) q.values[q.count++] = 0;
      if (!open && q.count == kMaxParameters) q.unusual = true;
      open = true;
      uint16_t& v = q.values[q.count - 1];
      v = static_cast<uint16_t>(std::min<uint32_t>(v * 10u + (c - '0'), kMaxParameter));
    } else if (c == ';') {
      if (!open && q.count < kMaxParameters) q.values[q.count++] = 0;
      open = false;
    } else if (c >= 0x3A && c <= 0x3F) {
      q.unusual = true;  // ':' and the private markers < = > ?
    } else if (c >= 0x20 && c <= 0x2F) {
      q.unusual = true;  // intermediate bytes
    } else {
      break;
    }
  }
  if (at[-1] == ';' && q.count < kMaxParameters) q.values[q.count++] = 0;  // "31;m" ends in an empty one
  const auto c = static_cast<uint8_t>(*at);
  if (c >= 0x40 && c <= 0x7E) {
    q.final = c;
    ++at;
  }
  q.end = at;
  return q;
}

uint16_t parameter(const Sequence& q, uint8_t i, uint16_t otherwise) {
  return i < q.count && q.values[i] != 0 ? q.values[i] : otherwise;
}

// SGR: all its parameters are known, or it does nothing.
bool select_rendition(Screen& s, const Sequence& q) {
  for (uint8_t i = 0; i < std::max<uint8_t>(q.count, 1); ++i) {
    const uint16_t v = i < q.count ? q.values[i] : 0;
    if (!(v <= 1 || v == 4 || v == 5 || v == 7 || v == 8 || (v >= 30 && v <= 37) || v == 39 ||
          (v >= 40 && v <= 47) || v == 49))
      return false;
  }
  for (uint8_t i = 0; i < std::max<uint8_t>(q.count, 1); ++i) {
    const uint16_t v = i < q.count ? q.values[i] : 0;
    ScreenCell& p = s.pen;
    const auto set = [&p](uint8_t bit) { p.style = static_cast<uint8_t>(p.style | bit); };
    if (v == 0) p = ScreenCell{};
    if (v == 1) set(kStyleBold);
    if (v == 4) set(kStyleUnderline);
    if (v == 5) set(kStyleBlink);
    if (v == 7) set(kStyleReverse);
    if (v == 8) set(kStyleConceal);
    if (v >= 30 && v <= 37) p.foreground = static_cast<uint8_t>(v - 30);
    if (v == 39) p.foreground = ScreenCell{}.foreground;
    if (v >= 40 && v <= 47) p.background = static_cast<uint8_t>(v - 40);
    if (v == 49) p.background = ScreenCell{}.background;
  }
  return true;
}

// The cursor moves; the count's column moves with it, unbounded to the right.
void move_cursor(Screen& s, const Sequence& q) {
  const uint16_t n = parameter(q, 0, 1);
  switch (q.final) {
    case 'A':
      move_to(s, s.row - n, s.column);
      break;
    case 'B':
      move_to(s, s.row + n, s.column);
      break;
    case 'C':
      move_to(s, s.row, s.column + n);
      counted(s, s.line_column + n);
      break;
    case 'D':
      move_to(s, s.row, s.column - n);
      counted(s, s.line_column - n);
      break;
    default:  // H and f
      move_to(s, parameter(q, 0, 1) - 1, parameter(q, 1, 1) - 1);
      counted(s, parameter(q, 1, 1) - 1);
      break;
  }
}

// One sequence the terminal knows; false for any other.
bool act(Screen& s, const Sequence& q) {
  if (q.unusual || q.final == 0) return false;
  switch (q.final) {
    case 'm':
      return select_rendition(s, q);
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'f':
      if (q.count > (q.final == 'H' || q.final == 'f' ? 2 : 1)) return false;
      move_cursor(s, q);
      return true;
    case 's':
    case 'u':
      if (q.count > 0) return false;
      if (q.final == 's') {
        s.saved_row = s.row;
        s.saved_column = s.column;
        s.saved_line_column = s.line_column;
      } else {
        move_to(s, s.saved_row, s.saved_column);
        counted(s, s.saved_line_column);
      }
      return true;
    case 'J':
      if (q.count != 1 || q.values[0] != 2) return false;
      clear_cells(s);
      move_to(s, 0, 0);  // the DOS driver homes the cursor too
      counted(s, 0);
      return true;
    case 'K':
      if (q.count > 1 || (q.count == 1 && q.values[0] != 0)) return false;
      for (uint8_t c = s.column; c < kScreenColumns; ++c) s.cells[s.row][c] = ScreenCell{};
      return true;
    default:
      return false;
  }
}

// ESC at `at`; returns where the walk goes on.
const char* escape(Screen& s, const char* text, const char* at) {
  if (at[1] != '[') {  // no sequence: ESC alone is the mark
    note_unknown(s, text, at, at + 1);
    return at + 1;
  }
  const Sequence q = read_sequence(at);
  if (!act(s, q)) note_unknown(s, text, at, q.end);
  return q.end;
}

// A directive at `at` (its '%'): a placeholder of its stated width, the
// letter the formatter prints for a non-conversion, or a narrow mark.
const char* directive(Screen& s, const char* at) {
  FormatDirective d;
  const char* next = format_read_directive(at + 1, d);
  if (format_conversion(d.letter) == FormatConversion::kNone) {
    if (d.letter != '\0') put_cell(s, static_cast<uint8_t>(d.letter), 0);
    return next;
  }
  if (d.width <= 0) {
    mark(s, kMarkDirective);
    return next;
  }
  const auto length = static_cast<int32_t>(next - at);
  for (int32_t i = 0; i < d.width; ++i)
    put_cell(s, i < length ? static_cast<uint8_t>(at[i]) : static_cast<uint8_t>(' '), kStyleField);
  return next;
}

}  // namespace

void screen_clear(Screen& screen) {
  clear_cells(screen);
  screen.row = screen.column = screen.saved_row = screen.saved_column = screen.bottom = 0;
  screen.pen = ScreenCell{};
  screen.scrolled = 0;
  screen.line_column = screen.saved_line_column = 0;
  screen.width = 0;
  screen.bells = screen.unknown = 0;
  screen.findings.fill(ScreenFinding{});
}

void screen_play(Screen& s, const char* text) {
  for (const char* at = text; *at != '\0';) {
    const auto c = static_cast<uint8_t>(*at);
    switch (c) {
      case '\r':
        s.column = 0;
        counted(s, 0);
        break;
      case '\n':
        line_feed(s);
        break;
      case '\t': {
        const int32_t stop = (s.column / kTabStop + 1) * kTabStop;
        counted(s, (s.line_column / kTabStop + 1) * kTabStop);
        if (stop < kScreenColumns) {
          s.column = static_cast<uint8_t>(stop);
        } else {
          s.column = 0;
          line_feed(s);
          s.wrapped[s.row] = true;
        }
        break;
      }
      case '\b':
        if (s.column > 0) --s.column;
        counted(s, s.line_column - 1);
        break;
      case '\f':
        clear_cells(s);
        move_to(s, 0, 0);
        counted(s, 0);
        break;
      case '\a':
        mark(s, kMarkBell);
        if (s.bells < 0xFFFF) ++s.bells;
        break;
      case kEsc:
        at = escape(s, text, at);
        continue;
      case '%':
        at = directive(s, at);
        continue;
      default:
        put_cell(s, c, 0);
        break;
    }
    ++at;
  }
}

uint32_t screen_width(const char* text) {
  static Screen screen;  // 10 KB: kept off the stack of every caller
  screen_clear(screen);
  screen_play(screen, text);
  return screen.width;
}

uint16_t screen_glyph(uint8_t byte) { return kGlyphs[byte]; }

uint8_t screen_glyph_utf8(uint8_t byte, std::span<char, 3> dst) {
  const uint32_t c = kGlyphs[byte];
  if (c < 0x80) {
    dst[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    dst[0] = static_cast<char>(0xC0 | (c >> 6));
    dst[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  dst[0] = static_cast<char>(0xE0 | (c >> 12));
  dst[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  dst[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}
