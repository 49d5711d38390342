// menucontent: makes the front end's generated content under a data folder
// (the build's data/): the splash picture, the difficulty panel and the
// menu music.
//
//     menucontent ROOT

#include "tools/menucontent/MenuContent.h"
#include "tools/support/ContentTool.h"

int main(int argc, char** argv)
{
    return RunContentTool(argc, argv, MenuContent::GenerateMenuContent);
}
