// terraincontent: makes the images of the terrain's authored materials and
// flora models, and the sketch image, under a data folder (the build's
// data/).
//
//     terraincontent ROOT

#include <string>

#include "tools/terraincontent/TerrainContent.h"
#include "tools/support/ContentTool.h"

int main(int argc, char** argv)
{
    return RunContentTool(argc, argv,
                          [](const std::string& root, std::string* failure)
                          { return GenerateTerrainContent(root, failure) && GenerateRoadContent(root, failure); });
}
