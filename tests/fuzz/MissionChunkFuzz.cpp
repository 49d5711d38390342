// Fuzz target: the mission's saved chunks. The first byte picks the reader
// ("DLGM" with the second byte as the mission table's row count, "MUS2" or
// "STCM"); whatever a reader accepts must write and read back the same.

#include "FuzzSupport.h"
#include "core/base/Error.h"
#include "game/mission/Mission.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8 kind = data[0] % 3;
    const int32 rows = data[1];
    auto in = FuzzStream(data + 2, size - 2);
    GStreamBuffer first, second;
    if (kind == 0)
    {
        std::vector<GDialogPool> queue, again;
        if (!GMission::ReadDialogPool(*in, rows, queue))
            return 0;
        GMission::WriteDialogPool(first, queue);
        first.Rewind();
        FUZZ_CHECK(GMission::ReadDialogPool(first, rows, again));
        FUZZ_CHECK(again == queue);
    }
    else if (kind == 1)
    {
        GMusicState state, again;
        if (!GMission::ReadMusic(*in, state))
            return 0;
        GMission::WriteMusic(first, state);
        first.Rewind();
        FUZZ_CHECK(GMission::ReadMusic(first, again));
        GMission::WriteMusic(second, again);
        FUZZ_CHECK(FuzzContents(first) == FuzzContents(second));
    }
    else
    {
        GMissionText text;
        try
        {
            text.Read(*in);
        }
        catch (const GError&)
        {
            return 0;
        }
        text.Save(first);
        first.Rewind();
        GMissionText again;
        again.Read(first);
        FUZZ_CHECK(again == text);
    }
    return 0;
}
