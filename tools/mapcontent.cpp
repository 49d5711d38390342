// mapcontent: writes the maps we author under a data folder (the build's
// data/): the skirmish map under "maps/multi/" and the scenario maps.
//
//     mapcontent ROOT

#include "tools/mapcontent/MapContent.h"
#include "tools/support/ContentTool.h"

int main(int argc, char** argv)
{
    return RunContentTool(argc, argv, MapContent::Generate);
}
