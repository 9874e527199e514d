/* The compiler's floor: the reads and writes a compile of the language
 * cannot do without, and a table-driven CRC of each table, with no parsing.
 *
 *   floor_compile [--replace] SOURCE LOG LOG_BYTES TABLE OFFSET_BYTES STRING_BYTES [TABLE ...]
 *
 * It reads the system file, opens the source and creates the log; then, for
 * each table: creates it, writes a 256-byte header, reads the whole source
 * in 512-byte reads (the compiler's file slot), writes the offset table and
 * the strings of the sizes given, reads the file back and runs the CRC over
 * it, and writes the 2-byte trailer. Last the log gets its bytes. The bytes
 * written are zeros: a floor's cost does not depend on them.
 *
 * With --replace it keeps the tables whole as a compiler that replaces them
 * must: a lock file beside them for the run, each table written under a
 * scratch name and synced to the disk before it is closed, both renamed into
 * place once both are written, and the directory synced behind each rename. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

enum { kBlock = 512, kHeader = 256, kMaxFile = 1 << 17 };

static uint16_t g_crc_table[256];
static unsigned char g_file[kMaxFile]; /* a table's bytes, zero; also where it is read back */

static void make_crc_table(void) {
  for (unsigned high = 0; high < 256; ++high) {
    unsigned r = high << 8;
    for (int round = 0; round < 8; ++round) r = (r & 0x8000u) != 0 ? (r << 1) ^ 0x1021u : r << 1;
    g_crc_table[high] = (uint16_t)r;
  }
}

static int g_replace;

static void die(const char* what) {
  perror(what);
  exit(1);
}

static void put(int fd, const unsigned char* bytes, size_t n) {
  if (write(fd, bytes, n) != (ssize_t)n) die("write");
}

static void read_source(int fd) {
  static unsigned char block[kBlock];
  if (lseek(fd, 0, SEEK_SET) != 0) die("lseek");
  while (read(fd, block, kBlock) > 0) {
  }
}

static void scratch_name(char* dst, size_t size, const char* name) {
  if ((size_t)snprintf(dst, size, "%s.scratch", name) >= size) die("name");
}

static void table(int source, const char* name, size_t offsets, size_t strings) {
  if (kHeader + offsets + strings > kMaxFile) die("table size");
  char scratch[4096];
  scratch_name(scratch, sizeof scratch, name);
  int fd = open(g_replace ? scratch : name, O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) die(name);
  put(fd, g_file, kHeader);
  read_source(source);
  put(fd, g_file, offsets);
  put(fd, g_file, strings);
  if (lseek(fd, 0, SEEK_SET) != 0) die("lseek");
  size_t total = 0;
  ssize_t n;
  while ((n = read(fd, g_file + total, kMaxFile - total)) > 0) total += (size_t)n;
  uint16_t r = 0;
  for (size_t i = 0; i < total; ++i) r = (uint16_t)(((r << 8) | g_file[i]) ^ g_crc_table[r >> 8]);
  for (int zero = 0; zero < 2; ++zero) r = (uint16_t)((r << 8) ^ g_crc_table[r >> 8]);
  const unsigned char trailer[2] = {(unsigned char)(r >> 8), (unsigned char)r};
  put(fd, trailer, 1);
  put(fd, trailer + 1, 1);
  for (size_t i = 0; i < total; ++i) g_file[i] = 0;
  if (g_replace && fsync(fd) != 0) die("fsync");
  if (close(fd) != 0) die("close");
}

/* Both tables written: each renamed into place, the directory synced. */
static void put_in_place(char** names, int count) {
  for (int i = 0; i < count; ++i) {
    char scratch[4096];
    scratch_name(scratch, sizeof scratch, names[i]);
    if (rename(scratch, names[i]) != 0) die("rename");
    int dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0) die("fsync of the directory");
    close(dir);
  }
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--replace") == 0) {
    g_replace = 1;
    --argc;
    ++argv;
  }
  if (argc < 7 || (argc - 4) % 3 != 0) {
    fputs(
        "usage: floor_compile [--replace] SOURCE LOG LOG_BYTES TABLE OFFSET_BYTES STRING_BYTES [TABLE ...]\n",
        stderr);
    return 2;
  }
  int lock = -1;
  if (g_replace) {
    lock = open("FLOOR.LCK", O_RDWR | O_CREAT, 0666);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) die("lock");
  }
  make_crc_table();
  static unsigned char system_file[4096];
  int sys = open("vorn.sys", O_RDONLY);
  if (sys < 0) die("vorn.sys");
  while (read(sys, system_file, sizeof system_file) > 0) {
  }
  close(sys);
  int source = open(argv[1], O_RDONLY);
  if (source < 0) die(argv[1]);
  int log = open(argv[2], O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (log < 0) die(argv[2]);
  char* names[8];
  int tables = 0;
  for (int at = 4; at + 2 < argc && tables < 8; at += 3) {
    table(source, argv[at], strtoul(argv[at + 1], NULL, 10), strtoul(argv[at + 2], NULL, 10));
    names[tables++] = argv[at];
  }
  if (g_replace) put_in_place(names, tables);
  put(log, g_file, strtoul(argv[3], NULL, 10));
  close(log);
  close(source);
  if (lock >= 0) {
    unlink("FLOOR.LCK");
    close(lock);
  }
  return 0;
}
