#pragma once
// The packers of the packed-asset cache, one per entity kind: each reads the
// source asset at sourcePath and writes its packed payload into out.
// GEngine::PackEntity dispatches to them through a table indexed by kind.
//
// One rule for a source a packer cannot use: the packer throws, never stops
// or logs itself. A source it refuses throws GPackError (the file and the
// reason, located where the packer refused it); a read error of its input
// throws the reader's GError. The cache discards what was written, so a
// failed pack never leaves a cached file that counts as valid, and passes
// the error on: the resource table decides, logging it and using its
// fallback where it has one, otherwise stopping with the packer's located
// message (OpenPackedOrStop, OpenPackedOrWarn in Cache.h).

#include "core/base/Error.h"
#include "core/io/Stream.h"

// A source refused by its packer: Text is "<file>: <reason>" (or the
// packer's own wording), Source/Line/Function the packer's log location.
struct GPackError : GError
{
    const char* Source;
    int Line;
    const char* Function;

    GPackError(const char* source, int line, const char* function, const GError& text)
        : GError(text), Source(source), Line(line), Function(function)
    {
    }
};

// Throws a GPackError whose text is format filled with the arguments.
[[noreturn]] void ThrowPackError(const char* source, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void PackTexture(GStream& out, const char* sourcePath);
void PackModel(GStream& out, const char* sourcePath);
void PackMaterial(GStream& out, const char* sourcePath);
void PackAnim(GStream& out, const char* sourcePath);
void PackWave(GStream& out, const char* sourcePath);
void PackWaterMaterial(GStream& out, const char* sourcePath);
