#pragma once
// An engine started on the recording back end, with the calls of start-up
// cleared, and short forms of the device calls the drawing core sends.

#include <string>
#include <vector>

#include "StartedEngineSupport.h"
#include "engine/render/RenderBlock.h"

class DrawingTestBase : public StartedEngineTest
{
protected:
    void Started() override { Recording->ClearCalls(); }

    // Every call since the last clear as "Name(integer arguments)".
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> calls;
        for (const Platform::GDeviceCall& call : Recording->Calls)
            calls.push_back(Short(call));
        return calls;
    }
    std::vector<std::string> TakeSent()
    {
        std::vector<std::string> calls = Sent();
        Recording->ClearCalls();
        return calls;
    }
    static std::string Short(const Platform::GDeviceCall& call)
    {
        std::string s = call.Name + "(";
        for (size_t i = 0; i < call.Args.size(); ++i)
            s += (i != 0 ? ", " : "") + std::to_string(call.Args[i]);
        return s + ")";
    }
    static std::string Call(const std::string& name, std::initializer_list<int64> args)
    {
        Platform::GDeviceCall call;
        call.Name = name;
        call.Args = args;
        return Short(call);
    }
    static std::string RS(uint32 state, uint32 value) { return Call("SetRenderState", {state, value}); }

    // The seven stencil states a block with stencil on always sends.
    static std::vector<std::string> StencilStates(const GRenderBlock& b)
    {
        return {RS(D3DRS_STENCILFAIL, b.StencilFail),   RS(D3DRS_STENCILZFAIL, b.StencilZFail),
                RS(D3DRS_STENCILPASS, b.StencilPass),   RS(D3DRS_STENCILFUNC, b.StencilFunc),
                RS(D3DRS_STENCILREF, b.StencilRef),     RS(D3DRS_STENCILMASK, b.StencilMask),
                RS(D3DRS_STENCILWRITEMASK, b.StencilWriteMask)};
    }

};

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
