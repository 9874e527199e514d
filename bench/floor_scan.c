/* The scanner floor: the least work that gives the lister's listing. It
 * reads in 512-byte reads, as the lister's file slot does, and walks each
 * block with a pointer: a table lookup a byte finds the next byte that needs
 * the rules (a mark, or a letter while a head may start), a sentinel behind
 * the block ends the walk without an end test a byte, and every run of plain
 * bytes between two such bytes is echoed with one copy into an output buffer
 * of our own, written with one system call when full. The benchmark checks
 * that its output equals the lister's byte for byte.
 *
 * The rules, byte by byte: count { } ( ) outside comments, count the comment
 * pairs / * and * / everywhere (by previous and current byte), arm once a
 * brace or comment is open, start echoing at a letter at the top level, end
 * the echo at a '{' with a blank line pair, echo. Depths are 32-bit, as the
 * lister's are; characters are unsigned bytes; Ctrl-Z ends the scan. */
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 512, kOut = 4096 };

static unsigned char g_in[kBlock + 1]; /* one more for the sentinel */
static unsigned char g_out[kOut];
static size_t g_out_n;
static unsigned char g_stop_marks[256]; /* the bytes that need the rules ... */
static unsigned char g_stop_all[256];   /* ... and those while a head may start */

static void flush_out(void) {
  for (size_t at = 0; at < g_out_n;) {
    ssize_t n = write(1, g_out + at, g_out_n - at);
    if (n <= 0) _exit(1);
    at += (size_t)n;
  }
  g_out_n = 0;
}

static inline void put(const unsigned char* p, size_t n) {
  while (n > 0) {
    if (g_out_n == kOut) flush_out();
    size_t take = kOut - g_out_n < n ? kOut - g_out_n : n;
    memcpy(g_out + g_out_n, p, take);
    g_out_n += take;
    p += take;
    n -= take;
  }
}

static void put_byte(unsigned char c) {
  if (g_out_n == kOut) flush_out();
  g_out[g_out_n++] = c;
}

static void put_text(const char* text) { put((const unsigned char*)text, strlen(text)); }

int main(int argc, char** argv) {
  int fd = argc < 2 ? -1 : open(argv[1], O_RDONLY);
  if (fd < 0) {
    put_text("File missing. Try SIGLIST <filename.ext> \r\n");
    flush_out();
    return 1;
  }
  for (const char* p = "{}()*/\x1A"; *p != '\0'; ++p)
    g_stop_marks[(unsigned char)*p] = g_stop_all[(unsigned char)*p] = 1;
  for (unsigned c = 0; c < 26; ++c) g_stop_all['a' + c] = g_stop_all['A' + c] = 1;
  int32_t braces = 0, parens = 0, comments = 0;
  int armed = 0, echoing = 0;
  const unsigned char* stop = g_stop_marks;
  unsigned previous = 0;
  ssize_t n;
  while ((n = read(fd, g_in, kBlock)) > 0) {
    const unsigned char* p = g_in;
    const unsigned char* end = g_in + n;
    g_in[n] = 0x1A; /* a stop in both tables */
    for (;;) {
      const unsigned char* run = p;
      while (!stop[p[0]] && !stop[p[1]] && !stop[p[2]] && !stop[p[3]]) p += 4; /* never past the sentinel */
      while (!stop[*p]) ++p;
      if (p != run) {
        if (echoing) put(run, (size_t)(p - run));
        previous = p[-1];
      }
      if (p == end) break;
      unsigned c = *p++;
      switch (c) {
        case 0x1A:
          goto done;
        case '{':
          if (comments < 1) ++braces;
          if (echoing) { /* also inside a comment */
            put_text("\r\n\r\n");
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
      stop = armed && !echoing && comments == 0 && braces == 0 ? g_stop_all : g_stop_marks;
      if (echoing) put_byte((unsigned char)c);
      previous = c;
    }
  }
done:
  close(fd);
  put_text("\r\n\r\n");
  if (braces != 0) put_text("Unbalanced brackets\r\n");
  if (parens != 0) put_text("Unbalanced parenthesis\r\n");
  if (comments != 0) put_text("Unbalanced comments\r\n");
  flush_out();
  return 0;
}
