// sampledata: makes the images of the authored sample materials under a
// data folder (the build's data/, beside the authored text files).
//
//     sampledata ROOT

#include "tools/sampledata/SampleData.h"
#include "tools/support/ContentTool.h"

int main(int argc, char** argv)
{
    return RunContentTool(argc, argv, GenerateSampleImages);
}
