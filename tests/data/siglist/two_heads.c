/* demo */
int add(int a, int b)
{
    return a + b;
}
void show(char *s) /* print */
{
    if (s) { puts(s); }
}
