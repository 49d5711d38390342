// flagcontent: makes the side flag images under a data folder (the build's
// data/), seven campaign sides and four multiplayer sides.
//
//     flagcontent ROOT

#include "tools/flagcontent/FlagContent.h"
#include "tools/support/ContentTool.h"

int main(int argc, char** argv)
{
    return RunContentTool(argc, argv, FlagContent::GenerateFlagContent);
}
