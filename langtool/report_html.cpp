// langtool report: the HTML page.
//
// How this works: the page is written top to bottom in one pass over the
// gathered report. Its style sheet and its one small script are fixed texts
// of this file; the page's policy lets the browser run that script alone
// (by its hash) and load nothing at all, so a page mailed or attached stays
// what it was written as. Every byte that comes from a source, a file name
// or a finding goes through report_put_html.
#include <cstring>

#include "report.h"
#include "text.h"

namespace {

// The class names are a contract with the functions below: open_run builds f0 to f15 and g0 to g15
// from colour numbers, put_marks uses mk with bel, unk or dir. The wrap and mk marks have zero
// width and are drawn out of the flow, so they shift no column. The screen is 80ch of content box
// with its padding outside, which is what puts the orange right border at column 80.
constexpr char kStyle[] =
    "body{font:15px/1.45 system-ui,sans-serif;margin:0 1.5em 3em;color:#1b1b1b;background:#fafafa}"
    "h1{font-size:1.5em;margin:.8em 0 .2em}h2{font-size:1.05em;margin:0 0 .4em}"
    "a{color:#0645ad}:focus-visible{outline:3px solid #c05000;outline-offset:2px}"
    "[hidden]{display:none!important}"
    "table.counts{border-collapse:collapse;margin:.6em 0}"
    "table.counts th,table.counts td{border:1px solid #bbb;padding:.2em .6em;text-align:right}"
    "table.counts th:first-child{text-align:left}"
    ".bar{width:12em;height:.9em;background:#ddd;border:1px solid #888}"
    ".bar span{display:block;height:100%;background:#2a7a2a}"
    "#filters{margin:.8em 0}#filters button{font:inherit;padding:.2em .8em;margin-right:.3em}"
    "#filters button[aria-pressed=true]{background:#1b1b1b;color:#fff}"
    ".row{border-top:1px solid #ccc;padding:.8em 0}"
    ".pair{display:flex;flex-wrap:wrap;gap:1.2em}"
    ".side{margin:0;min-width:0}.side figcaption{font-weight:600;margin-bottom:.2em}"
    "code.written{display:block;font:13px/1.4 monospace;background:#eee;color:#1b1b1b;padding:.2em .4em;"
    "margin-bottom:.3em;white-space:pre-wrap;overflow-wrap:anywhere;max-width:80ch}"
    "pre.screen{font:14px/1.2 'DejaVu Sans Mono',monospace;background:#000;color:#b0b0b0;margin:0;"
    "padding:.3em 0 .3em 1.2em;width:80ch;box-sizing:content-box;border-right:3px solid #e0a000;"
    "white-space:pre;overflow:hidden}"
    "pre.screen.over{outline:3px solid #d00000}"
    ".overflow{color:#a00000;font-weight:600;margin:.3em 0}"
    "p.none{font:14px/1.2 'DejaVu Sans Mono',monospace;width:80ch;margin:0;padding:.3em 0 .3em 1.2em;"
    "border:1px dashed #888;color:#444}"
    ".wrap{display:inline-block;width:0;position:relative}"
    ".wrap::before{content:'\\21AA';position:absolute;left:-1em;color:#e0a000}"
    ".mk{display:inline-block;width:0;position:relative}"
    ".mk::before{position:absolute;left:-.15em;top:-.1em;font-size:.7em;line-height:1}"
    ".mk.bel::before{content:'\\266A';color:#ff0}.mk.unk::before{content:'\\25C6';color:#f0f}"
    ".mk.dir::before{content:'\\25B4';color:#0ff}"
    ".fd{text-decoration:underline dotted #0ff}"
    ".b{font-weight:700}.u{text-decoration:underline}.k{font-style:italic}"
    ".findings{margin:.4em 0 0;padding-left:1.2em}.findings li{font:13px/1.4 monospace}"
    ".error{color:#a00000}.warning{color:#7a4a00}"
    "div.review{margin:.4em 0 0;padding:.2em .6em;border-left:4px solid #c05000;background:#fff4e5}"
    "div.review ul{margin:.2em 0 0;padding-left:1.2em}div.review li{font:13px/1.4 monospace}"
    ".f0{color:#000}.f1{color:#e04040}.f2{color:#20b020}.f3{color:#c08020}.f4{color:#6070ff}"
    ".f5{color:#d040d0}.f6{color:#20b0b0}.f7{color:#b0b0b0}.f8{color:#808080}.f9{color:#ff7070}"
    ".f10{color:#60ff60}.f11{color:#ffff60}.f12{color:#8090ff}.f13{color:#ff70ff}.f14{color:#60ffff}"
    ".f15{color:#fff}"
    ".g0{background:#000}.g1{background:#e04040}.g2{background:#20b020}.g3{background:#c08020}"
    ".g4{background:#6070ff}.g5{background:#d040d0}.g6{background:#20b0b0}.g7{background:#b0b0b0}"
    ".g8{background:#808080}.g9{background:#ff7070}.g10{background:#60ff60}.g11{background:#ffff60}"
    ".g12{background:#8090ff}.g13{background:#ff70ff}.g14{background:#60ffff}.g15{background:#fff}";

// Shows the filter buttons, and on a press hides the rows without its class.
constexpr char kScript[] =
    "(function(){var n=document.getElementById('filters');n.hidden=false;"
    "var b=n.querySelectorAll('button');"
    "function show(f){document.querySelectorAll('.row').forEach(function(r){"
    "r.hidden=f!=='all'&&!r.classList.contains(f);});"
    "b.forEach(function(x){x.setAttribute('aria-pressed',x.dataset.f===f?'true':'false');});}"
    "b.forEach(function(x){x.addEventListener('click',function(){show(x.dataset.f);});});})();";
// base64 of the SHA-256 of kScript, for the page's policy; the browser
// test fails if the two ever part.
constexpr char kScriptHash[] = "sha256-EesKMvjhLRITeEl8ESm423oNWHBmmyU0YyHZQ51EG3w=";

// Indexed by table number, in the same order as Report::tables: 0 is SM, 1 is CM.
constexpr const char* kTableNames[kTables] = {"SM", "CM"};

// The text must be non-null and end in NUL, since its length is taken with strlen.
void html(ReportOut& out, const char* text) { report_put_html(out, text, std::strlen(text)); }

// Table 'S' with ID 7 gives "SM007"; an ID above 999 takes more digits. put_row uses the result as
// the section's id and as its link target, so a change of format changes the page's anchors.
const char* row_name(std::span<char> dst, const ReportRow& row) {
  (void)buf_print(dst, "%cM%03u", row.table, row.id);
  return dst.data();
}

// Writes "name:line". options.reference is null without a reference, so in_reference may be true
// only when one was given.
void put_where(ReportOut& out, const Report& r, bool in_reference, uint32_t line) {
  // The name goes through html instead of report_print: it needs escaping, and report_print
  // formats into a fixed line of 512 bytes, which a long path could fill.
  html(out, in_reference ? r.options.reference : r.options.source);
  report_print(out, ":%lu", line);
}

// Writes one list item, so the caller must have a list open. Any severity other than kError is
// shown as a warning.
void put_finding(ReportOut& out, const Report& r, const ReportFinding& f) {
  const bool error = f.severity == CheckSeverity::kError;
  report_print(out, "<li class=\"%s\">", error ? "error" : "warning");
  put_where(out, r, f.in_reference, f.line);
  report_put(out, error ? ": error: " : ": warning: ");
  html(out, f.text.data());
  report_put(out, "</li>");
}

void put_counts(ReportOut& out, const Report& r) {
  report_put(
      out,
      "<table class=\"counts\"><caption>Strings per table</caption><tr><th scope=\"col\">Table</th>"
      "<th scope=\"col\">Translated</th><th scope=\"col\">Same as the reference</th>"
      "<th scope=\"col\">Untranslated</th><th scope=\"col\">Needs review</th><th scope=\"col\">Errors</th>"
      "<th scope=\"col\">Warnings</th><th scope=\"col\">Progress</th></tr>");
  for (uint16_t t = 0; t < kTables; ++t) {
    const ReportTable& c = r.tables[t];
    const uint32_t total = uint32_t{c.translated} + c.same + c.untranslated;
    // Tenths of a percent in whole numbers, rounded down: 2 of 3 gives 2000 / 3 = 666, shown as
    // 66.6%. The product fits 32 bits even for 65535 strings, and an empty table gives 0.0%
    // instead of dividing by zero.
    const uint32_t tenths =
        total == 0 ? 0 : uint32_t{c.translated} * 1000 / total;  // 100.0 only when all are
    report_print(out, "<tr><th scope=\"row\">%s</th><td>%u</td><td>%u</td><td>%u</td><td>%u</td><td>%lu</td>",
                 kTableNames[t], c.translated, c.same, c.untranslated, c.review, c.errors);
    report_print(out,
                 "<td>%lu</td><td><div class=\"bar\" role=\"progressbar\" aria-valuemin=\"0\" "
                 "aria-valuemax=\"100\" aria-valuenow=\"%lu.%lu\" aria-label=\"%s translated\">"
                 "<span style=\"width:%lu.%lu%%\"></span></div> %lu.%lu%%</td></tr>",
                 c.warnings, tenths / 10, tenths % 10, kTableNames[t], tenths / 10, tenths % 10, tenths / 10,
                 tenths % 10);
  }
  report_put(out, "</table>");
}

// One run of cells drawn alike: colour classes and style.
void open_run(ReportOut& out, const ScreenCell& cell) {
  // Works out the colours as shown, in the order bold, reverse, conceal, and leaves a span open
  // that the caller must close. Bold moves a colour from 0-7 to its bright twin in 8-15, so 1
  // becomes class f9.
  uint8_t fg = cell.foreground;
  uint8_t bg = cell.background;
  if (cell.style & kStyleBold) fg = static_cast<uint8_t>(fg + 8);
  // Swapping after bold makes the bright colour the background: foreground 7 on 0, bold and
  // reversed, comes out as f0 on g15.
  if (cell.style & kStyleReverse) {
    const uint8_t swap = fg;
    fg = bg;
    bg = swap;
  }
  // Conceal comes last so that it takes the background left by the swap. The glyphs stay in the
  // page, drawn in the colour behind them.
  if (cell.style & kStyleConceal) fg = bg;
  report_print(out, "<span class=\"f%u g%u", fg, bg);
  if (cell.style & kStyleBold) report_put(out, " b");
  if (cell.style & kStyleUnderline) report_put(out, " u");
  // Blinking text is shown in italics: the style sheet gives class k that look and no animation.
  if (cell.style & kStyleBlink) report_put(out, " k");
  if (cell.style & kStyleField) report_put(out, " fd");
  report_put(out, "\">");
}

// Marks and glyphs are left out of the comparison, because put_screen_row writes them cell by cell
// inside the run.
bool same_run(const ScreenCell& a, const ScreenCell& b) {
  return a.foreground == b.foreground && a.background == b.background && a.style == b.style;
}

// The marks are bits, so one cell can have several, and each gets its own empty span ahead of the
// cell's glyph.
void put_marks(ReportOut& out, uint8_t marks) {
  if (marks & kMarkBell) report_put(out, "<span class=\"mk bel\" title=\"bell (BEL)\"></span>");
  if (marks & kMarkUnknown)
    report_put(out, "<span class=\"mk unk\" title=\"a sequence the terminal does not know\"></span>");
  if (marks & kMarkDirective)
    report_put(out, "<span class=\"mk dir\" title=\"a directive without a width\"></span>");
}

// Writes one screen row as runs of like cells and ends it with LF, which the pre element keeps. A
// row of nothing but default cells still gives its LF, so the rows below stay at their height.
void put_screen_row(ReportOut& out, const Screen& s, uint8_t r) {
  const auto& cells = s.cells[r];
  uint8_t end = kScreenColumns;
  while (end > 0 && cells[end - 1] == ScreenCell{}) --end;  // blank cells at the end are the screen's own
  if (s.wrapped[r]) report_put(out, "<span class=\"wrap\" title=\"wrapped past column 80\"></span>");
  // Has no step of its own: c jumps to the end of the run at the bottom. A cell matches itself, so
  // each pass takes at least one cell and the loop ends. Five cells of one colour followed by
  // three of another give two spans, c going 0, 5, 8.
  for (uint8_t c = 0; c < end;) {
    open_run(out, cells[c]);
    uint8_t k = c;
    for (; k < end && same_run(cells[k], cells[c]); ++k) {
      put_marks(out, cells[k].marks);
      const char glyph = static_cast<char>(cells[k].glyph);
      // A zero glyph is written as a space, so the cells after it keep their columns.
      report_put_html(out, glyph == '\0' ? " " : &glyph, 1);
    }
    report_put(out, "</span>");
    c = k;
  }
  report_put(out, "\n");
}

// Writes the figure of one side of a row: the string as written, then as the screen shows it. The
// Screen is static and shared by all calls, so the function must not be entered again while it is
// running.
void put_side(ReportOut& out, const Report& r, const ReportRow& row, bool source) {
  static Screen screen;
  const char* text = report_text(r, row, source);
  // report_text gives "" for a missing string as well as an empty one, so has is what tells them
  // apart: an empty string still gets its screen, a missing one gets "(none)".
  const bool has = (source ? r.source : r.reference).has[row.index][row.id];
  const uint32_t line = source ? row.line : row.reference_line;
  report_print(out, "<figure class=\"side %s\"><figcaption>%s", source ? "src" : "ref",
               source ? (r.options.reference != nullptr ? "Translation" : "String") : "Reference");
  // A missing string has no line to point to, so the place is written only for one that exists.
  if (has) {
    report_put(out, ", ");
    put_where(out, r, !source, line);
  }
  report_put(out, "</figcaption>");
  if (!has) {
    report_put(out, "<p class=\"none\">(none)</p></figure>");
    return;
  }
  const char* written = report_written(r, row, source);
  report_put(out, "<code class=\"written\">");
  report_put_html(out, written, std::strlen(written));
  report_put(out, "</code>");
  // The screen still holds the previous string's cells and width, so it must be cleared before
  // this one is played. Width, bottom and cells are read only after the play.
  screen_clear(screen);
  screen_play(screen, text);
  const bool fits = screen_fits(screen.width);
  // The parser drops a line break right behind <pre>: the one written here, not the first row's.
  report_print(out, "<pre class=\"screen%s\">\n", fits ? "" : " over");
  // bottom is the last row to show, not a count, so even an empty string gets one row.
  for (uint8_t k = 0; k <= screen.bottom; ++k) put_screen_row(out, screen, k);
  report_put(out, "</pre>");
  if (!fits)
    report_print(out,
                 "<p class=\"overflow\">&#9888; reaches column %lu: past the screen's %u columns, the board "
                 "wraps it</p>",
                 screen.width, kScreenColumns);
  report_put(out, "</figure>");
}

// What put_sequence_finding needs besides its arguments, passed through the void pointer of
// ReportTake. It holds references, so both objects must outlive the call it is handed to.
struct PageAt {
  ReportOut& out;
  const Report& report;
};

// A ReportTake: context must point to a PageAt. These findings carry no severity, so each is
// written as a warning.
void put_sequence_finding(void* context, bool in_reference, uint32_t line, const char* text) {
  PageAt& at = *static_cast<PageAt*>(context);
  report_put(at.out, "<li class=\"warning\">");
  put_where(at.out, at.report, in_reference, line);
  report_put(at.out, ": warning: ");
  html(at.out, text);
  report_put(at.out, "</li>");
}

// The translator's review marks above the row's line, each note as its own item.
void put_review(ReportOut& out, const Report& r, const ReportReview& review) {
  report_put(out, "<div class=\"review\"><strong>Needs review</strong>, marked on ");
  put_where(out, r, false, review.line);
  const char* at = review.notes.data();
  const char* note = nullptr;
  size_t length = 0;
  bool any = false;
  // The list is opened by the first note, not before the loop, so marks without text leave no
  // empty list. Notes "a" and "b" give one list of two items.
  while (report_next_note(at, note, length)) {
    report_put(out, any ? "<li>" : "<ul><li>");
    any = true;
    // Notes are parted by LF inside one buffer, so the length marks the end of this one; strlen
    // would run on into the next.
    report_put_html(out, note, length);
    report_put(out, "</li>");
  }
  if (any) report_put(out, "</ul>");
  report_put(out, "</div>");
}

void put_row(ReportOut& out, const Report& r, const ReportRow& row) {
  std::array<char, 16> name;
  (void)row_name(name, row);
  // Findings of check and of the screen both count, and either alone makes the row a problem and
  // opens the list below.
  const bool problem = row.finding_count + row.screen_findings > 0;
  // A string equal to the reference's counts as untranslated here, so that filter shows it
  // together with the missing ones.
  const bool untranslated = row.kind == ReportKind::kUntranslated || row.kind == ReportKind::kSame;
  // Indexed by the value of ReportKind, so the entries must keep the enum's order and number. The
  // first is never printed, as kOwn is skipped below.
  const char* kinds[] = {"", "translated", "the same as the reference", "untranslated",
                         "not in the reference"};
  const ReportReview& review = report_review(r, row);
  // The classes problem, untranslated, changed and review must match the data-f values of the
  // filter buttons, which the script looks up in the class list. A row with none of them shows
  // under All alone.
  report_print(out, "<section class=\"row%s%s%s%s\" id=\"%s\" aria-labelledby=\"h-%s\">",
               problem ? " problem" : "", untranslated ? " untranslated" : "",
               row.kind == ReportKind::kTranslated ? " changed" : "", review.line != 0 ? " review" : "",
               name.data(), name.data());
  report_print(out, "<h2 id=\"h-%s\"><a href=\"#%s\">%s</a>", name.data(), name.data(), name.data());
  if (row.kind != ReportKind::kOwn) report_print(out, " &middot; %s", kinds[static_cast<int>(row.kind)]);
  if (review.line != 0) report_put(out, " &middot; needs review");
  report_put(out, "</h2>");
  if (review.line != 0) put_review(out, r, review);
  report_put(out, "<div class=\"pair\">");
  if (r.options.reference != nullptr) put_side(out, r, row, false);
  put_side(out, r, row, true);
  report_put(out, "</div>");
  if (problem) {
    report_put(out, "<ul class=\"findings\">");
    for (const uint16_t f : report_row_findings(r, row)) put_finding(out, r, r.findings[f]);
    // Lives on the stack, which is enough because report_sequence_findings is handed the pointer
    // for this call.
    PageAt at{out, r};
    report_sequence_findings(r, row, put_sequence_finding, &at);
    report_put(out, "</ul>");
  }
  report_put(out, "</section>\n");
}

// Writes the findings that no row shows, and nothing at all when there are none. Dropped findings
// alone are enough to open the section, so their count is not lost.
void put_other_findings(ReportOut& out, const Report& r) {
  bool any = r.findings_dropped > 0;
  for (uint16_t i = 0; i < r.finding_count && !any; ++i) any = !r.attached[i];
  if (!any) return;
  report_put(out, "<section class=\"other\"><h2>Findings on lines of no string</h2><ul class=\"findings\">");
  for (uint16_t i = 0; i < r.finding_count; ++i) {
    // order turns a position into a finding's number, and attached is indexed by that number, not
    // by i. With order 2, 0, 1 and finding 0 attached, findings 2 and 1 are written, in that
    // order.
    const uint16_t f = r.order[i];
    if (!r.attached[f]) put_finding(out, r, r.findings[f]);
  }
  if (r.findings_dropped > 0)
    report_print(out, "<li>and %lu findings more, not kept</li>", r.findings_dropped);
  report_put(out, "</ul></section>\n");
}

}  // namespace

// Writes the page in one pass. It neither calls report_flush nor looks at out.failed; both are
// left to the caller.
void report_write_html(ReportOut& out, const Report& r) {
  report_put(out, "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n");
  // The policy must stand ahead of the style and script elements, since a policy in a meta element
  // does not cover what comes before it.
  report_print(out,
               "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
               "style-src 'unsafe-inline'; script-src '%s'\">\n",
               kScriptHash);
  report_put(out, "<meta name=\"viewport\" content=\"width=device-width\">\n<title>");
  html(out, r.options.source);
  report_put(out, ": strings as the board shows them</title>\n<style>");
  report_put(out, kStyle);
  report_put(out, "</style></head>\n<body>\n<header><h1>");
  html(out, r.options.source);
  report_put(out, "</h1><p>");
  if (r.options.reference != nullptr) {
    report_put(out, "Against the reference ");
    html(out, r.options.reference);
  } else {
    report_put(out, "No reference: each string is the language's own");
  }
  report_put(out,
             ". Marks on the screens: &#9834; bell, &#9670; a sequence the terminal does not know, "
             "&#9652; a directive without a width; a dotted underline is a directive's field; the "
             "orange edge is column 80.</p>\n");
  put_counts(out, r);
  // The buttons start hidden and the script uncovers them, so a browser without scripts shows
  // every row and no dead buttons. All starts pressed because no row is hidden until a button is.
  report_put(out,
             "<nav id=\"filters\" aria-label=\"Which strings to show\" hidden>"
             "<button type=\"button\" data-f=\"all\" aria-pressed=\"true\">All</button>"
             "<button type=\"button\" data-f=\"problem\" aria-pressed=\"false\">Problems</button>"
             "<button type=\"button\" data-f=\"untranslated\" aria-pressed=\"false\">Untranslated</button>"
             "<button type=\"button\" data-f=\"changed\" aria-pressed=\"false\">Changed</button>"
             "<button type=\"button\" data-f=\"review\" aria-pressed=\"false\">Needs review</button></nav>"
             "</header>\n<main>\n");
  put_other_findings(out, r);
  for (uint16_t k = 0; k < r.row_count; ++k) put_row(out, r, r.rows[k]);
  // The script comes after the buttons and rows because it looks up the filters element as soon as
  // it runs. Nothing may be written between the tags but kScript itself: the hash covers the
  // element's exact text, and one added line break would make the browser refuse it.
  report_put(out, "</main>\n<script>");
  report_put(out, kScript);
  report_put(out, "</script>\n</body></html>\n");
}
