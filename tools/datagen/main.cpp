// The content kit: writes Quivra's original content set into a data folder.
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quivra-datagen <data folder>\n");
        return 2;
    }
    return 0;
}
