/* The scanner floor: the least work that gives the lister's listing. It
 * reads in 512-byte reads and runs the lister's rules over every byte in one
 * tight loop, writing through the C library's buffered stdout. The benchmark
 * checks that its output equals the lister's byte for byte.
 *
 * The rules, byte by byte: count { } ( ) outside comments, count the comment
 * pairs / * and * / everywhere (by previous and current byte), arm once a
 * brace or comment is open, start echoing at a letter at the top level, end
 * the echo at a '{' with a blank line pair, echo. Only the six marks and
 * Ctrl-Z can change a depth, and a letter matters only while a head may
 * start, which only a mark can change; so one table lookup against a mask
 * sends every other byte down a short path: echo if echoing, remember it.
 *
 * Depths are 16-bit and wrap as the lister's do; characters are unsigned
 * bytes; Ctrl-Z ends the scan. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

static const char kBreak[] = "\r\n\r\n";

enum { kMark = 1, kLetter = 2 };
static unsigned char g_kind[256];

static void make_kinds(void) {
  for (unsigned c = 0; c < 26; ++c) g_kind['a' + c] = g_kind['A' + c] = kLetter;
  for (const char* p = "{}()*/\x1A"; *p != '\0'; ++p) g_kind[(unsigned char)*p] = kMark;
}

int main(int argc, char** argv) {
  static unsigned char buffer[512];
  int fd = argc < 2 ? -1 : open(argv[1], O_RDONLY);
  if (fd < 0) {
    fputs("File missing. Try SIGLIST <filename.ext> \r\n", stdout);
    return 1;
  }
  int16_t braces = 0, parens = 0, comments = 0;
  int armed = 0, echoing = 0;
  unsigned mask = kMark; /* kMark | kLetter while a head may start */
  make_kinds();
  unsigned previous = 0;
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      unsigned c = buffer[i];
      if ((g_kind[c] & mask) == 0) {
        if (echoing) putc_unlocked((int)c, stdout);
        previous = c;
        continue;
      }
      switch (c) {
        case 0x1A:
          goto done;
        case '{':
          if (comments < 1) ++braces;
          if (echoing) { /* also inside a comment */
            fputs(kBreak, stdout);
            echoing = 0;
          }
          break;
        case '}':
          if (comments < 1) --braces;
          break;
        case '(':
          if (comments < 1) ++parens;
          break;
        case ')':
          if (comments < 1) --parens;
          break;
        case '*':
          if (previous == '/') ++comments;
          break;
        case '/':
          if (previous == '*') --comments;
          break;
        default: /* a letter while a head may start */
          echoing = 1;
          break;
      }
      if (braces != 0 || comments != 0) armed = 1;
      mask = armed && !echoing && comments == 0 && braces == 0 ? kMark | kLetter : kMark;
      if (echoing) putc_unlocked((int)c, stdout);
      previous = c;
    }
  }
done:
  close(fd);
  fputs(kBreak, stdout);
  if (braces != 0) fputs("Unbalanced brackets\r\n", stdout);
  if (parens != 0) fputs("Unbalanced parenthesis\r\n", stdout);
  if (comments != 0) fputs("Unbalanced comments\r\n", stdout);
  return 0;
}
