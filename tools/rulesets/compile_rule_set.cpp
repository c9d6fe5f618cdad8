// tarn-srs-compile SOURCE.json OUTPUT.srs: compiles one source rule set into the core's
// binary format. Runs at build time for every rule set the program ships.
#include "srs_writer.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: tarn-srs-compile SOURCE.json OUTPUT.srs\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read the source");
        const srs::Bytes bytes = srs::file(nlohmann::json::parse(in));
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write the output");
    } catch (const std::exception& error) {
        std::cerr << "tarn-srs-compile: " << argv[1] << ": " << error.what() << '\n';
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
