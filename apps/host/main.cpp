#include <cstdio>
int main() { std::puts("orvx-host"); return 0; }
