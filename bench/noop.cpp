// The process floor: a C++ program that does nothing, built like the tools,
// so its run time is what starting and ending a process costs here.
int main() { return 0; }
