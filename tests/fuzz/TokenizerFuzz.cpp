// Fuzz target: the tokenizer and its preprocessor (comments, #define,
// #ifdef, #ifndef, #else, #endif, #include) in the throwing mode. Every
// token is read up to the end or the first thrown error; the token values
// must stay inside what was read.

#include <string>

#include "FuzzSupport.h"
#include "core/base/Error.h"
#include "core/dstruct/RTTI.h"
#include "core/dstruct/Tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GTokenizer tokenizer(data, uint32(size));
    tokenizer.SetThrowErrors(true);
    try
    {
        // Every token takes at least one byte, and the end repeats.
        for (size_t i = 0; i <= size + 1; ++i)
        {
            tokenizer.Next();
            if (tokenizer.Token == GTokenizer::End)
                break;
            FUZZ_CHECK(tokenizer.GetBytesLeft() <= size);
            if (tokenizer.Token == GTokenizer::Identifier || tokenizer.Token == GTokenizer::String)
                FUZZ_CHECK(std::string(tokenizer.GetText(), tokenizer.GetTextLength()).size() ==
                           tokenizer.GetTextLength());
            if (tokenizer.Token == GTokenizer::Identifier)
                tokenizer.FindMacro(tokenizer.GetText());
        }
        FUZZ_CHECK(tokenizer.Token == GTokenizer::End);
    }
    catch (const GError&)
    {
    }

    // The same text as a member value skipped by a record reader.
    GTokenizer skipper(data, uint32(size));
    skipper.SetThrowErrors(true);
    try
    {
        GRTTI::SkipValueText(&skipper);
    }
    catch (const GError&)
    {
    }
    return 0;
}
