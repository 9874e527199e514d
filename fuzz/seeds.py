#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into corpus/<target>/.

Each seed is built in the input layout its target decodes (see the comment
at the top of each fuzz_*.cpp), so the seeds start the fuzzers on the
behaviours that matter: the worked listings, every formatter quirk, line
ends and buffer limits, token edges, and compiles that pass, give up and
fill the disk. Run it from anywhere; it replaces the seeds it names and
leaves other files (inputs the fuzzers found) alone.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def crlf(text):
    return text.replace("\n", "\r\n").encode("latin-1")


# --- fuzz_lister and fuzz_lex: mode byte, [u16 read budget], [u8 repeat, x256 with mode bit 32], file bytes ---
def file_seed(target, name, body, mode=0, budget=None, repeat=None):
    if repeat is not None and repeat > 255:
        mode |= 32
        repeat //= 256
    head = bytes([mode])
    if budget is not None:
        head += struct.pack("<H", budget)
    if repeat is not None:
        head += bytes([repeat])
    put(target, name, head + body)


def lister(name, body, **layout):
    file_seed("fuzz_lister", name, body, **layout)


EXAMPLE1 = crlf("/* demo */\nint add(int a, int b)\n{\n    return a + b;\n}\n"
                "void show(char *s) /* print */\n{\n    if (s) { puts(s); }\n}\n")
lister("empty", b"")
lister("example_heads", EXAMPLE1)
lister("unbalanced_body", crlf("int f(void)\n{\n    g((1);\n"))
lister("comment_marks", crlf("/*/ x /* /* */ */ int g(void) { /* { */ }\n*/ int h() {}\n/* /* */\n"))
lister("stray_brace_high_bytes", b"}\xe9t\xe9 _init(void) { }\n{ printf(\"{\"); }\n9lives() {}\n")
lister("include_then_head", crlf("/* header */\n#include <stdio.h>\nstatic int x;\nint main(void)\n{ return 0; }\ntail text\n"))
lister("ctrl_z_stops", b"/* a */ int f() {}\x1a int g( {")
lister("depth_wraps", b"{((", mode=2, repeat=33024)
lister("heads_cross_buffers", b"/**/int f(int a,\r\n      int b)\r\n{ }\r\n", mode=2, repeat=60)
lister("read_budget", EXAMPLE1, mode=1, budget=40)
lister("usage_no_name", b"int f() {}", mode=4)
lister("usage_missing_file", b"int f() {}", mode=8)
lister("usage_short_pool", b"int f() {}", mode=16)



# --- fuzz_lex: the lister's layout ---
def lex(name, body, **layout):
    file_seed("fuzz_lex", name, body, **layout)


lex("empty", b"")
lex("example_heads", EXAMPLE1)
lex("literals", crlf("char *s = \"{\\\"/*\";\nint f(int c) { return c == '}' || c == '\\''; }\n"
                     "char *t = \"a\\\n{\";\nint u = '{;\nint g(void) {}\n"))
lex("comments", crlf("/* /* */ int f(void) { // }\n}\n// a \\\n } b\n/*/ x */ int g() {}\n/* open"))
lex("directives", crlf("  /* c */ # define X {\n#define Y ( \\\n  {\n#error don't {\nint f(void)\n{\n#if A\n}\n"
                       "#endif\n}\nx \\\n#{\n}\n"))
lex("stray_closers", crlf("}\n)\nint f(void) {\n  if (a) {\n  }\n  {\n"))
lex("deep_levels", b"{\n{\n" + b"{" * 64 + b"}" * 64 + b"\n")
lex("levels_wrap_the_ring", b"{(\n", mode=2, repeat=200)
lex("ctrl_z_stops", b"/* a */ int f() {}\x1a int g( {")
lex("heads_cross_buffers", b"#define H \\\r\n 1\r\nint f(int a,\r\n      int b)\r\n{ \"}\" }\r\n", mode=2, repeat=60)
lex("read_budget", EXAMPLE1, mode=1, budget=40)
lex("binary", bytes(range(256)) * 2)
lex("splices", b"int f(void) /\\\n* { *\\\r\n/\n{\n}\n#def\\\nine X {\n/\\\n/ }\nint g(void) {}\n")
CONDITIONAL = crlf("#ifdef __cplusplus\nextern \"C\" {\n#endif\nint f(int x) {\n#ifdef A\n if (x) {\n#elif B\n"
                   " if (!x) {\n#else\n {\n#endif\n }\n}\n#if 0\nint dead(void) { {\n#endif\n#ifdef W\n"
                   "int w(void) {\n#else\nint w(a) char a; {\n#endif\n return 0;\n}\n#else\n#endif\n#if X\n{\n")
lex("conditional", CONDITIONAL)
lex("proto_conditional", CONDITIONAL, mode=4)
lex("proto_old_style", crlf("static int old(a, b, p) char a; float b; int *p;\n{ return 0; }\nstruct s { int a; };\n"
                             "int t[] = {1};\nint\n#if WIDE\nwide(long a)\n#else\nnarrow(a) int a;\n#endif\n{}\n"),
    mode=4)
lex("proto_directive_literal", b"#if KEY == 'x' /* { */ || D(\"a  { b\")\nint f(void) {}\n#endif\n", mode=4)
lex("proto_groups_deep", b"#if A\n" * 70 + b"int f(void) {}\n" + b"#endif\n" * 70, mode=4)

# --- fuzz_format: u16 size, mode, count, args, format ---
def num(v):
    return b"\x00" + struct.pack("<i", v)


def small(v):
    return b"\x01" + struct.pack("<b", v)


def text(s):
    s = s.encode("latin-1")
    return b"\x02" + bytes([len(s)]) + s


def long_text(c, n):
    return b"\x03" + c.encode("latin-1") + struct.pack("<H", n)


def fmt(name, size, args, form, printers=False):
    put("fuzz_format", name,
        struct.pack("<H", size) + bytes([1 if printers else 0, len(args)]) + b"".join(args) + form.encode("latin-1"))


fmt("signs_and_fill", 400, [small(-5), small(-42), small(-42), small(7), small(5), small(3)],
    "%d|%6d|%05d|%03d|%-3d|%-05d|")
fmt("bases_16bit", 400, [small(-1), num(255), small(-1), num(8), num(35), num(36), num(1295)],
    "%u %x %X %o %a %A %la")
fmt("grouping", 400, [num(999), num(1000), num(-1234), num(1000), num(0x9C40), num(43210), num(1234567),
                      num(1234), num(0xABCD), num(2097151)],
    "%,d %,d %,d %8,d %8,d %8,lu %,lu %08,d %,x %,lo")
fmt("bit31", 400, [num(-2147483647), num(-2147483647), num(-1), num(-2147483648), num(-2147483648),
                   num(-70000), num(2147483647)],
    "%lu %8lu %lx %ld %5ld %ld %ld")
fmt("chars_strings", 400, [num(ord("S")), num(ord("S")), num(0), text("ab"), text("ab"), text("ab"),
                           num(ord("S")), num(12), num(5)],
    "%c%3c%3c|%5s|%-5s|%05s|%%|%5q|%2d|%cM%-3d  |SM%03d")
fmt("out_of_order", 400, [num(5)], "%l,d %L %,l %-,d %0-5d %lc")
fmt("cut_small_buffer", 6, [num(1234567)], "abc%,lu def")
fmt("empty_and_one", 0, [num(1)], "%d")
fmt("one_byte", 1, [text("x")], "%s")
fmt("long_text_work_buffer", 400, [long_text("z", 1000), text("tail")], "%s|%-310s|", printers=True)
fmt("wide_width", 400, [num(1), num(2)], "%32767d%40000d%-65535u")
fmt("ends_in_directive", 400, [num(1)], "abc%-08,l")
fmt("wrong_kinds_missing", 300, [text("t"), num(7)], "%d %s %s %d %c", printers=True)


# --- fuzz_read_line: mode, [budget], steps (line sizes, 0xFE position, 0xFF one byte), file bytes ---
def size_byte(n):
    return bytes([n + 4])


def lines(name, body, sizes, raw=False, budget=None):
    mode = (1 if raw else 0) | (2 if budget is not None else 0) | ((len(sizes) - 1) << 2)
    head = bytes([mode])
    if budget is not None:
        head += struct.pack("<H", budget)
    put("fuzz_read_line", name, head + b"".join(sizes) + body)


lines("crlf_and_eof_mark", b"AB\r\n\x1a", [size_byte(235)])
lines("crlf_only", b"\r\n", [size_byte(235)])
lines("no_line_end", b"AB", [size_byte(235)])
lines("high_cr_inside", b"A\x8dB\x8d\r\nC\n", [size_byte(235)])
lines("size_one", b"xyz\n", [size_byte(1)])
lines("size_zero_and_negative", b"xyz\n", [size_byte(0), size_byte(-4)])
lines("exact_limit", b"abc\r\nxyz\nabcd\n", [size_byte(4)])
lines("raw_slot", b"one\r\ntwo\r\n\x1athree", [size_byte(3)], raw=True)
lines("read_budget", b"first line\r\nsecond line\r\n", [size_byte(20)], budget=15)
lines("mixed_sizes_long_line", b"L" * 600 + b"\r\n" + b"s\r\n" * 5, [size_byte(2), size_byte(3), b"\xf1", b"\xf4"])
lines("only_eof_marks", b"\x1a\x1a\x1a", [size_byte(10)])
lines("size_two", b"a\r\n\r\nbc\n\x0d\x0a", [size_byte(2)])
TELL, BYTE = b"\xfe", b"\xff"
lines("bytes_between_lines", b"x" * 700 + b"\r\n\x1aq\x8d\r\nend", [size_byte(100), BYTE, TELL, b"\xf3"])


# --- fuzz_token: switch, set length+bytes, base, three sizes, text ---
def token(name, switch, dset, base, sizes, body):
    put("fuzz_token", name, bytes([switch, len(dset)]) + dset + bytes([base]) + bytes(sizes) + body)


token("initial_set_switch", ord("/"), b" \t,+", 10, (39, 39, 39), b"ENGLISH/X LANG+2 /a/b 123abc")
token("source_set", 0, b" ,\t", 10, (39, 39, 39), b"S12 Hello, world  65537 -5 12")
token("octal_hex", 0, b" ", 16, (8, 8, 8), b"777 778 1F 12A 4294967296 ZZ zz")
token("long_set", ord("-"), b"abcdefghijklmnopqrstuvw", 36, (5, 5, 5), b"xyz-q-r abc*? 999999999999")
token("paths", ord("-"), b" ", 8, (39, 4, 39), b"C:\\DIR\\SUB/NAME.LXT -a-b-")
token("switch_is_backslash", ord("\\"), b",", 2, (1, 1, 1), b"A\\b\\c\\ 101/x")
token("empty_dsts", ord("/"), b"", 0, (0, 0, 0), b"/x/y//z NAME")
token("high_bytes", 0xE9, b"\xe9\xff ", 0xF8 + 7, (39, 39, 39), b"\xe9a\xe9b \xff\xe1z C:")


# --- fuzz_compile: mode, u16 work area selector, [3-byte budget], [repeat], [3-byte read error], source ---
def compile_seed(name, source, work=45533, budget=None, repeat=None, read_error=None):
    mode = (1 if budget is not None else 0) | (2 if repeat is not None else 0) | (4 if read_error is not None else 0)
    head = bytes([mode]) + struct.pack("<H", work)
    if budget is not None:
        head += struct.pack("<I", budget)[:3]
    if repeat is not None:
        head += bytes([repeat])
    if read_error is not None:
        head += struct.pack("<I", read_error)[:3]
    put("fuzz_compile", name, head + source)


def table_parts(strings):
    """The byte ranges of a table file's header, offset table and string block
    for {id: text} (plain texts), and the file's whole size with its trailer."""
    highest = max(strings)
    table = 2 * highest + 4
    block = sum(len(t) + 1 for t in strings.values())
    return [("header", 0, 256), ("table", 256, 256 + table), ("strings", 256 + table, 256 + table + block)], \
        256 + table + block + 2


with open(os.path.join(ROOT, "examples", "english.lxt"), "rb") as f:
    ENGLISH = f.read()
with open(os.path.join(ROOT, "tests", "data", "langcomp", "syntax.lxt"), "rb") as f:
    SYNTAX = f.read()
compile_seed("example_language", ENGLISH)
compile_seed("syntax_mix", SYNTAX)
compile_seed("empty_source", b"")
compile_seed("escapes", crlf('S1 "\\101\\18\\0x\\q\\\\ \\"in\\" \\tT\\N\\400"\nC2 "unterminated \\\nN3 bare,next\nS4 "end\\\\"" tail\n'))
compile_seed("numerator_s", crlf("S1 one\nS1000 too far\nC1 kept\n"))
compile_seed("numerator_c", crlf("S1 one\nC65537 wraps to one\n"))
compile_seed("unused_ids", crlf("SM10 ten\nSM20 twenty\nCM9 nine\nNM999 last\n"))
compile_seed("strings_too_large", b"NM1 " + b"x" * 250 + b"\r\n", work=0, repeat=80)
compile_seed("disk_full_header", crlf("S1 a\nC1 b\n"), budget=100)
# The example's SM table has IDs to 43 and 1025 bytes of strings: the budget
# runs out in the middle of its string block.
compile_seed("disk_full_strings", ENGLISH, budget=256 + (2 * 43 + 4) + 1025 // 2)
compile_seed("long_line_and_zero_bytes", b"S1 " + b"y" * 300 + b"S2 rest\r\nS3 a\x00b\r\n\x00S4 gone\r\nC\x1a1 mark\r\n")

# Full-disk cuts in each part of both table files, at its first, middle and
# last byte. The log holds less than its 512-byte buffer until the end, so the
# write budget counts the table files' bytes alone: the SLN, then the CLN.
CUT_SOURCE = crlf("SM1 hello\nSM2 world\nSM3 again\nCM1 x\nCM2 yz\n")
S_PARTS, S_SIZE = table_parts({1: "hello", 2: "world", 3: "again"})
C_PARTS, C_SIZE = table_parts({1: "x", 2: "yz"})
for letter, parts, before in (("s", S_PARTS, 0), ("c", C_PARTS, S_SIZE)):
    for part, begin, end in parts:
        for where, at in (("first", begin), ("middle", (begin + end) // 2), ("last", end - 1)):
            compile_seed("disk_full_%s_%s_%s" % (letter, part, where), CUT_SOURCE, budget=before + at)

# Failed reads: in the source during the S pass, in the SLN's read-back, in
# the source during the C pass, and past every read (the run is whole).
SOURCE_SIZE = len(CUT_SOURCE)
compile_seed("read_error_s_pass", CUT_SOURCE, read_error=SOURCE_SIZE // 2)
compile_seed("read_error_s_read_back", CUT_SOURCE, read_error=SOURCE_SIZE + (S_SIZE - 2) // 2)
compile_seed("read_error_c_pass", CUT_SOURCE, read_error=2 * SOURCE_SIZE + S_SIZE - 2 - 10)
compile_seed("read_error_c_read_back", CUT_SOURCE, read_error=2 * SOURCE_SIZE + S_SIZE - 2 + 100)
compile_seed("read_error_never", CUT_SOURCE, read_error=1 << 20)
compile_seed("read_error_example_language", ENGLISH, read_error=len(ENGLISH) + 700)


# --- fuzz_check: mode byte (1 --strict, 2 a reference follows, 4 --allow-same), [u16 source length], source, reference ---
def check_seed(name, source, reference=None, strict=False, allow_same=False):
    mode = (1 if strict else 0) | (4 if allow_same else 0)
    if reference is None:
        put("fuzz_check", name, bytes([mode]) + source)
    else:
        put("fuzz_check", name, bytes([mode | 2]) + struct.pack("<H", len(source)) + source + reference)


check_seed("example_alone", ENGLISH)
check_seed("example_against_itself", ENGLISH, ENGLISH, allow_same=True)
check_seed("slips", crlf('SM1 "open\nSM1 twice\nXM2 other\nSM1000 far\nSM3 "%d of %s"\nSM4 "100% \\q"\n'),
           strict=True)
check_seed("directives_against_reference", crlf('SM1 "%s has %d"\nSM2 "%c"\nCM3 "x"\n'),
           crlf('SM1 "%d has %s"\nSM2 "%c"\nSM5 "more"\n'))
check_seed("controls_and_code_page", b'SM1 "\x1b]0;title\x07 \x81\xe1"\r\nSM2 \x00\x7f\r\n' + b"S" * 300 + b"\r\n")

# --- fuzz_encode: the string's bytes (a zero byte ends it) ---
put("fuzz_encode", "plain", b"Hello, world")
put("fuzz_encode", "quotes_and_backslashes", b'say "\\hi\\" \\')
put("fuzz_encode", "line_end_bytes", b"\r\n\x1a\x8d\t end")
put("fuzz_encode", "octal_then_digit", b"\x01" + b"7" + b"\x08" + b"01")
put("fuzz_encode", "every_byte", bytes(range(1, 256)))
put("fuzz_encode", "long_bare", b"x" * 250)
put("fuzz_encode", "leading_delimiters", b" ,\tlead")
# The S table's string area of the default compiler (65533 - 2000 bytes,
# terminators included) filled exactly, and by one byte more, which check
# must name as the compiler's give-up. (Larger than libFuzzer's -max_len,
# so they serve the replay.)
FILL = b"".join(b"SM%d " % i + b"x" * 245 + b"\r\n" for i in range(258))  # 258 strings of 246 bytes
check_seed("string_area_full", FILL + b"SM258 " + b"y" * 64 + b"\r\n")
check_seed("string_area_one_over", FILL + b"SM258 " + b"y" * 65 + b"\r\n")

# --- fuzz_screen: the string's bytes (to the first zero byte) ---
def screen(name, data):
    put("fuzz_screen", name, data)


screen("sm042", b"\x1b[1mNew\x1b[0m files since your last call:\r\n")
screen("every-sequence", b"\x1b[1;4;5;7;8;31;42mA\x1b[39;49m\x1b[0mB\x1b[2A\x1b[3B\x1b[4C\x1b[5D\x1b[10;20H"
       b"\x1b[f\x1b[s\x1b[u\x1b[2J\x1b[K\x0c\x07\x08\t\r\n")
screen("unknown-and-broken", b"\x1b]0;title\x07\x1b[?25l\x1b[5n\x1b[38;5;1m\x1b[1 q\x1bc\x1b[12\r\x1b[")
screen("directives", b"%d %-20s %5ld %% %q %,lu 100%")
screen("wrap-and-scroll", b"x" * 200 + b"\r\n" * 30 + b"\x1b[99;99Hx\x1b[99C\x1b[99D")
screen("tabs-and-backspace", b"\t" * 12 + b"x\x08\x08\x08" + b"\x08" * 90 + b"y")
screen("all-bytes", bytes(range(1, 256)))
