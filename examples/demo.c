/* demo.c: counts the lines, words and bytes of a text file.
 *
 * Usage: demo [file]     (reads standard input when no file is named)
 *
 * Braces written in comments, such as { or }, are not counted by the
 * lister, so its listing stays in step with the code.
 */

#include <ctype.h>
#include <stdio.h>

struct counts {
    long lines;
    long words;
    long bytes;
};

/* Adds one character to the running counts. in_word tells whether the
   character before it belonged to a word; the result tells the same of
   this one. */
static int count_char(struct counts *c, int ch, int in_word)
{
    c->bytes++;
    if (ch == '\n')
        c->lines++;
    if (isspace(ch))
        return 0;
    if (!in_word)
        c->words++;
    return 1;
}

/* Reads the stream to its end. A block such as { getc(); } is all it
   needs: one character at a time. */
static void count_stream(FILE *in, struct counts *c)
{
    int ch;
    int in_word = 0;

    while ((ch = getc(in)) != EOF)
        in_word = count_char(c, ch, in_word);
}

int main(int argc, char *argv[])
{
    struct counts total = {0, 0, 0};
    FILE *in = stdin;

    if (argc > 1) {
        in = fopen(argv[1], "r");
        if (in == NULL) {
            fprintf(stderr, "demo: cannot open %s\n", argv[1]);
            return 1;
        }
    }
    count_stream(in, &total);
    printf("%8ld %8ld %8ld\n", total.lines, total.words, total.bytes);
    return 0;
}
