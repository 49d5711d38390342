// The game view's minimap: the widget in the minimap panel, the sheet of
// the picture the game logic renders, and the widget's input turned into
// camera jumps and orders at the clicked world point.

#include <cstring>
#include <memory>

#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "frontend/gameview/GameViewForm.h"
#include "game/logic/frame/GameLogic.h"
#include "game/view/hud/GameResources.h"

namespace
{
constexpr int32 kPictureSide = 256;
// The overlay (the border sheet) spans the picture's whole side.
constexpr int32 kOverlaySide = 256;

class GViewMinimapInput : public GIMinimapInput
{
public:
    explicit GViewMinimapInput(GGameViewForm& view) : View(view) {}
    // The widget speaks in fractions of the minimap; the view's mouse
    // handles the world point as it does a point on the ground (pending
    // commands, queueing, the camera drag).
    bool OnMinimapClick(float x, float y) override
    {
        float wx = 0.0f, wz = 0.0f;
        return ToWorld(x, y, wx, wz) && View.OnMinimapClick(wx, wz);
    }
    void MinimapJump(float x, float y) override
    {
        float wx = 0.0f, wz = 0.0f;
        if (ToWorld(x, y, wx, wz))
            View.MinimapJump(wx, wz);
    }
    // Over the minimap the pointer is the arrow.
    void MinimapHover(float x, float y) override
    {
        View.GetMinimap().SetCursor(0, 0);
        float wx = 0.0f, wz = 0.0f;
        if (ToWorld(x, y, wx, wz))
            View.MinimapHover(wx, wz);
    }
    void MinimapOrder(float x, float y) override
    {
        float wx = 0.0f, wz = 0.0f;
        if (ToWorld(x, y, wx, wz))
            View.MinimapOrder(wx, wz);
    }

private:
    // Points off the map are clamped onto it, as the minimap's own
    // conversion does.
    bool ToWorld(float x, float y, float& wx, float& wz)
    {
        GGameLogic* logic = View.GetMission().GetLogic();
        if (logic == nullptr || logic->Minimap == nullptr)
            return false;
        GVector2 p(x, y);
        logic->MinimapToWorld(p);
        wx = p.x;
        wz = p.y;
        return true;
    }

    GGameViewForm& View;
};
} // namespace

GGameViewForm::GOwnedSheet::~GOwnedSheet()
{
    if (Handle != 0)
        if (GEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(Handle);
}

void GGameViewForm::BuildMinimap()
{
    MinimapInput = std::make_unique<GViewMinimapInput>(*this);
    MinimapPanel.InsertChild(&MinimapWidget);
    MinimapWidget.SetPosition(kMinimapLeft, kMinimapTop);
    BuildViewButtons();
    MinimapWidget.Create(MinimapInput.get(),
                         [this]() -> const GArray<GMinimapTarget>*
                         {
                             const GGameLogic* logic = Mission.GetLogic();
                             return logic != nullptr ? &logic->MinimapTargets : nullptr;
                         });
    if (GEngine* engine = GEngine::GetCurrent(); engine != nullptr && MinimapSheet.Handle == 0)
    {
        // Black until the game logic renders the map into it.
        GImage blank;
        blank.Create(PF_A8R8G8B8, kPictureSide, kPictureSide);
        std::memset(blank.Data, 0, size_t(blank.GetDataSize()));
        engine->CreateFontFromImage(MinimapSheet.Handle, &blank);
    }
    // Without the picture the TV window shows no frame round its picture.
    if (GEngine* engine = GEngine::GetCurrent(); engine != nullptr && TVFrameSheet.Handle == 0)
        engine->LoadFont(TVFrameSheet.Handle, "menu/panel/tv_frame.tga");
}

void GGameViewForm::UpdateMinimap(GGameLogic& logic)
{
    // A new game logic (a map loaded) gets the minimap at its first frame.
    if (logic.Minimap == nullptr && MinimapWidget.GetMinimapFrame() != 0)
    {
        logic.InitMinimap(MinimapSheet.Handle, MinimapWidget.GetMinimapFrame(), GMinimap::kSize, kOverlaySide);
        logic.SetMinimapTargetSprites(0, 1, 3, 16, 9, 9);
        logic.SetMinimapBlinkSprites(0, 2, 6, 20, 20, 41, 41);
        logic.SetMinimapMarkerFrames(4, 5, 12, 16, 19, 16);
        logic.SetTVFrameImage(TVFrameSheet.Handle);
        logic.SetTVFrameSprite(GameResources::GetSheet(GameResources::TvNoiseInfo));
    }
    const float aspect = ViewportHeight > 0 ? float(ViewportWidth) / float(ViewportHeight) : 1.0f;
    logic.UpdatePerFrame(aspect);
}
