#pragma once
// The packers of the packed-asset cache, one per entity kind: each reads the
// source asset at sourcePath and writes its packed payload into out.
// GEngine::PackEntity dispatches to them through a table indexed by kind.
//
// A packer reports a broken source in one of three ways: our own invariant
// or a malformed local asset stops the program; a read error of its input
// throws GError; a packer that logs its own warning (the sound packer)
// throws GPackRefused afterwards. In the last two cases the cache discards
// what was written, so a failed pack never leaves a cached file that counts
// as valid.

#include "core/io/Stream.h"

// Thrown by a packer that has already reported why it could not pack.
struct GPackRefused
{
};

void PackTexture(GStream& out, const char* sourcePath);
void PackModel(GStream& out, const char* sourcePath);
void PackMaterial(GStream& out, const char* sourcePath);
void PackAnim(GStream& out, const char* sourcePath);
void PackWave(GStream& out, const char* sourcePath);
void PackWaterMaterial(GStream& out, const char* sourcePath);
