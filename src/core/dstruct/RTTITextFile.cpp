// The reflection text format's entry points: records loaded from and saved
// to files (through a temporary file that replaces the old one), read from
// and written to streams, and carried in "rt_t" chunks.

#include <memory>
#include <string>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/dstruct/RTTIPrivate.h"
#include "core/dstruct/Tokenizer.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"

bool GRTTI::LoadVariablesAsText(const char* fileName, const GRTTITypeDesc* descriptor, void* object,
                                const GRTTIUnits* units)
{
    GTokenizer tokenizer(fileName);
    return ReadFileText(tokenizer, fileName, descriptor, object, units);
}

bool GRTTI::LoadVariablesAsText(const char* fileName, const void* bytes, uint32 size,
                                const GRTTITypeDesc* descriptor, void* object, const GRTTIUnits* units)
{
    GTokenizer tokenizer(bytes, size);
    tokenizer.FileName = fileName;
    return ReadFileText(tokenizer, fileName, descriptor, object, units);
}

bool GRTTI::ReadFileText(GTokenizer& tokenizer, const char* fileName, const GRTTITypeDesc* descriptor, void* object,
                         const GRTTIUnits* units)
{
    SearchChildClass(descriptor, object);
    tokenizer.Next();
    if (tokenizer.Token != GTokenizer::LeftBrace)
    {
        G_LOG_LOCATION(GRTTISource, "GRTTI::LoadVariablesAsText");
        GLogger::Warning("%s is old format!", fileName);
        return false;
    }
    ParseReadValueTextP(&tokenizer, descriptor, object, units);
    return true;
}

bool GRTTI::LoadVariablesFromStream(GStream* stream, const GRTTITypeDesc* descriptor, void* object,
                                    const GRTTIUnits* units)
{
    SearchChildClass(descriptor, object);
    const uint64 size = stream->Seek(0, GStream::SeekEnd);
    stream->Rewind();
    if (size > uint64(INT32_MAX))
        throw GError("Stream is too large");
    GTokenizer tokenizer(stream, uint32(size));
    tokenizer.SetThrowErrors(true);
    GRTTIReadRecordText(tokenizer, descriptor, object, units);
    return true;
}

bool GRTTI::SaveVariablesAsText(const char* fileName, const GRTTITypeDesc* descriptor, const void* object,
                                const GRTTIUnits* units)
{
    return GRTTISaveTextFile(fileName, descriptor, object, units, nullptr);
}

bool GRTTISaveTextFile(const char* fileName, const GRTTITypeDesc* descriptor, const void* object,
                       const GRTTIUnits* units, const GRTTIReplaceFunc& replace)
{
    GRTTI::SearchChildClass(descriptor, object);
    // The text goes to a temporary file that then replaces the old one, so
    // a failed write never loses the file it was to replace.
    const std::string text = GRTTIRecordText(descriptor, object, units);
    GBaseString<char> temporaryName;
    GFileSystem& files = GetFileSystem();
    std::unique_ptr<GStream> stream(files.OpenTemporary(fileName, temporaryName, nullptr));
    if (stream == nullptr)
        return false;
    bool written = true;
    try
    {
        stream->Write(text.data(), uint32(text.size()));
    }
    catch (const GError& error)
    {
        G_LOG_LOCATION(GRTTISource, "GRTTI::SaveVariablesAsText");
        GLogger::Warning("%s: %s", fileName, error.What());
        written = false;
    }
    stream.reset();
    if (!written)
    {
        files.DeleteFile(temporaryName.CStr());
        return false;
    }
    if (!replace)
        return files.ReplaceFile(temporaryName.CStr(), fileName);
    if (replace(temporaryName.CStr(), fileName))
        return true;
    files.DeleteFile(temporaryName.CStr());
    return false;
}

bool GRTTI::WriteVariablesAsText(GStream* stream, const GRTTITypeDesc* descriptor, const void* object,
                                 const GRTTIUnits* units)
{
    SearchChildClass(descriptor, object);
    WriteValueText(stream, descriptor, object, nullptr, units, "", true);
    return true;
}

void GRTTI::WriteChunk(GStream* stream, const GRTTITypeDesc* descriptor, const void* object,
                       const GRTTIUnits* units)
{
    SearchChildClass(descriptor, object);
    stream->BeginWriteChunk(GStream::MakeTag("rt_t"));
    WriteValueText(stream, descriptor, object, nullptr, units, "", true);
    stream->EndWriteChunk();
}

void GRTTI::ReadChunk(GStream* stream, const GRTTITypeDesc* descriptor, void* object, const GRTTIUnits* units)
{
    SearchChildClass(descriptor, object);
    if (stream->BeginReadChunk() != GStream::MakeTag("rt_t"))
        throw GError("Unknown RTTI chunk");
    {
        // Chunks come inside maps and saved games, possibly from another
        // machine: bad text is thrown, never fatal.
        GTokenizer tokenizer(stream, uint32(stream->GetChunkBytesLeft()));
        tokenizer.SetThrowErrors(true);
        GRTTIReadRecordText(tokenizer, descriptor, object, units);
    }
    stream->EndReadChunk();
}

namespace
{
// Reached through a plain pointer, and freed by its owner as the thread
// ends: writers that run later, from static destructors (the engine saves
// its options as it goes), then work without a spare.
thread_local std::string* SpareText = nullptr;
thread_local bool SpareTextGone = false;
struct GSpareTextOwner
{
    ~GSpareTextOwner()
    {
        delete SpareText;
        SpareText = nullptr;
        SpareTextGone = true;
    }
};
thread_local GSpareTextOwner SpareTextOwner;
} // namespace

void TakeSpareWriterText(std::string& out)
{
    if (SpareText != nullptr)
        out.swap(*SpareText);
    out.clear();
}

void KeepSpareWriterText(std::string& out, size_t largest)
{
    if (SpareTextGone || out.capacity() > largest)
        return;
    if (SpareText == nullptr)
    {
        (void)&SpareTextOwner;
        SpareText = new std::string();
    }
    if (out.capacity() > SpareText->capacity())
    {
        out.clear();
        SpareText->swap(out);
    }
}
