// Entry point of the main program (placeholder until start-up is built).
#include <cstdio>

int main() {
    std::puts("TALVOREN: the main program is being built; nothing to run yet.");
    return 0;
}
