#pragma once
// What the HUD widget tests share: a holder widget at (100, 100) that logs
// every code its children send up, as "CODE parameter".

#include <string>
#include <vector>

#include "gui/Widget.h"

namespace
{
using Lines = std::vector<std::string>;

class GRecorder : public GWidget
{
public:
    explicit GRecorder(Lines* log) : Log(log)
    {
        X = 100;
        Y = 100;
        Width = 600;
        Height = 400;
    }
    bool OnCommand(GWidget*, uint32 code, uint32 parameter) override
    {
        Log->push_back(std::string(reinterpret_cast<const char*>(&code), 4) + " " +
                       std::to_string(parameter));
        return true;
    }

private:
    Lines* Log;
};
} // namespace
