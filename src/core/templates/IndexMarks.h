#pragma once
// A set of non-negative indices, one bit each, marked in any order and
// taken out in ascending order, which leaves it empty: an area search lists
// what it finds in index order, each once, without sorting. Only the words
// between the lowest and the highest mark are read out.

#include <bit>
#include <climits>

#include "core/templates/Array.h"
#include "platform/Types.h"

class GIndexMarks
{
public:
    bool IsMarked(int32 index) const
    {
        const int32 word = index >> 6;
        return word < Words.GetCount() && (Words[word] & (uint64(1) << (index & 63))) != 0;
    }
    void Mark(int32 index)
    {
        const int32 word = index >> 6;
        if (word >= Words.GetCount())
            Words.Resize(word + 1);
        Words[word] |= uint64(1) << (index & 63);
        FirstWord = word < FirstWord ? word : FirstWord;
        LastWord = word > LastWord ? word : LastWord;
    }
    // Calls take(index) for every mark, ascending, and clears them.
    template <typename Take>
    void TakeAscending(Take&& take)
    {
        for (int32 word = FirstWord; word <= LastWord; ++word)
        {
            uint64 bits = Words[word];
            Words[word] = 0;
            while (bits != 0)
            {
                take(word * 64 + std::countr_zero(bits));
                bits &= bits - 1;
            }
        }
        FirstWord = INT32_MAX;
        LastWord = -1;
    }

private:
    GArray<uint64> Words;
    int32 FirstWord = INT32_MAX, LastWord = -1;
};
