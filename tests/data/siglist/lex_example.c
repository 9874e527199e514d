#include <stdio.h>

static const char *brace = "{";

int menu_key(int c)
{
    return c == '}' ? 1 : 0;   /* } closes the menu */
}

void menu_show(void)
{
    puts("Menu: {a} add, {q} quit");
}
