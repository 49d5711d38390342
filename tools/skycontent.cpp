// skycontent: makes the sky and weather content under a data folder (the
// build's data/): the default sky box and clouds, the weather and wire
// sprites, the rain loops and the thunder claps.
//
//     skycontent ROOT

#include "tools/skycontent/SkyContent.h"
#include "tools/support/ContentTool.h"

int main(int argc, char** argv)
{
    return RunContentTool(argc, argv, SkyContent::GenerateSkyContent);
}
