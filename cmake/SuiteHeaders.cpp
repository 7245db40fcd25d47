// Holds the precompiled headers the test suites share; it runs nothing.
int main() { return 0; }
