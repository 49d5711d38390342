// mapcontent: writes the maps we author under a data folder (the build's
// data/): the skirmish map under "maps/multi/" and the scenario maps.
//
//     mapcontent ROOT [AUTHORED]
//
// AUTHORED (the source tree's data/) is searched after ROOT for what the
// maps place (the doodads' models).

#include "tools/mapcontent/MapContent.h"
#include "tools/support/ContentTool.h"

int main(int argc, char** argv)
{
    if (argc == 3)
    {
        MapContent::SetAuthoredData(argv[2]);
        --argc;
    }
    return RunContentTool(argc, argv, MapContent::Generate);
}
