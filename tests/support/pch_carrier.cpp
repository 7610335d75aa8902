// Builds the precompiled headers that the test programs share; it runs no test itself.
int main() { return 0; }
