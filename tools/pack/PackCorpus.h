#pragma once
// Sample files of the kinds the game packs, made on the spot (never stored):
// text (source, unit and table files, licence texts), pictures as TGA,
// vertex and index buffers, a chunked model-like file, and a shared library
// read from the system. The decompression benchmark measures on them and the
// decoder tests round-trip smaller versions of them.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Types.h"

struct GPackCorpusFile
{
    std::string Kind;  // "text", "picture", "mesh", "model" or "library"
    std::string Name;
    std::vector<uint8> Data;
};

// The corpus at full size (divisor 1: about 14 MB) or with every file
// about divisor times smaller. Generated files are the same on every run;
// the system's files (licence texts, the C++ run-time library) are left out
// when they cannot be read.
std::vector<GPackCorpusFile> GPackMakeCorpus(int divisor);
