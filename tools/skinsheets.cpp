// skinsheets: makes the widget skin's sheets and backgrounds.
//
//     skinsheets ROOT     ROOT/menu/baseskin/... (the folders must exist)

#include "tools/fontsheet/SkinSheets.h"
#include "tools/support/ContentTool.h"

int main(int argc, char** argv)
{
    return RunContentTool(argc, argv, GenerateSkinSheets);
}
