/*
 * Hands out the installed source of hero offers, or a fallback when none is set or null was
 * passed. The fallback leaves the entries untouched and logs only on its first call.
 */
#include "game/units/HeroPurchases.h"

#include "core/base/Logger.h"

namespace
{
class GHeroPurchasesStandIn : public GIHeroPurchases
{
public:
    void FillHeroBuyList(const GUnit&, int32, GArray<GBuildingUnit::GBuyEntry>&) override
    {
        if (!Logged)
            GLogger::Message(1, "Hero purchase lists: not available in this build");
        Logged = true;
    }

private:
    bool Logged = false;
};

GIHeroPurchases* Current = nullptr;
} // namespace

GIHeroPurchases& GetHeroPurchases()
{
    static GHeroPurchasesStandIn standIn;
    return Current != nullptr ? *Current : standIn;
}

void SetHeroPurchases(GIHeroPurchases* purchases)
{
    Current = purchases;
}
