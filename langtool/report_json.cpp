// langtool report --json: the page's facts for tools and CI.
//
// One object: the files, the counts per table, one entry per row in the
// page's order (table, ID, line, width, whether it fits, its findings), and
// the findings of lines that are no row. Lines end in LF; every text from a
// source is escaped as JSON asks, high bytes as their code page characters.
#include <cstring>

#include "report.h"

namespace {

void json_text(ReportOut& out, const char* text) {
  if (text == nullptr) {
    report_put(out, "null");
    return;
  }
  report_put(out, "\"");
  report_put_json(out, text, std::strlen(text));
  report_put(out, "\"");
}

void json_finding(ReportOut& out, const Report& r, bool in_reference, uint32_t line, bool error,
                  const char* text, bool& first) {
  report_put(out, first ? "" : ",");
  first = false;
  report_put(out, "\n      {\"file\": ");
  json_text(out, in_reference ? r.options.reference : r.options.source);
  report_print(out, ", \"line\": %lu, \"severity\": \"%s\", \"text\": ", line, error ? "error" : "warning");
  json_text(out, text);
  report_put(out, "}");
}

struct JsonAt {
  ReportOut& out;
  const Report& report;
  bool& first;
};

void json_sequence_finding(void* context, bool in_reference, uint32_t line, const char* text) {
  JsonAt& at = *static_cast<JsonAt*>(context);
  json_finding(at.out, at.report, in_reference, line, false, text, at.first);
}

// null, or the line of the first review mark and each mark's note.
void json_review(ReportOut& out, const ReportReview& review) {
  if (review.line == 0) {
    report_put(out, "null");
    return;
  }
  report_print(out, "{\"line\": %lu, \"notes\": [", review.line);
  const char* at = review.notes.data();
  const char* note = nullptr;
  size_t length = 0;
  for (bool first = true; report_next_note(at, note, length); first = false) {
    report_put(out, first ? "\"" : ", \"");
    report_put_json(out, note, length);
    report_put(out, "\"");
  }
  report_put(out, "]}");
}

void json_row(ReportOut& out, const Report& r, const ReportRow& row) {
  report_print(out, "    {\"table\": \"%cM\", \"id\": %u, \"line\": ", row.table, row.id);
  if (row.line == 0) {
    report_put(out, "null");
  } else {
    report_print(out, "%lu", row.line);
  }
  report_print(out, ", \"width\": %lu, \"fits\": %s, \"review\": ", row.width,
               screen_fits(row.width) ? "true" : "false");
  json_review(out, report_review(r, row));
  report_put(out, ", \"findings\": [");
  bool first = true;
  for (const uint16_t f : report_row_findings(r, row)) {
    const ReportFinding& x = r.findings[f];
    json_finding(out, r, x.in_reference, x.line, x.severity == CheckSeverity::kError, x.text.data(), first);
  }
  JsonAt at{out, r, first};
  report_sequence_findings(r, row, json_sequence_finding, &at);
  report_put(out, first ? "]}" : "\n    ]}");
}

}  // namespace

void report_write_json(ReportOut& out, const Report& r) {
  report_put(out, "{\n  \"source\": ");
  json_text(out, r.options.source);
  report_put(out, ",\n  \"reference\": ");
  json_text(out, r.options.reference);
  report_put(out, ",\n  \"tables\": {");
  for (uint16_t t = 0; t < kTables; ++t) {
    const ReportTable& c = r.tables[t];
    report_print(out,
                 "%s\n    \"%s\": {\"translated\": %u, \"same\": %u, \"untranslated\": %u, \"review\": %u, "
                 "\"errors\": %lu, \"warnings\": %lu}",
                 t == 0 ? "" : ",", t == 0 ? "SM" : "CM", c.translated, c.same, c.untranslated, c.review,
                 c.errors, c.warnings);
  }
  report_put(out, "\n  },\n  \"strings\": [");
  for (uint16_t k = 0; k < r.row_count; ++k) {
    report_put(out, k == 0 ? "\n" : ",\n");
    json_row(out, r, r.rows[k]);
  }
  report_put(out, r.row_count == 0 ? "],\n  \"other_findings\": [" : "\n  ],\n  \"other_findings\": [");
  bool first = true;
  for (uint16_t i = 0; i < r.finding_count; ++i) {
    const uint16_t f = r.order[i];
    const ReportFinding& x = r.findings[f];
    if (!r.attached[f])
      json_finding(out, r, x.in_reference, x.line, x.severity == CheckSeverity::kError, x.text.data(), first);
  }
  report_print(out, "%s],\n  \"findings_not_kept\": %lu\n}\n", first ? "" : "\n  ", r.findings_dropped);
}
