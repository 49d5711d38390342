// The trigger-script engine:
// - one logic frame of a mission-sized project (300 triggers, 1,000
//   condition nodes, 20 timers), on a tick frame and on an ordinary frame
//   (goal: at most 0.2 ms);
// - one interpreted data action (add to a variable) beside the same change
//   made by a direct C++ call, the yardstick;
// - loading a block of about 1 MB.

#include <benchmark/benchmark.h>

#include "core/io/Stream.h"
#include "game/script/ScriptProject.h"

namespace
{
using namespace Script;

sParameter Constant(int32 value)
{
    sParameter p;
    p.Source = 1;
    p.Value = sValue::Make(VT_Int, value);
    return p;
}

sParameter Variable(int32 index)
{
    sParameter p;
    p.Source = 2;
    p.Index = index;
    return p;
}

cAction Step(uint32 opcode, std::vector<sParameter> params, int32 next)
{
    cAction action;
    action.Opcode = opcode;
    action.Params = std::move(params);
    action.NextIfTrue = next;
    action.NextIfFalse = next;
    return action;
}

// Every trigger: a branch over a graph of about three comparisons, then two
// variable changes. Triggers answer the tick, a timer or nothing.
void BuildMission(cProject& project, int triggers, int actionsPerTrigger)
{
    for (int i = 0; i < 40; ++i)
    {
        cVariable variable;
        variable.Value = sValue::Make(VT_Int, i);
        project.Variables.push_back(variable);
    }
    project.Timers.resize(20);
    for (int i = 0; i < 20; ++i)
        project.Timers[size_t(i)].Start(1000 + 250 * i);
    for (int t = 0; t < triggers; ++t)
    {
        cTrigger trigger;
        trigger.Name = "Trigger " + std::to_string(t);
        trigger.EventKind = t % 3 == 0 ? 6 : 0;
        trigger.Enabled = 1;
        cAction branch = Step(1, {}, 1);
        branch.NextIfFalse = -1;
        for (int n = 0; n < 3 + (t % 3 == 1 ? 1 : 0); ++n)
        {
            cCondition node;
            node.Kind = 5 + uint32(n % 6);
            node.Params = {Variable(t % 40), Constant(n)};
            node.NextIfTrue = n < 2 ? n + 1 : -1;
            node.NextIfFalse = n < 2 ? n + 1 : -2;
            branch.Conditions.push_back(node);
        }
        trigger.Actions.push_back(branch);
        for (int a = 1; a < actionsPerTrigger; ++a)
            trigger.Actions.push_back(
                Step(20, {Variable((t + a) % 40), Constant(1)}, a + 1 < actionsPerTrigger ? a + 1 : -1));
        trigger.Start = 0;
        project.Triggers.push_back(trigger);
    }
}

void BM_ScriptFrame(benchmark::State& state)
{
    cProject project;
    BuildMission(project, 300, 3);
    const bool tick = state.range(0) != 0;
    uint32 frame = 1;
    for (auto _ : state)
    {
        StepLogicFrame(project, tick ? 20 : frame);
        frame = frame % 19 + 1;
    }
    benchmark::DoNotOptimize(project.Variables[0].Value.Data);
}
BENCHMARK(BM_ScriptFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ScriptDataAction(benchmark::State& state)
{
    cProject project;
    project.Variables.resize(1);
    cTrigger trigger;
    trigger.Actions = {Step(20, {Variable(0), Constant(1)}, -1)};
    const cEvent event(0);
    for (auto _ : state)
        trigger.StartRun(sContext{&project, &trigger}, event);
    benchmark::DoNotOptimize(project.Variables[0].Value.Data);
}
BENCHMARK(BM_ScriptDataAction);

// The yardstick: the same change made by a direct call.
__attribute__((noinline)) void AddDirect(cVariable& variable, int32 amount)
{
    variable.Value.Data = int32(uint32(variable.Value.Data) + uint32(amount));
}

void BM_DirectDataChange(benchmark::State& state)
{
    cProject project;
    project.Variables.resize(1);
    for (auto _ : state)
    {
        AddDirect(project.Variables[0], 1);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(project.Variables[0].Value.Data);
}
BENCHMARK(BM_DirectDataChange);

void BM_ScriptLoad1MB(benchmark::State& state)
{
    cProject source;
    BuildMission(source, 2600, 8);
    GStreamBuffer block;
    source.Save(block);
    for (auto _ : state)
    {
        block.Rewind();
        cProject project;
        if (project.Load(block) != OK)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(project.Triggers.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * block.GetSize());
    state.counters["bytes"] = double(block.GetSize());
}
BENCHMARK(BM_ScriptLoad1MB)->Unit(benchmark::kMillisecond);
} // namespace
