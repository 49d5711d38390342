// Fuzz target: load a project block, then run it for 200 logic frames with
// a few events raised; it must neither crash nor hang. The world is absent:
// the services answer every request with a refusal.

#include "FuzzSupport.h"
#include "game/script/ScriptProject.h"
#include "game/script/ScriptServices.h"

namespace
{
class QuietServices : public Script::cServices
{
public:
    int GetMember(uint32, int32, int32, Script::sValue&) override { return Script::Fail_NotImplemented; }
    int SetMember(uint32, int32, int32, const Script::sValue&) override { return Script::Fail_NotImplemented; }
    int TestCondition(uint32, const Script::sValue&, const Script::sValue&, const std::vector<int>*) override
    {
        return Script::COND_OK_False;
    }
    int GetGroupMembers(int32, std::vector<int>&) override { return Script::PARAM_Fail_InvalidGroupIndex; }
    int AddUnitToGroup(int32, int32) override { return Script::PARAM_Fail_InvalidGroupIndex; }
    int RemoveUnitFromGroup(int32, int32) override { return Script::PARAM_Fail_InvalidGroupIndex; }
    int CollectUnitsInLocation(int32, bool, std::vector<int>&) override
    {
        return Script::PARAM_Fail_InvalidLocationIndex;
    }
    int FilterUnits(uint32, int32, bool, const std::vector<int>&, std::vector<int>&) override
    {
        return Script::PARAM_Fail_InvalidUnitTypeIndex;
    }
    int32 Random(uint16 range) override { return range / 2; }
    int32 DialogWaitMs() override { return 100; }
    int32 TvWaitMs() override { return 100; }
    int32 CameraCurveTimeLeftMs() override { return 100; }
    void QueueOrdersOff() override {}
    int32 FindNamed(uint32, const std::string&) override { return -1; }
    int ExecuteAction(const Script::sContext&, const Script::cAction&) override { return Script::COND_OK_True; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto in = FuzzStream(data, size);
    QuietServices services;
    Script::cProject project(&services);
    if (project.Load(*in) != Script::OK)
        return 0;
    for (uint32 frame = 0; frame < 200; ++frame)
    {
        Script::cEvent event(frame % 11);
        event.AddParam(Script::VT_Unit, int32(frame % 7));
        event.AddParam(Script::VT_Location, int32(frame % 3));
        project.RaiseEvent(event);
        Script::StepLogicFrame(project, frame);
    }
    return 0;
}
