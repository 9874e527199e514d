/* Runs a set of commands in interleaved rounds (A B C A B C ...) and prints
 * the wall time of every run, so that a slow moment of a shared machine hits
 * all the commands of a round alike and per-round ratios stay fair.
 *
 *   interleave ROUNDS COMMANDS
 *
 * COMMANDS holds one command a line: label, directory, program, arguments, all
 * separated by TABs. Every run gets /dev/null as standard input, output and
 * error, and starts in its directory. One untimed warm-up round comes first.
 * Output: "label<TAB>round<TAB>seconds" a run; a run that does not end with
 * status 0 stops everything with status 1. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxCommands = 16, kMaxArgs = 32, kMaxLine = 8192 };

typedef struct {
  char line[kMaxLine];
  char* label;
  char* dir;
  char* argv[kMaxArgs + 1];
} Command;

static Command g_commands[kMaxCommands];

static int parse_commands(const char* path) {
  FILE* f = fopen(path, "r");
  if (f == NULL) return -1;
  int count = 0;
  while (count < kMaxCommands && fgets(g_commands[count].line, kMaxLine, f) != NULL) {
    Command* c = &g_commands[count];
    c->line[strcspn(c->line, "\n")] = '\0';
    char* fields[kMaxArgs + 2];
    int n = 0;
    for (char* p = strtok(c->line, "\t"); p != NULL && n < kMaxArgs + 2; p = strtok(NULL, "\t"))
      fields[n++] = p;
    if (n < 3) continue; /* blank or short line */
    c->label = fields[0];
    c->dir = fields[1];
    for (int i = 2; i < n; ++i) c->argv[i - 2] = fields[i];
    c->argv[n - 2] = NULL;
    ++count;
  }
  fclose(f);
  return count;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Seconds of one run, or -1 when it failed. */
static double run_once(const Command* c) {
  double start = now();
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(c->dir) != 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(c->argv[0], c->argv);
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  double seconds = now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: interleave ROUNDS COMMANDS\n");
    return 2;
  }
  int rounds = atoi(argv[1]);
  int count = parse_commands(argv[2]);
  if (rounds < 1 || count < 1) {
    fprintf(stderr, "interleave: nothing to run\n");
    return 2;
  }
  for (int round = 0; round <= rounds; ++round) {
    for (int i = 0; i < count; ++i) {
      double seconds = run_once(&g_commands[i]);
      if (seconds < 0) {
        fprintf(stderr, "interleave: %s (%s) failed\n", g_commands[i].label, g_commands[i].argv[0]);
        return 1;
      }
      if (round > 0) printf("%s\t%d\t%.9f\n", g_commands[i].label, round, seconds);
    }
  }
  return 0;
}
