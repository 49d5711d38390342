// The radio line of a knocked-out vehicle: the local player hears
// "VehicleLost" when a ground vehicle of his is knocked out with its crew
// aboard, not for an empty one and not for another side's.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "VehicleWorldTestSupport.h"

using namespace VehicleWorld;

namespace
{
const char* const kLossTruck = "units/QZR - Vehicles/Truck.unit";
const char* const kLossRanger = "units/QZR - Infantry/Ranger.unit";
} // namespace

using VehicleLossSpeechTest = VehicleWorldTest;

TEST_F(VehicleLossSpeechTest, ALoadedVehicleOfTheLocalPlayerKnockedOutIsAnnounced)
{
    World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    World().GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
    ASSERT_TRUE(World().IsLocalPlayer(0));
    const struct
    {
        int32 Player;
        bool Loaded;
        bool Said;
    } cases[] = {{0, true, true}, {0, false, false}, {1, true, false}};
    float x = 40.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "player " << c.Player << (c.Loaded ? " loaded" : " empty"));
        Combat->Speech.clear();
        auto& truck = dynamic_cast<GVehicleUnit&>(Make(kLossTruck, x, 60.0f, 0.0f, c.Player));
        if (c.Loaded)
        {
            ASSERT_TRUE(truck.StoreUnit(Make(kCrew, x, 60.0f, 0.0f, c.Player).WorldIdx));
            ASSERT_TRUE(truck.StoreUnit(Make(kLossRanger, x, 60.0f, 0.0f, c.Player).WorldIdx));
        }
        truck.BecomeNonUsable(-1, false);
        EXPECT_TRUE(truck.NonUsable);
        const bool said = std::find(Combat->Speech.begin(), Combat->Speech.end(),
                                    std::pair<int32, std::string>(-1, "VehicleLost")) != Combat->Speech.end();
        EXPECT_EQ(said, c.Said);
        x += 20.0f;
    }
}
