#include "game/world/HeroPlacement.h"

#include "core/base/Logger.h"

namespace
{
class GHeroPlacementStandIn : public GIHeroPlacement
{
public:
    int32 PlaceHeroUnit(GWorld&, int32 unitIndex, const GHeroInfo&, bool) override
    {
        if (!Logged)
            GLogger::Message(0, "Hero placement: not available in this build");
        Logged = true;
        return unitIndex;
    }

private:
    bool Logged = false;
};

GIHeroPlacement* Current = nullptr;
} // namespace

GIHeroPlacement& GetHeroPlacement()
{
    static GHeroPlacementStandIn standIn;
    return Current != nullptr ? *Current : standIn;
}

void SetHeroPlacement(GIHeroPlacement* placement) { Current = placement; }

bool IsHeroPlacementInstalled() { return Current != nullptr; }
