/*
 * Reads, backs up and writes text files whose contents may be damaged. Reading looks up the file,
 * copies its bytes into a string, checks for an opening '{', loads the record, then walks the text
 * again to find members whose type differs from the record's. A GError raised during parsing is
 * caught and turned into a status and a reason. Because loading precedes the type check, an
 * Unusable answer can come with an object already filled.
 */
#include "core/dstruct/PlayerFile.h"

#include <cstring>
#include <memory>

#include "core/base/Error.h"
#include "core/base/Memory.h"
#include "core/dstruct/RTTIPrivate.h"
#include "core/dstruct/Tokenizer.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"

namespace
{
// The tokenizer stands at the '{' of a record of that type; on return at
// its '}'.
bool RecordHasMistypedMember(GTokenizer& tokenizer, const GRTTITypeDesc* record)
{
    for (;;)
    {
        GRTTI::GForeignClass* type = GRTTI::ParseTypeText(&tokenizer);
        if (type == nullptr)
            return false;
        const char* name = tokenizer.GetText();
        const size_t length = tokenizer.GetTextLength();
        const GRTTIMemberDesc* found = nullptr;
        // The token text is compared by length, and the check for the end of the member's name
        // keeps "Size" from matching a member "SizeMax".
        for (const GRTTIMemberDesc* member = record->Members; member->Name != nullptr; ++member)
            if (std::strncmp(member->Name, name, length) == 0 && member->Name[length] == 0)
            {
                found = member;
                break;
            }
        // An unknown name is no mismatch: found stays null and the value is skipped.
        const bool mistyped = found != nullptr && !type->Matches(found->Type);
        GRTTI::ReleaseTypeText(type);
        if (mistyped)
            return true;
        if (found != nullptr && found->Type->Kind == GRTTIKind::Struct && found->Type->Members != nullptr)
        {
            tokenizer.Next(); // '='
            tokenizer.Next(); // '{'
            if (tokenizer.Token != GTokenizer::LeftBrace)
                tokenizer.Error("'{' expected");
            if (RecordHasMistypedMember(tokenizer, found->Type))
                return true;
            // The inner call stopped at '}'; stepping to ';' puts the tokenizer where
            // ParseTypeText can start on the next member.
            tokenizer.Next(); // ';'
            continue;
        }
        GRTTI::SkipValueText(&tokenizer);
    }
}
} // namespace

bool HasMistypedMember(const char* text, uint32 size, const GRTTITypeDesc* type)
{
    GTokenizer tokenizer(text, size);
    tokenizer.SetThrowErrors(true);
    tokenizer.Next();
    if (tokenizer.Token != GTokenizer::LeftBrace)
        tokenizer.Error("'{' expected");
    return RecordHasMistypedMember(tokenizer, type);
}

GPlayerFileStatus ReadPlayerText(const char* text, uint32 size, const GRTTITypeDesc* type, void* object,
                                 const GRTTIUnits* units, GBaseString<char>& reason)
{
    try
    {
        // Looks at the first token before loading, so a text in an old format leaves object
        // untouched.
        GTokenizer first(text, size);
        first.SetThrowErrors(true);
        first.Next();
        if (first.Token != GTokenizer::LeftBrace)
        {
            reason = "old format";
            return GPlayerFileStatus::Unusable;
        }
        GStreamBuffer stream;
        stream.Write(text, size);
        GRTTI::LoadVariablesFromStream(&stream, type, object, units);
        // Runs after the load because it needs a text that parses; it walks the text with a
        // tokenizer of its own.
        if (HasMistypedMember(text, size, type))
        {
            reason = "members of the wrong type";
            return GPlayerFileStatus::Unusable;
        }
    }
    catch (const GError& error)
    {
        reason = error.What();
        return GPlayerFileStatus::Unusable;
    }
    return GPlayerFileStatus::Read;
}

GPlayerFileStatus ReadPlayerFile(const char* name, const GRTTITypeDesc* type, void* object,
                                 const GRTTIUnits* units, GBaseString<char>& reason)
{
    GFileSystem& files = GetFileSystem();
    GFileInfo info;
    if (!files.GetFileInfo(name, info))
        return GPlayerFileStatus::Missing;
    if (info.IsDirectory)
    {
        reason = "a folder of that name";
        return GPlayerFileStatus::Unusable;
    }
    uint8* data = nullptr;
    int size = 0;
    files.LoadFile(name, &data, &size, nullptr);
    // No data is a failure only when the file has a size; an empty file goes on as empty text and
    // is answered Unusable for lacking '{'.
    if (data == nullptr && info.Size > 0)
    {
        reason = "cannot be read";
        return GPlayerFileStatus::Unusable;
    }
    const std::string text(reinterpret_cast<const char*>(data), size_t(size > 0 ? size : 0));
    GFree(data);
    return ReadPlayerText(text.data(), uint32(text.size()), type, object, units, reason);
}

bool KeepPlayerFile(const char* name, const char* keptName)
{
    GFileSystem& files = GetFileSystem();
    GFileInfo info;
    if (!files.GetFileInfo(name, info) || info.IsDirectory)
        return false;
    uint8* data = nullptr;
    int size = 0;
    files.LoadFile(name, &data, &size, nullptr);
    if (data == nullptr && info.Size > 0)
        return false;
    // Created exclusively and never through a link: a planted link must not
    // redirect the copy of the player's file.
    GBaseString<char> temporary;
    std::unique_ptr<GStream> stream(files.OpenTemporary(keptName, temporary, nullptr));
    bool written = stream != nullptr;
    if (written)
    {
        // A failed write is caught here so that the temporary file is deleted and data still
        // reaches GFree.
        try
        {
            if (size > 0)
                stream->Write(data, uint32(size));
        }
        catch (const GError&)
        {
            written = false;
        }
        // Destroys the stream before the temporary file is deleted or put in place of keptName.
        stream.reset();
        if (!written)
            files.DeleteFile(temporary.CStr());
    }
    GFree(data);
    return written && files.ReplaceFile(temporary.CStr(), keptName);
}

bool WritePlayerFile(const char* name, const GRTTITypeDesc* type, const void* object, const GRTTIUnits* units,
                     const GPlayerFileReplace& replace)
{
    return GRTTISaveTextFile(name, type, object, units, replace);
}
