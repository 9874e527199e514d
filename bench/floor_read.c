/* The read floor: the least a lister must do, reading the whole file in
 * 512-byte reads (the size of one buffered file slot) and nothing else. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  static unsigned char buffer[512];
  if (argc < 2) return 1;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  unsigned long total = 0;
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) total += (unsigned long)n;
  close(fd);
  printf("%lu\n", total);
  return 0;
}
