int f(void)
{
    g((1);
