/* Makes the benchmark's inputs, the same bytes on every machine: a fixed
 * seed drives a small generator of our own, so nothing depends on the C
 * library's rand() or on files found on the machine.
 *
 *   gen_inputs lang DIR CAPACITY   DIR/BENCH.LXT and DIR/bench.po
 *   gen_inputs c FILE BYTES        a C source of at least BYTES bytes
 *
 * lang: a language with 1000 string IDs in each table (0..999; every 7th ID
 * on an N line, which both tables take), whose decoded strings, each with
 * its terminating zero, fill the string area of CAPACITY bytes of each table
 * to within a few bytes. The strings carry every kind of escape the source
 * syntax has. bench.po holds the same decoded strings (msgid SMnnn or CMnnn),
 * for the message compiler we compare against. Prints the two table sizes
 * the compiler must report: "S=<bytes> C=<bytes>".
 *
 * c: modules of plausible C (header comment, includes, defines, a struct,
 * prototypes, globals, functions with nested blocks), braces and comments
 * balanced, so the lister keeps finding heads to the end. A few string
 * literals hold a lone parenthesis, as real code does. Prints the size. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t g_state = 0x5EEDB0A7D15C0DEULL;

static uint64_t next_random(void) { /* splitmix64 */
  uint64_t z = (g_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
static int below(int n) { return (int)(next_random() % (uint64_t)n); }
static int between(int lo, int hi) { return lo + below(hi - lo + 1); }
static int chance(int percent) { return below(100) < percent; }
static const char* pick(const char* const* list, int count) { return list[below(count)]; }
#define PICK(list) pick(list, (int)(sizeof(list) / sizeof(list[0])))

static void die(const char* what) {
  fprintf(stderr, "gen_inputs: %s\n", what);
  exit(1);
}

/* ---------------------------------------------------------------- language */

enum { kIds = 1000, kMaxText = 130, kMaxLine = 250 };

static const char* const kWords[] = {
    "Enter",   "your",    "password",   "message",  "area",    "file",     "download", "upload",
    "the",     "to",      "of",         "new",      "mail",    "for",      "node",     "sysop",
    "Please",  "select",  "conference", "quit",     "menu",    "time",     "left",     "minutes",
    "bytes",   "user",    "name",       "not",      "found",   "Sorry",    "access",   "denied",
    "Press",   "any",     "key",        "continue", "Reading", "scanning", "echo",     "netmail",
    "private", "public",  "reply",      "forward",  "delete",  "kill",     "%s",       "%d",
    "%5u",     "[Y/n]",   "(more)",     "--",       "up",      "down",     "protocol", "batch",
    "Goodbye", "welcome", "caller",     "#",        "today",   "limit",    "exceeded", "Chat"};

/* One table entry: the decoded text and the source form of it. */
typedef struct {
  char decoded[kMaxText + 1];
  int length;            /* decoded bytes, terminator not counted */
  char source[kMaxLine]; /* what stands behind the ID token on the line */
  int bare;              /* written without quotes */
} Entry;

typedef struct {
  Entry* entry;
  int source_length;
} TextOut;

static void put_source(TextOut* out, const char* s) {
  size_t n = strlen(s);
  if ((size_t)out->source_length + n >= sizeof out->entry->source) die("source form too long");
  memcpy(out->entry->source + out->source_length, s, n + 1);
  out->source_length += (int)n;
}

static void put_decoded(TextOut* out, char c) {
  out->entry->decoded[out->entry->length++] = c;
  out->entry->decoded[out->entry->length] = '\0';
}

/* One escape, worth `room` decoded bytes at most; returns the bytes it gave.
 * A doubled backslash is always followed by a letter: a quote right behind
 * it would not close the string. An octal escape is followed by a blank, so
 * no digit runs on into it. */
static int put_escape(TextOut* out, int room, int bare) {
  static const char kOctalLetters[] = "ACEGHMOVZacegmotxz!?";
  char spelled[8];
  switch (below(8)) {
    case 0:
      put_source(out, "\\n");
      put_decoded(out, '\n');
      return 1;
    case 1:
      put_source(out, below(2) ? "\\t" : "\\T");
      put_decoded(out, '\t');
      return 1;
    case 2:
      put_source(out, "\\r");
      put_decoded(out, '\r');
      return 1;
    case 3:
      if (bare) break;
      put_source(out, "\\\"");
      put_decoded(out, '"');
      return 1;
    case 4:
      if (room < 2) break;
      put_source(out, "\\\\x");
      put_decoded(out, '\\');
      put_decoded(out, 'x');
      return 2;
    case 5:
      if (room < 2 || bare) break;
      {
        char c = kOctalLetters[below((int)sizeof kOctalLetters - 1)];
        snprintf(spelled, sizeof spelled, "\\%o ", (unsigned)(unsigned char)c);
        put_source(out, spelled);
        put_decoded(out, c);
        put_decoded(out, ' ');
        return 2;
      }
    case 6:
      put_source(out, "\\q");
      put_decoded(out, 'q');
      return 1;
    default:
      put_source(out, "\\%");
      put_decoded(out, '%');
      return 1;
  }
  put_source(out, "\\N");
  put_decoded(out, '\n');
  return 1;
}

/* Fills e with a text of exactly `length` decoded bytes. */
static void make_text(Entry* e, int length) {
  TextOut out = {e, 0};
  memset(e, 0, sizeof *e);
  e->bare = length > 0 && length < 40 && chance(12);
  const char* joiner = e->bare ? (below(2) ? "-" : ".") : " ";
  while (e->length < length) {
    int room = length - e->length;
    if (e->length > 0 && room > 1 && chance(7)) { /* no LF last: the peer refuses a text ending in one */
      put_escape(&out, room, e->bare);
      continue;
    }
    const char* word = PICK(kWords);
    if (e->length > 0) {
      put_source(&out, joiner);
      put_decoded(&out, joiner[0]);
      if (--room == 0) break;
    }
    for (const char* p = word; *p != '\0' && room > 0; ++p, --room) {
      char piece[2] = {*p, '\0'};
      if (e->bare && (*p == '"' || *p == ',')) piece[0] = '_';
      put_source(&out, piece);
      put_decoded(&out, piece[0]);
    }
  }
  if (e->length != length) die("text length missed");
  if (e->bare && e->source[0] == '"') die("bare text begins with a quote");
}

/* Draws a length for each of `count` entries so that their sizes (length
 * plus terminator) add up to exactly `total`. */
static void draw_lengths(int* lengths, int count, long total) {
  long sum = 0;
  long mean = total / count - 1;
  for (int i = 0; i < count; ++i) {
    int lo = (int)(mean - 45 > 0 ? mean - 45 : 0), hi = (int)(mean + 45);
    if (hi > kMaxText) hi = kMaxText;
    lengths[i] = chance(1) ? 0 : between(lo, hi);
    sum += lengths[i] + 1;
  }
  for (int i = 0; sum != total; i = (i + 1) % count) {
    if (sum < total && lengths[i] < kMaxText) {
      ++lengths[i];
      ++sum;
    }
    if (sum > total && lengths[i] > 0) {
      --lengths[i];
      --sum;
    }
  }
}

static int is_shared(int id) { return id % 7 == 3; } /* on an N line */

static void write_lxt_line(FILE* f, char letter, int id, const Entry* e) {
  static const char* const kGaps[] = {" ", "  ", "\t", ", ", " \t"};
  char line[kMaxLine + 40];
  const char* format = chance(20) ? "%cM%03d%s" : "%cM%d%s";
  int n =
      snprintf(line, sizeof line, format, chance(5) ? letter + 32 : letter, id, e->length ? PICK(kGaps) : "");
  if (e->length > 0) n += snprintf(line + n, sizeof line - (size_t)n, e->bare ? "%s" : "\"%s\"", e->source);
  if (n > 255) die("language line longer than a line buffer");
  fprintf(f, "%s\r\n", line);
}

static void write_po_text(FILE* f, const Entry* e) {
  fputc('"', f);
  for (int i = 0; i < e->length; ++i) {
    char c = e->decoded[i];
    if (c == '\n')
      fputs("\\n", f);
    else if (c == '\t')
      fputs("\\t", f);
    else if (c == '\r')
      fputs("\\r", f);
    else if (c == '"' || c == '\\')
      fprintf(f, "\\%c", c);
    else
      fputc(c, f);
  }
  fputs("\"\n", f);
}

static void write_po_entry(FILE* f, char letter, int id, const Entry* e) {
  fprintf(f, "msgid \"%cM%03d\"\nmsgstr ", letter, id);
  write_po_text(f, e);
  fputc('\n', f);
}

static FILE* open_in(const char* dir, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  FILE* f = fopen(path, "wb");
  if (f == NULL) die("cannot create an output file");
  return f;
}

/* Section comments every so often, as a hand-kept language file has. */
static void maybe_comment(FILE* f, int id, const char* table) {
  if (id % 50 != 0) return;
  fprintf(f, "\r\n; ---- %s strings %d to %d ----\r\n", table, id, id + 49);
  if (id % 200 == 0) fputs("\t; keep the IDs in order; the menus refer to them by number\r\n", f);
}

static int make_language(const char* dir, long capacity) {
  static Entry shared[kIds], own_s[kIds], own_c[kIds];
  static int lengths[kIds];
  const long fill_s = capacity - 1, fill_c = capacity - 2; /* within a few bytes of full */
  int shared_count = 0;
  long shared_bytes = 0;
  for (int id = 0; id < kIds; ++id)
    if (is_shared(id)) {
      make_text(&shared[id], between(10, 90));
      shared_bytes += shared[id].length + 1;
      ++shared_count;
    }
  const int own_count = kIds - shared_count;
  Entry* own[2] = {own_s, own_c};
  const long fill[2] = {fill_s, fill_c};
  for (int t = 0; t < 2; ++t) {
    draw_lengths(lengths, own_count, fill[t] - shared_bytes);
    for (int id = 0, k = 0; id < kIds; ++id)
      if (!is_shared(id)) make_text(&own[t][id], lengths[k++]);
  }

  FILE* lxt = open_in(dir, "BENCH.LXT");
  fputs(
      "; Benchmark language: every ID of both tables in use, the string areas full.\r\n"
      ";\r\n; S lines feed the SM table, C lines the CM table, N lines both.\r\n",
      lxt);
  for (int id = 0; id < kIds; ++id) {
    maybe_comment(lxt, id, "SM and shared");
    write_lxt_line(lxt, is_shared(id) ? 'N' : 'S', id, is_shared(id) ? &shared[id] : &own_s[id]);
  }
  for (int id = 0; id < kIds; ++id) {
    maybe_comment(lxt, id, "CM");
    if (!is_shared(id)) write_lxt_line(lxt, 'C', id, &own_c[id]);
  }
  if (fclose(lxt) != 0) die("cannot write BENCH.LXT");

  FILE* po = open_in(dir, "bench.po");
  fputs(
      "msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: bench 1\\n\"\n\"MIME-Version: 1.0\\n\"\n"
      "\"Content-Type: text/plain; charset=ASCII\\n\"\n\"Content-Transfer-Encoding: 8bit\\n\"\n\n",
      po);
  for (int id = 0; id < kIds; ++id) write_po_entry(po, 'S', id, is_shared(id) ? &shared[id] : &own_s[id]);
  for (int id = 0; id < kIds; ++id) write_po_entry(po, 'C', id, is_shared(id) ? &shared[id] : &own_c[id]);
  if (fclose(po) != 0) die("cannot write bench.po");
  printf("S=%ld C=%ld\n", fill_s, fill_c);
  return 0;
}

/* ---------------------------------------------------------------------- C */

static const char* const kPrefixes[] = {"msg",  "file", "user", "node", "mail", "area", "echo",
                                        "chat", "door", "menu", "net",  "log",  "cfg",  "term"};
static const char* const kVerbs[] = {"open",  "read",  "write", "send",  "scan",  "find", "load", "save",
                                     "parse", "check", "count", "close", "flush", "pack", "show", "init"};
static const char* const kNouns[] = {"header", "index", "entry", "queue", "buffer", "record", "table",
                                     "packet", "line",  "block", "list",  "name",   "stamp",  "flags"};
static const char* const kTypes[] = {"int",          "long",   "unsigned",        "char *",
                                     "const char *", "size_t", "struct record *", "unsigned char",
                                     "short",        "void *"};
static const char* const kLocals[] = {"i", "n", "len", "pos", "count", "rc", "p", "q", "total", "limit"};
static const char* const kTalk[] = {"returns the number of bytes moved",    "caller holds the lock",
                                    "never fails once the table is set up", "see the notes in the header",
                                    "the buffer must hold a whole record",  "keeps the old entry on error",
                                    "called once per line of input",        "zero means no limit"};

typedef struct {
  FILE* f;
  long bytes;
} COut;

static void emit(COut* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void emit(COut* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(out->f, format, args);
  va_end(args);
  if (n < 0) die("cannot write the C file");
  out->bytes += n;
}

static void indent(COut* out, int depth) {
  for (int i = 0; i < depth; ++i) emit(out, "    ");
}

static void make_name(char* dst, size_t size) {
  snprintf(dst, size, "%s_%s_%s", PICK(kPrefixes), PICK(kVerbs), PICK(kNouns));
}

static void emit_expression(COut* out) {
  switch (below(5)) {
    case 0:
      emit(out, "%s + %d", PICK(kLocals), between(1, 64));
      break;
    case 1:
      emit(out, "%s(%s, %s)", PICK(kVerbs), PICK(kLocals), PICK(kLocals));
      break;
    case 2:
      emit(out, "(%s & 0x%02X) != 0", PICK(kLocals), between(1, 255));
      break;
    case 3:
      emit(out, "%s[%s] - '0'", PICK(kLocals), PICK(kLocals));
      break;
    default:
      emit(out, "%s * %s / %d", PICK(kLocals), PICK(kLocals), between(2, 9));
      break;
  }
}

static void emit_statement(COut* out, int depth) {
  char name[64];
  indent(out, depth);
  switch (below(7)) {
    case 0:
      emit(out, "%s = ", PICK(kLocals));
      emit_expression(out);
      emit(out, ";\n");
      break;
    case 1:
      make_name(name, sizeof name);
      emit(out, "rc = %s(%s, sizeof(%s));\n", name, PICK(kLocals), PICK(kNouns));
      break;
    case 2:
      /* A lone parenthesis in a literal: the lister counts it, as it should. */
      emit(out, "log_printf(\"%s %s%s\\n\", %s);\n", PICK(kVerbs), chance(3) ? "(" : "", "%d", PICK(kLocals));
      break;
    case 3:
      emit(out, "/* %s */\n", PICK(kTalk));
      break;
    case 4:
      emit(out, "if (%s == NULL)\n", PICK(kLocals));
      indent(out, depth + 1);
      emit(out, "return -1;\n");
      break;
    case 5:
      emit(out, "%s->%s = %s;\n", PICK(kLocals), PICK(kNouns), PICK(kLocals));
      break;
    default:
      emit(out, "++%s;\n", PICK(kLocals));
      break;
  }
}

static void emit_block(COut* out, int depth, int statements);

static void emit_compound(COut* out, int depth) {
  indent(out, depth);
  switch (below(4)) {
    case 0:
      emit(out, "if (");
      emit_expression(out);
      emit(out, ") {\n");
      break;
    case 1:
      emit(out, "for (%s = 0; %s < %s; %s++) {\n", "i", "i", PICK(kLocals), "i");
      break;
    case 2:
      emit(out, "while (%s > 0) {\n", PICK(kLocals));
      break;
    default:
      emit(out, "switch (%s) {\n", PICK(kLocals));
      for (int k = between(1, 3); k > 0; --k) {
        indent(out, depth);
        emit(out, "case %d:\n", between(0, 40));
        emit_statement(out, depth + 1);
        indent(out, depth + 1);
        emit(out, "break;\n");
      }
      indent(out, depth);
      emit(out, "default:\n");
      indent(out, depth + 1);
      emit(out, "break;\n");
      indent(out, depth);
      emit(out, "}\n");
      return;
  }
  emit_block(out, depth + 1, between(1, 4));
  indent(out, depth);
  if (chance(25)) {
    emit(out, "} else {\n");
    emit_block(out, depth + 1, between(1, 3));
    indent(out, depth);
  }
  emit(out, "}\n");
}

static void emit_block(COut* out, int depth, int statements) {
  for (int i = 0; i < statements; ++i) {
    if (depth < 4 && chance(22))
      emit_compound(out, depth);
    else
      emit_statement(out, depth);
  }
}

static void emit_parameters(COut* out) {
  int count = below(4);
  if (count == 0) {
    emit(out, "void");
    return;
  }
  for (int i = 0; i < count; ++i) {
    const char* type = PICK(kTypes);
    size_t n = strlen(type);
    emit(out, "%s%s%s%s", i ? ", " : "", type, type[n - 1] == '*' ? "" : " ", PICK(kNouns));
  }
}

static void emit_function(COut* out) {
  char name[64];
  make_name(name, sizeof name);
  if (chance(35)) /* a declaration ahead of the comment: the listing shows both */
    emit(out, chance(50) ? "static long %s_%s_seen;\n" : "#define %s_%s_SIZE 64\n", PICK(kPrefixes),
         PICK(kNouns));
  if (chance(70)) {
    emit(out, "/*\n * %s - %s %s.\n", name, PICK(kVerbs), PICK(kNouns));
    for (int k = below(3); k > 0; --k) emit(out, " * Note: %s.\n", PICK(kTalk));
    emit(out, " */\n");
  }
  const char* type = PICK(kTypes);
  size_t n = strlen(type);
  if (chance(50))
    emit(out, "%s%s%s\n%s(", chance(40) ? "static " : "", type, "", name);
  else
    emit(out, "%s%s%s%s(", chance(40) ? "static " : "", type, type[n - 1] == '*' ? "" : " ", name);
  emit_parameters(out);
  emit(out, chance(60) ? ")\n{\n" : ") {\n");
  if (chance(70)) {
    indent(out, 1);
    emit(out, "int %s = 0, %s = 0;\n", PICK(kLocals), PICK(kLocals));
  }
  emit_block(out, 1, between(1, 6));
  indent(out, 1);
  emit(out, "return %s;\n}\n\n", PICK(kLocals));
}

static void emit_module(COut* out, int number) {
  char name[64];
  emit(out, "/* %s%d.c -- %s the %s of a %s.\n *\n * Part of the board's tool set; %s.\n */\n\n",
       PICK(kPrefixes), number, PICK(kVerbs), PICK(kNouns), PICK(kNouns), PICK(kTalk));
  emit(out, "#include <stdio.h>\n#include <string.h>\n#include \"%s.h\"\n\n", PICK(kPrefixes));
  for (int k = between(1, 4); k > 0; --k)
    emit(out, "#define %s_MAX_%d %d\n", PICK(kPrefixes), k, between(8, 4096));
  emit(out, "\ntypedef struct %s_%d {\n", PICK(kNouns), number);
  for (int k = between(2, 5); k > 0; --k) emit(out, "    %s %s%d;\n", "long", PICK(kNouns), k);
  emit(out, "} %s_%d_t;\n\n", PICK(kNouns), number);
  for (int k = between(3, 10); k > 0; --k) {
    make_name(name, sizeof name);
    emit(out, "%s %s(", PICK(kTypes), name);
    emit_parameters(out);
    emit(out, ");\n");
  }
  emit(out, "\nstatic int %s_%s_%d = %d;\n\n", PICK(kPrefixes), PICK(kNouns), number, between(0, 99));
  for (int k = between(3, 9); k > 0; --k) emit_function(out);
}

static int make_c(const char* path, long bytes) {
  COut out = {fopen(path, "wb"), 0};
  if (out.f == NULL) die("cannot create the C file");
  for (int number = 1; out.bytes < bytes; ++number) emit_module(&out, number);
  if (fclose(out.f) != 0) die("cannot write the C file");
  printf("%ld\n", out.bytes);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "lang") == 0) return make_language(argv[2], atol(argv[3]));
  if (argc == 4 && strcmp(argv[1], "c") == 0) return make_c(argv[2], atol(argv[3]));
  fprintf(stderr, "usage: gen_inputs lang DIR CAPACITY | gen_inputs c FILE BYTES\n");
  return 2;
}
