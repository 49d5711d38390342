// Render blocks: the exact device calls Apply sends after another block,
// the baseline, scene fog, the presets and the constant counts.

#include <cstring>
#include <functional>

#include "RenderBlockTestSupport.h"

namespace
{
using BlockEdit = std::function<void(GRenderBlock&)>;

// Drives render blocks against the recording back end and compares the device calls they send, as
// text and in order, with hand-written lists. The pair cases reset the shared state cache, apply
// one block to bring the cache to a known state, clear the recording, and apply a second block
// whose calls are the result. Other tests look at the baseline itself, at scene fog and scissor
// resets that act between blocks, and at the fields the presets fill without touching the device.
// The last two tests follow shader registers from the block to the uploaded floats, through
// pointers, copies and reused memory. The cache and the scene fog are static, so they outlive a
// single block, and a test has to set or undo them itself.
void None(GRenderBlock&) {}

class RenderBlockTest : public DrawingTestBase
{
protected:
    // Applies `first` from the baseline, then `second`; the calls of the
    // second.
    std::vector<std::string> SecondSends(const BlockEdit& first, const BlockEdit& second)
    {
        // Gives each case the same starting point, whatever the case before it left in the cache.
        // The baseline's own calls and those of the first block are dropped by the clear below.
        // The first block also absorbs the binding of all stages that follows a reset, so the
        // second shows only the stages its own mask or the previous one calls for.
        GRenderBlock::ResetStateCache();
        GRenderBlock a;
        first(a);
        a.Apply();
        Recording->ClearCalls();
        GRenderBlock b;
        second(b);
        b.Apply();
        return TakeSent();
    }
};

// An untouched block. It supplies the default stencil values for the expected lists and serves as
// a neutral block to apply between others.
const GRenderBlock kDefault;

// One row: First prepares the cache, Second is measured, and Expected is the complete ordered list
// of its calls, so an extra, missing or reordered call fails the case.
struct PairCase
{
    const char* Name;
    BlockEdit First;
    BlockEdit Second;
    std::vector<std::string> Expected;
};
} // namespace

TEST_F(RenderBlockTest, SecondBlockSendsOnlyWhatDiffersAndTheDependentStates)
{
    using S = std::vector<std::string>;
    // The rectangles differ only in their last value, 40 against 41, so a comparison that skipped
    // the final element would miss the change.
    const int32 rect[4] = {1, 2, 30, 40};
    const int32 other[4] = {1, 2, 30, 41};
    auto alphaBlend = [](GRenderBlock& b) { b.SetAlphaMode(GRenderBlock::AlphaBlend, 0); };
    auto scissor = [&](GRenderBlock& b) { b.SetScissorRect(rect); };
    // Used after the table, where the cache has to hold the blended states before a colour-masked
    // block is applied.
    GRenderBlock blended;
    alphaBlend(blended);

    // A block with stencil on sends its seven stencil states even when nothing changed, which is
    // why most lists end with StencilStates. Alpha-blended blocks have stencil off and lack that
    // tail, but with blending and alpha test on they resend the blend factors, the reference and
    // the function even after an identical block.
    const PairCase cases[] = {
        {"identical default blocks", None, None, StencilStates(kDefault)},
        {"identical blocks with constants",
         [](GRenderBlock& b)
         {
             // Constant uploads are not filtered by the cache: the identical second block sends
             // registers 0 to 3 and 0 to 1 again. The counts alone cause the upload, since no
             // register is written here.
             b.AddVSConstants(4);
             b.AddPSConstants(2);
         },
         [](GRenderBlock& b)
         {
             b.AddVSConstants(4);
             b.AddPSConstants(2);
         },
         S{Call("SetVertexShaderConstantF", {0, 4}), Call("SetPixelShaderConstantF", {0, 2})} +
             StencilStates(kDefault)},
        {"identical alpha-blended blocks", alphaBlend, alphaBlend,
         {RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
          RS(D3DRS_ALPHAREF, 4), RS(D3DRS_ALPHAFUNC, D3DCMP_GREATER)}},
        {"colour mask 0 leaves blending on", alphaBlend, [](GRenderBlock& b) { b.ColorWriteMask = 0; },
         S{RS(D3DRS_COLORWRITEENABLE, 0), RS(D3DRS_ZWRITEENABLE, 1), RS(D3DRS_STENCILENABLE, 1)} +
             StencilStates(kDefault)},
        {"stages of the previous block are unbound",
         [](GRenderBlock& b)
         {
             // The next block has neither stage in its mask, yet both must receive 0, so Apply has
             // to consider the stages of the previous block as well as its own.
             b.SetTexture(0, 5);
             b.SetTexture(1, 6);
         },
         None,
         S{Call("SetTexture", {0, 0}), Call("SetTexture", {1, 0})} + StencilStates(kDefault)},
        {"a stage in the mask is bound every time", [](GRenderBlock& b) { b.SetTexture(2, 5); },
         [](GRenderBlock& b) { b.SetTexture(2, 5); }, S{Call("SetTexture", {2, 0})} + StencilStates(kDefault)},
        {"own fog colour unchanged", [](GRenderBlock& b) { b.SetFogMode(3, 0xFF102030u); },
         [](GRenderBlock& b) { b.SetFogMode(3, 0xFF102030u); }, StencilStates(kDefault)},
        {"own fog colour changed", [](GRenderBlock& b) { b.SetFogMode(3, 0xFF102030u); },
         [](GRenderBlock& b) { b.SetFogMode(3, 0xFF102031u); },
         S{RS(D3DRS_FOGCOLOR, 0xFF102031u), RS(D3DRS_FOGVERTEXMODE, D3DFOG_NONE), RS(D3DRS_FOGENABLE, 1)} +
             StencilStates(kDefault)},
        {"scene fog mode without scene fog", [](GRenderBlock& b) { b.SetFogMode(2, 0); }, None,
         S{RS(D3DRS_FOGENABLE, 0)} + StencilStates(kDefault)},
        {"an unknown fog mode sends nothing", None, [](GRenderBlock& b) { b.FogMode = 7; },
         StencilStates(kDefault)},
        {"cull mode", None, [](GRenderBlock& b) { b.CullMode = D3DCULL_NONE; },
         S{RS(D3DRS_CULLMODE, D3DCULL_NONE)} + StencilStates(kDefault)},
        {"scissor turned on", None, scissor,
         S{RS(D3DRS_SCISSORTESTENABLE, 1), Call("SetScissorRect", {1, 2, 30, 40})} + StencilStates(kDefault)},
        {"scissor with the same rectangle", scissor, scissor, StencilStates(kDefault)},
        {"scissor with another rectangle", scissor, [&](GRenderBlock& b) { b.SetScissorRect(other); },
         S{Call("SetScissorRect", {1, 2, 30, 41})} + StencilStates(kDefault)},
        {"scissor turned off", scissor, None, S{RS(D3DRS_SCISSORTESTENABLE, 0)} + StencilStates(kDefault)},
        {"depth off leaves function and write", None,
         [](GRenderBlock& b)
         {
             // Function and write flag both differ from the cache here, but with depth off only
             // the enable is sent. The cache must therefore keep the old values of the other two,
             // or a later block with depth on would skip a state the device never got.
             b.ZEnable = 0;
             b.ZFunc = D3DCMP_ALWAYS;
             b.ZWriteEnable = 0;
         },
         S{RS(D3DRS_ZENABLE, 0)} + StencilStates(kDefault)},
        {"additive to alpha blend", [](GRenderBlock& b) { b.SetBlendMode(1, 0); },
         [](GRenderBlock& b) { b.SetBlendMode(6, 0); },
         {RS(D3DRS_FOGENABLE, 0), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
          RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)}},
        {"alpha blend to maximum", [](GRenderBlock& b) { b.SetBlendMode(6, 0); },
         [](GRenderBlock& b) { b.SetBlendMode(8, 0); },
         {RS(D3DRS_BLENDOP, D3DBLENDOP_MAX), RS(D3DRS_SRCBLEND, D3DBLEND_ONE), RS(D3DRS_DESTBLEND, D3DBLEND_ONE)}},
        {"separate alpha blend", None,
         [](GRenderBlock& b)
         {
             // The separate alpha factors are sent along with their enable although
             // AlphaBlendEnable is still 0 in this block, so they hang on the separate flag and
             // not on blending itself.
             b.SeparateAlphaBlendEnable = 1;
             b.SrcBlendAlpha = D3DBLEND_ONE;
             b.DestBlendAlpha = D3DBLEND_INVSRCALPHA;
         },
         S{RS(D3DRS_SEPARATEALPHABLENDENABLE, 1), RS(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE),
           RS(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA)} +
             StencilStates(kDefault)},
    };
    // The case name is printed on a mismatch, because the loop gives the same source position for
    // each row.
    for (const PairCase& c : cases)
        EXPECT_EQ(SecondSends(c.First, c.Second), c.Expected) << c.Name;

    // After a colour-masked block the next writing block sends only what
    // differs from the cache, which still holds the blended states.
    GRenderBlock::ResetStateCache();
    // The blended block leaves blending and alpha test at 1, depth write and stencil at 0. The
    // masked block sends mask 0, depth write 1 and stencil 1 but does not touch blending or alpha
    // test.
    blended.Apply();
    GRenderBlock masked;
    masked.ColorWriteMask = 0;
    masked.Apply();
    Recording->ClearCalls();
    // Mask 0 becomes 15, and blending and alpha test go from 1 to 0. Depth write and stencil
    // enable are absent from the list because the masked block already brought them to 1.
    kDefault.Apply();
    EXPECT_EQ(TakeSent(), (S{RS(D3DRS_COLORWRITEENABLE, 15), RS(D3DRS_ALPHABLENDENABLE, 0),
                             RS(D3DRS_ALPHATESTENABLE, 0)} +
                           StencilStates(kDefault)));
}

TEST_F(RenderBlockTest, BaselineSetsEveryStateAndTheNextBlockBindsEveryStage)
{
    using S = std::vector<std::string>;
    // Here the calls of the reset are the result, so they are taken before a block is applied. The
    // baseline turns stencil off while a default block has it on, which is why STENCILENABLE 1
    // shows up in the next list.
    GRenderBlock::ResetStateCache();
    EXPECT_EQ(TakeSent(),
              (S{Call("SetVertexShader", {0}), RS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), RS(D3DRS_CULLMODE, D3DCULL_CW),
                 RS(D3DRS_SCISSORTESTENABLE, 0), Call("SetPixelShader", {0}), RS(D3DRS_FOGENABLE, 0),
                 RS(D3DRS_COLORWRITEENABLE, 15), RS(D3DRS_BLENDOP, D3DBLENDOP_ADD), RS(D3DRS_ALPHABLENDENABLE, 0),
                 RS(D3DRS_SEPARATEALPHABLENDENABLE, 0), RS(D3DRS_ALPHATESTENABLE, 0), RS(D3DRS_ZENABLE, 1),
                 RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), RS(D3DRS_ZWRITEENABLE, 1), RS(D3DRS_STENCILENABLE, 0)}));
    kDefault.Apply();
    S expected;
    // After a reset the bindings count as unknown, so even a block without textures sends 0 to all
    // eight stages. FOGENABLE 0 is repeated too, although the baseline has just sent the same
    // value.
    for (int stage = 0; stage < 8; ++stage)
        expected.push_back(Call("SetTexture", {stage, 0}));
    expected = expected + S{RS(D3DRS_FOGENABLE, 0), RS(D3DRS_STENCILENABLE, 1)} + StencilStates(kDefault);
    EXPECT_EQ(TakeSent(), expected);

    // Only the stages the device has are bound.
    AdapterCaps().MaxSimultaneousTextures = 4;
    // The lower limit is set before a fresh engine starts, so that start-up sees it. The calls of
    // start-up are cleared, and the first block applied afterwards then binds four stages instead
    // of eight.
    Engine->Release();
    Engine = new GEngine();
    ASSERT_EQ(Start(*Engine), 0);
    Recording->ClearCalls();
    kDefault.Apply();
    EXPECT_EQ(Recording->Count("SetTexture"), 4u);
}

TEST_F(RenderBlockTest, SceneFogMakesTheNextFoggedBlockSendItsFogAgain)
{
    using S = std::vector<std::string>;
    // Three blocks cover the fog choices while scene fog is on: kDefault takes the scene's colour,
    // mode 1 replaces it with 0, and mode 3 brings a colour of its own.
    GRenderBlock own;
    own.SetFogMode(3, 0xFF0000FFu);
    GRenderBlock black;
    black.SetFogMode(1, 0);
    GRenderBlock::ResetStateCache();
    kDefault.Apply();
    Recording->ClearCalls();

    // Setting the scene fog acts on the device at once by turning fog off. The next block then has
    // to send colour and enable again, even though its own fields have not changed.
    GRenderBlock::SetSceneFog(1, 0xFF808080u);
    EXPECT_EQ(TakeSent(), S{RS(D3DRS_FOGENABLE, 0)});
    kDefault.Apply();
    EXPECT_EQ(TakeSent(),
              (S{RS(D3DRS_FOGCOLOR, 0xFF808080u), RS(D3DRS_FOGENABLE, 1)} + StencilStates(kDefault)));
    black.Apply();
    EXPECT_EQ(TakeSent(), (S{RS(D3DRS_FOGCOLOR, 0), RS(D3DRS_FOGENABLE, 1)} + StencilStates(kDefault)));
    // The second Apply makes sure this fog is cached, since an unchanged own colour sends nothing.
    // Setting the scene fog again, even to the values it already has, must discard that knowledge,
    // so the third Apply sends colour, vertex mode and enable.
    own.Apply();
    own.Apply();
    GRenderBlock::SetSceneFog(1, 0xFF808080u);
    Recording->ClearCalls();
    own.Apply();
    EXPECT_EQ(TakeSent(), (S{RS(D3DRS_FOGCOLOR, 0xFF0000FFu), RS(D3DRS_FOGVERTEXMODE, D3DFOG_NONE),
                             RS(D3DRS_FOGENABLE, 1)} +
                           StencilStates(kDefault)));
    // Scene fog is static and would otherwise stay on for the tests that run after this one.
    GRenderBlock::SetSceneFog(0, 0);
}

TEST_F(RenderBlockTest, PresetsFillTheirFields)
{
    // Ten uint32 fields in a row leave no padding, which is what allows the comparison by memcmp
    // below. The order has to match the initialiser of `got`.
    struct Expect
    {
        uint32 BlendOp, AlphaBlend, Src, Dest, AlphaTest, Ref, Func, ZWrite, Stencil, Fog;
    };
    struct Case
    {
        const char* Name;
        BlockEdit Preset;
        Expect Fields;
    };
    // The numbers are raw Direct3D values. In the multiply x2 row, source factor 9 is the
    // destination colour and destination factor 3 the source colour, so the sum is s x d + d x s,
    // twice the product. The argument 99 must not turn up as a reference: only kind 1 uses it,
    // kind 2 has its fixed 4, and kind 7 is treated like kind 0.
    const Case cases[] = {
        {"alpha none", [](GRenderBlock& b) { b.SetAlphaMode(0, 99); }, {1, 0, 2, 1, 0, 0, 8, 1, 1, 0}},
        {"alpha test", [](GRenderBlock& b) { b.SetAlphaMode(1, 128); }, {1, 0, 2, 1, 1, 128, 5, 1, 1, 0}},
        {"alpha blend", [](GRenderBlock& b) { b.SetAlphaMode(2, 99); }, {1, 1, 5, 6, 1, 4, 5, 0, 0, 0}},
        {"alpha kind 7", [](GRenderBlock& b) { b.SetAlphaMode(7, 99); }, {1, 0, 2, 1, 0, 0, 8, 1, 1, 0}},
        {"additive", [](GRenderBlock& b) { b.SetBlendMode(1, 0); }, {1, 1, 2, 2, 0, 0, 8, 0, 0, 1}},
        {"darken", [](GRenderBlock& b) { b.SetBlendMode(2, 0); }, {1, 1, 1, 4, 0, 0, 8, 0, 0, 0}},
        {"multiply", [](GRenderBlock& b) { b.SetBlendMode(3, 0); }, {1, 1, 1, 3, 0, 0, 8, 0, 0, 0}},
        {"multiply x2", [](GRenderBlock& b) { b.SetBlendMode(4, 0); }, {1, 1, 9, 3, 0, 0, 8, 0, 0, 0}},
        {"alpha-weighted additive", [](GRenderBlock& b) { b.SetBlendMode(5, 0); }, {1, 1, 5, 2, 0, 0, 8, 0, 0, 1}},
        {"alpha blend mode", [](GRenderBlock& b) { b.SetBlendMode(6, 0); }, {1, 1, 5, 6, 0, 0, 8, 0, 0, 0}},
        {"alpha blend with test", [](GRenderBlock& b) { b.SetBlendMode(7, 0); }, {1, 1, 5, 6, 1, 4, 5, 1, 1, 0}},
        {"maximum", [](GRenderBlock& b) { b.SetBlendMode(8, 0); }, {5, 1, 2, 2, 0, 0, 8, 0, 0, 0}},
        {"alpha-weighted maximum", [](GRenderBlock& b) { b.SetBlendMode(9, 0); }, {5, 1, 5, 2, 0, 0, 8, 0, 0, 0}},
        // Other modes take the texture's alpha kind; no texture has one here.
        {"mode 0 on no texture", [](GRenderBlock& b) { b.SetBlendMode(0, 3); }, {1, 0, 2, 1, 0, 0, 8, 1, 1, 0}},
        {"alpha test over a blend",
         [](GRenderBlock& b)
         {
             // The fog mode 1 that additive blending sets is still there afterwards, because
             // SetAlphaMode replaces the blend, test, depth write and stencil fields but leaves
             // fog alone.
             b.SetBlendMode(1, 0);
             b.SetAlphaMode(1, 128);
         },
         {1, 0, 2, 1, 1, 128, 5, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        GRenderBlock b;
        // Starting from alpha blend puts most fields away from their defaults, for example depth
        // write and stencil at 0, so a preset that forgets one leaves a visible trace. The fog
        // mode is set by hand because SetAlphaMode does not write it.
        b.SetAlphaMode(2, 0); // every preset sets all of its fields
        b.FogMode = 0;
        c.Preset(b);
        const Expect got = {b.BlendOp, b.AlphaBlendEnable, b.SrcBlend, b.DestBlend, b.AlphaTestEnable,
                            b.AlphaRef, b.AlphaFunc,        b.ZWriteEnable, b.StencilEnable, b.FogMode};
        // The whole row is compared at once, and the message prints all ten values so that the
        // wrong field can be found.
        EXPECT_EQ(std::memcmp(&got, &c.Fields, sizeof got), 0)
            << c.Name << ": op " << got.BlendOp << " blend " << got.AlphaBlend << " src " << got.Src << " dest "
            << got.Dest << " test " << got.AlphaTest << " ref " << got.Ref << " func " << got.Func << " zwrite "
            << got.ZWrite << " stencil " << got.Stencil << " fog " << got.Fog;
    }
}

TEST_F(RenderBlockTest, DefaultsCountsAndBlendStateRoundTrip)
{
    GRenderBlock b;
    // Only the leading kRenderBlockStateSize bytes are compared; members beyond them are not
    // covered by this check.
    EXPECT_EQ(std::memcmp(&b, &GRenderBlock::DefaultBlock, kRenderBlockStateSize), 0);
    EXPECT_EQ(b.StencilEnable, 1);
    EXPECT_EQ(b.StencilPass, uint32(D3DSTENCILOP_REPLACE));
    EXPECT_EQ(b.StencilWriteMask, 0xFFFFFFFFu);

    // Zero and negative counts are ignored, so an unsigned total cannot wrap round. Positive
    // counts add up: 4 and then 3 give 7.
    for (int count : {0, -3})
    {
        b.AddVSConstants(count);
        b.AddPSConstants(count);
    }
    EXPECT_EQ(b.NumVSConstants, 0u);
    EXPECT_EQ(b.NumPSConstants, 0u);
    b.AddVSConstants(4);
    b.AddVSConstants(3);
    EXPECT_EQ(b.NumVSConstants, 7u);

    b.SetTexture(3, 42);
    b.SetTexture(9, 43); // not a stage: only the mask bit, as the shift did
    EXPECT_EQ(b.TextureMask, (1u << 3) | (1u << 9));
    EXPECT_EQ(b.Textures[3], 42u);
    // 9 reduced to the range of eight stages would be 1, so slot 1 staying 0 shows that the
    // out-of-range index was not wrapped into the array.
    EXPECT_EQ(b.Textures[1], 0u);

    GBlendState saved;
    // The saved state has mode 7 blending and fog mode 3. The edits after the save change
    // blending, depth function, fog mode, fog colour and cull mode, and the restore brings back
    // only the part that belongs to the blend state.
    b.SetBlendMode(7, 0);
    b.SetFogMode(3, 0x11223344u);
    b.CullMode = D3DCULL_NONE;
    b.SaveBlendState(saved);
    b.SetBlendMode(1, 0);
    b.ZFunc = D3DCMP_ALWAYS;
    b.SetFogMode(2, 0x55667788u);
    b.CullMode = D3DCULL_CW;
    b.RestoreBlendState(saved);
    GRenderBlock expected;
    expected.SetBlendMode(7, 0);
    expected.SetFogMode(3, 0x55667788u); // the colour is not part of the blend state
    expected.CullMode = D3DCULL_CW;      // nor is the cull mode
    GBlendState a, e;
    // Zeroing both first makes bytes that SaveBlendState does not write, such as padding, compare
    // equal.
    std::memset(&a, 0, sizeof a);
    std::memset(&e, 0, sizeof e);
    b.SaveBlendState(a);
    expected.SaveBlendState(e);
    EXPECT_EQ(std::memcmp(&a, &e, sizeof a), 0);
    EXPECT_EQ(b.FogColor, 0x55667788u);
    EXPECT_EQ(b.CullMode, uint32(D3DCULL_CW));
}

TEST_F(RenderBlockTest, ConstantCountsPastTheRegisterFileStop)
{
    GRenderBlock b;
    // Exactly 100 pixel constants are allowed, and the next one stops the program. EXPECT_EXIT
    // runs its statement in a child process, so in this process the count is still 100 and the
    // test can go on with the same block.
    b.AddPSConstants(100);
    EXPECT_EQ(b.NumPSConstants, 100u);
    EXPECT_EXIT(b.AddPSConstants(1), testing::ExitedWithCode(1), "Too many pixel shader constants \\(101\\)");
    // Written directly: stopped before the device reads past the block.
    b.NumVSConstants = 257;
    EXPECT_EXIT(b.Apply(), testing::ExitedWithCode(1), "Too many vertex shader constants \\(257\\)");
}

TEST_F(RenderBlockTest, ScissorResetTurnsTheTestOffAndTheNextBlockSendsItsRectangle)
{
    using S = std::vector<std::string>;
    const int32 rect[4] = {0, 0, 10, 10};
    GRenderBlock b;
    b.SetScissorRect(rect);
    b.Apply();
    GRenderBlock::ResetScissor();
    // ResetScissor sends its call directly, without waiting for a block. It also has to update the
    // cache: the rectangle of the next block is unchanged, and a stale cache would send nothing
    // and leave the test off.
    EXPECT_EQ(Recording->Calls.back().Args, (std::vector<int64>{D3DRS_SCISSORTESTENABLE, 0}));
    Recording->ClearCalls();
    b.Apply();
    EXPECT_EQ(TakeSent(),
              (S{RS(D3DRS_SCISSORTESTENABLE, 1), Call("SetScissorRect", {0, 0, 10, 10})} + StencilStates(b)));
}

// The registers outside the block: unwritten registers are 0.0 wherever the
// file comes from, the array forms reach the same registers, copies are
// deep, and a register outside the file stops the program.
TEST_F(RenderBlockTest, ConstantRegistersReadAndUploadAsArraysWould)
{
    // Returns the floats of the latest upload, since each call overwrites the one before, and
    // clears the recording for the next check. Without an upload the result is empty and the
    // comparison fails.
    auto uploaded = [this]()
    {
        std::vector<float> floats;
        for (const Platform::GDeviceCall* call : Recording->Named("SetVertexShaderConstantF"))
            floats = call->Floats;
        Recording->ClearCalls();
        return floats;
    };

    // A file handed back dirty: the next block still uploads zeroes where
    // it wrote nothing.
    {
        // The scope ends before `b` is built, so the register memory filled with 9.0 is free to be
        // reused by it.
        GRenderBlock dirty;
        for (int r = 0; r < GRenderBlock::MaxVSConstants; ++r)
            dirty.VSConstants[r][0] = 9.0f;
    }
    GRenderBlock b;
    b.VSConstants[5][2] = 1.5f;
    b.NumVSConstants = 8;
    b.Apply();
    std::vector<float> expected(32, 0.0f);
    // Register 5, component 2 is float 22 of the 32 that eight registers make; the others must
    // arrive as 0.0.
    expected[5 * 4 + 2] = 1.5f;
    EXPECT_EQ(uploaded(), expected);

    // A count past every register written, and no register written at all.
    GRenderBlock none;
    none.NumVSConstants = 3;
    none.Apply();
    EXPECT_EQ(uploaded(), std::vector<float>(12, 0.0f));

    // The array as a pointer (helpers take `float (*)[4]`) and by element.
    float(*regs)[4] = b.VSConstants;
    // The write goes through the pointer and is read back through the block, so the pointer has to
    // refer to the block's own registers and not to a temporary copy.
    regs[200][1] = 4.0f;
    float* row = b.PSConstants[18];
    b.PSConstants[60][0] = 2.0f; // taking another register leaves `row` valid
    row[3] = 7.0f;
    // Reading through a const reference uses the const form of the index operator, which has to
    // yield 0.0 for a register such as 99 that was never written.
    const GRenderBlock& read = b;
    EXPECT_EQ(read.VSConstants[200][1], 4.0f);
    EXPECT_EQ(read.VSConstants[5][2], 1.5f);
    EXPECT_EQ(read.PSConstants[18][3], 7.0f);
    EXPECT_EQ(read.PSConstants[99][0], 0.0f);
    // An element must keep the size of float[4], so that code taking sizeof of one register still
    // gets 16 bytes.
    EXPECT_EQ(sizeof b.PSConstants[0], 4 * sizeof(float));

    // Copies: a copy and CopyState carry the registers and own them.
    GRenderBlock copy = b;
    GRenderBlock target;
    target.VSConstants[250][0] = 5.0f; // gone with CopyState: b has 0.0 there
    target.IndexBuffer = 77;
    target.CopyState(b);
    // Changed after both copies were made; if either shared storage with `b`, it would now read
    // -1.0 instead of 1.5.
    b.VSConstants[5][2] = -1.0f;
    for (const GRenderBlock* c : {&copy, &target})
    {
        const GRenderBlock& r = *c;
        EXPECT_EQ(r.VSConstants[5][2], 1.5f);
        EXPECT_EQ(r.VSConstants[200][1], 4.0f);
        EXPECT_EQ(r.VSConstants[250][0], 0.0f);
        EXPECT_EQ(r.PSConstants[18][3], 7.0f);
        EXPECT_EQ(r.NumVSConstants, 8u);
    }
    EXPECT_EQ(target.IndexBuffer, 77u); // the geometry stays

    // The limits differ by stage, 256 registers against 100, and negative indices are refused as
    // well.
    EXPECT_EXIT(b.VSConstants[256][0] = 1.0f, testing::ExitedWithCode(1),
                "Shader constant register 256 outside c0-c255");
    EXPECT_EXIT(b.PSConstants[-1][0] = 1.0f, testing::ExitedWithCode(1),
                "Shader constant register -1 outside c0-c99");
}

// Registers spread over several segments, written out of order into
// memory the pool hands back dirty, upload as one run with 0.0 in the gaps,
// in both stages and up to the last register of each; a reference into one
// segment survives taking others; the whole-file form keeps every register
// written before it, and copies of either form are deep.
TEST_F(RenderBlockTest, RegistersAcrossSegmentsUploadAsOneRun)
{
    // Unlike the helper in the test above, this does not clear the recording. Later uploads simply
    // win, so it can be asked again after the second Apply.
    auto last = [this](const char* name)
    {
        std::vector<float> floats;
        for (const Platform::GDeviceCall* call : Recording->Named(name))
            floats = call->Floats;
        return floats;
    };
    {
        GRenderBlock dirty;
        for (int r = 0; r < GRenderBlock::MaxVSConstants; ++r)
            dirty.VSConstants[r][0] = 9.0f;
        for (int r = 0; r < GRenderBlock::MaxPSConstants; ++r)
            dirty.PSConstants[r][1] = 9.0f;
    }
    GRenderBlock b;
    b.VSConstants[40][1] = 2.0f;
    // The pointer is taken before register 255 is touched and written after it. Had taking 255
    // moved the earlier registers, the 1.0 would not reach the upload.
    float* early = b.VSConstants[3];
    b.VSConstants[255][3] = 3.0f;
    early[0] = 1.0f;
    b.PSConstants[99][2] = 4.0f;
    b.PSConstants[17][0] = 5.0f;
    b.NumVSConstants = 256;
    b.NumPSConstants = 100;
    Recording->ClearCalls();
    b.Apply();
    // Sized for full register files. Register 255, component 3 is float 1023, the very last one,
    // so an upload that stops short is noticed.
    std::vector<float> vs(256 * 4, 0.0f), ps(100 * 4, 0.0f);
    vs[3 * 4] = 1.0f;
    vs[40 * 4 + 1] = 2.0f;
    vs[255 * 4 + 3] = 3.0f;
    ps[99 * 4 + 2] = 4.0f;
    ps[17 * 4] = 5.0f;
    EXPECT_EQ(last("SetVertexShaderConstantF"), vs);
    EXPECT_EQ(last("SetPixelShaderConstantF"), ps);

    // A shorter count than the registers written sends the first ones only.
    b.NumVSConstants = 41;
    b.Apply();
    // 41 registers are 164 floats. Register 40 is the last one included, with its 2.0 at float
    // 161, and register 255 stays behind.
    EXPECT_EQ(last("SetVertexShaderConstantF"), std::vector<float>(vs.begin(), vs.begin() + 41 * 4));

    // Copied before the pointer is taken, so this copy holds the segmented form, while `file`
    // below is copied after it and holds the whole-file form. The later write of -1.0 must reach
    // neither, and only `file` knows the 6.0 in register 50.
    GRenderBlock segments = b;
    float(*whole)[4] = b.PSConstants;
    EXPECT_EQ(whole[99][2], 4.0f);
    EXPECT_EQ(whole[17][0], 5.0f);
    EXPECT_EQ(whole[50][0], 0.0f);
    whole[50][0] = 6.0f;
    EXPECT_EQ(b.PSConstants[50][0], 6.0f);
    GRenderBlock file = b;
    whole[17][0] = -1.0f;
    const GRenderBlock& readSegments = segments;
    const GRenderBlock& readFile = file;
    EXPECT_EQ(readSegments.PSConstants[17][0], 5.0f);
    EXPECT_EQ(readSegments.PSConstants[50][0], 0.0f);
    EXPECT_EQ(readFile.PSConstants[17][0], 5.0f);
    EXPECT_EQ(readFile.PSConstants[50][0], 6.0f);
    EXPECT_EQ(readFile.VSConstants[255][3], 3.0f);
}
