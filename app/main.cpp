// Quivra's entry point: start-up, the main loop and shutdown.
#include <cstdio>

int main() {
    std::puts("Quivra 0.5Z18: the engine library is being built; the program does not start a game yet.");
    return 0;
}
