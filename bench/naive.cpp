// SPDX-License-Identifier: MIT
// What the program would cost written the obvious C++ way: iostreams,
// dynamically linked. For the README's comparison only.
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>

static std::string h;

static long field(const char *key, int width) {
    size_t i = h.find(key);
    if (i == std::string::npos || i > 254)
        return 0;
    long v = 0;
    for (int k = 0; k < width; k++) {
        size_t p = i + 3 + k;
        v = v * 10 + (p < h.size() && h[p] != ' ' ? h[p] - '0' : 0);
    }
    return v;
}

int main(int argc, char **argv) {
    if (argc < 2 || !*argv[1])
        return 1;
    std::ifstream f(argv[1], std::ios::binary);
    h.resize(256);
    if (!f.read(&h[0], 256))
        return 2;
    std::string name = argv[1];
    std::cout << name << ";" << std::flush;
    std::cout << std::lround((field("+X", 5) + field("-X", 5)) / 10.0) << " x " << std::flush;
    std::cout << std::lround((field("+Y", 5) + field("-Y", 5)) / 10.0) << "mm;" << std::flush;
    std::cout << field("ST", 7) << ";" << std::flush;
    std::cout << "\r\n" << std::flush;
}
