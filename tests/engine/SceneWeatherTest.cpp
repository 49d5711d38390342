// Weather: the wind, snow and rain slabs, sandstorm puffs across parcels,
// lightning and thunder, the rain loops, and the guard against a second
// update with an old stamp. The sound system is a recording stand-in.

#include <cmath>
#include <string>
#include <vector>

#include "OverlaySceneSupport.h"
#include "platform/Rand.h"

namespace
{
// Records what the weather asks of the sound system; prototypes are
// numbered by load order from 1, sounds from 100.
class RecordingSound : public GISoundSys
{
public:
    // The first three fields are set by brace initialisation in CreateSound2D, so their order
    // matters. The two flags start false and are only ever set, which lets a test look at a sound
    // after the weather has dropped it.
    struct Playing
    {
        uint32 Prototype;
        float Volume;
        bool Loop;
        bool Stopped = false;
        bool Released = false;
    };
    std::vector<std::string> Loaded;
    std::vector<uint32> ReleasedPrototypes;
    std::vector<uint32> OneShots;
    std::vector<Playing> Sounds; // handle 100 + index

    // The reference count is a constant, because the recorder is a plain member of the fixture and
    // must not be deleted by a Release call.
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int GetRefCount() override { return 1; }
    bool Update() override { return true; }
    void SetListener(const GVector3&, const GVector3&, const GVector3&) override {}
    void SetVolume(int, float) override {}
    uint32 GetFlags() override { return 0; }
    void SetFlags(uint32) override {}
    int GetDeviceType() override { return 0; }
    int GetOutputFormat() override { return 0; }
    void SetOutputFormat(int, int) override {}
    void AdvanceTime(uint64) override {}
    void Record(uint8) override {}
    void Record2(const char*) override {}
    bool IsCodepathSupported(int) override { return true; }
    int GetCodepath() override { return 0; }
    void SetCodepath(int) override {}
    void NextCodepath() override {}
    GReserved ReservedQuery() override { return {}; }
    GSoundPrototypeHandle LoadSoundPrototype(const char* fileName) override
    {
        Loaded.push_back(fileName);
        // The size is read after the push, so the first file gets handle 1 and Loaded[n] belongs
        // to prototype n + 1.
        return GSoundPrototypeHandle(uint32(Loaded.size()));
    }
    void ReleaseSoundPrototype(GSoundPrototypeHandle prototype) override
    {
        ReleasedPrototypes.push_back(prototype.Value);
    }
    GSoundPrototypeHandle CreateSoundPrototype(const char*, const int16*, int32, int32, int32) override { return {}; }
    void CleanupSoundPrototypes() override {}
    int GetSoundPrototypeChannels(GSoundPrototypeHandle) override { return 1; }
    float GetSoundPrototypeDuration(GSoundPrototypeHandle) override { return 1.0f; }
    void PlaySound3D(GSoundPrototypeHandle, int, const GVector3&, float, float, float, bool, int) override {}
    void PlaySound2D(GSoundPrototypeHandle prototype, int, float, bool, int) override
    {
        // Only the prototype is kept. This is how the thunder test sees a strike, while looping
        // sounds go through CreateSound2D instead.
        OneShots.push_back(prototype.Value);
    }
    GSoundHandle CreateSound3D(GSoundPrototypeHandle, int, const GVector3&, float, float, float, bool, int) override
    {
        return GSoundHandle();
    }
    GSoundHandle CreateSound2D(GSoundPrototypeHandle prototype, int, float volume, bool loop, int) override
    {
        Sounds.push_back(Playing{prototype.Value, volume, loop});
        // The entry is already in the list here, so the first sound gets 99 + 1 = 100 and At()
        // finds it at index 0. Handles are therefore nonzero, which the rain test relies on to
        // tell a playing loop from an empty one.
        return GSoundHandle(uint32(99 + Sounds.size()));
    }
    // Stopping and releasing only mark the entry. Erasing it would shift the later entries and
    // break the link between handle and index.
    void StopSound(GSoundHandle sound) override { At(sound).Stopped = true; }
    void ReleaseSound(GSoundHandle sound) override { At(sound).Released = true; }
    void ReleaseAllSounds() override {}
    void StopReleasedSounds() override {}
    void SetSoundPosition(GSoundHandle, const GVector3&) override {}
    void SetSoundVolume(GSoundHandle sound, float volume) override { At(sound).Volume = volume; }
    void SetSoundRange(GSoundHandle, float, float) override {}
    int GetSoundParam(GSoundHandle) override { return 0; }
    void SetSoundParam(GSoundHandle, int) override {}
    void PauseSound(GSoundHandle) override {}
    void ResumeSound(GSoundHandle) override {}
    void PauseAllSounds() override {}
    void ResumeAllSounds() override {}
    bool IsSoundPlaying(GSoundHandle) override { return true; }
    void PreloadStreamingSound(const char*) override {}
    void UnloadStreamingSound(const char*) override {}
    void SetStreamingBlend(float) override {}
    GStreamingHandle CreateStreamingSound(const char*, float, bool, bool) override { return GStreamingHandle(); }
    void DestroyStreamingSound(GStreamingHandle) override {}
    bool IsStreamingSoundPlaying(GStreamingHandle) override { return false; }
    void ResumeStreamingSound(GStreamingHandle, bool) override {}
    void SetStreamingSoundVolume(GStreamingHandle, float) override {}
    void* GetDirectSound() override { return nullptr; }

    // A handle that CreateSound2D did not give out throws std::out_of_range. For handle 0 the
    // unsigned subtraction wraps to a huge index, so it is caught as well.
    Playing& At(GSoundHandle sound) { return Sounds.at(size_t(sound.Value) - 100); }
};

class SceneWeatherTest : public OverlaySceneTest
{
protected:
    void TearDown() override
    {
        // Sound is a member of this derived class and is destroyed before the members of the base
        // fixture, so the overlay lets go of it while it still exists. The null check is for tests
        // that make no overlay, such as the slab test.
        if (Overlay != nullptr)
            Overlay->AttachSoundSystem(nullptr);
        OverlaySceneTest::TearDown();
    }
    // A view from high above the middle of the 64 x 64 terrain, looking
    // down: the whole terrain is in the snow and rain volumes.
    std::unique_ptr<GViewport> TopView() { return View(GVector3(32, 30, 32), 0.0f, -1.5707964f); }
    // One frame of the given scene time (microseconds).
    void Frame(GViewport* view, uint64 microseconds)
    {
        // Time moves first, so the frame works with the new time step. The parcels are shown after
        // PrepareFrame and before rendering. A frame also runs the weather update: the thunder
        // test gets its first strike from Frame alone.
        Overlay->AdvanceSceneTime(microseconds);
        Overlay->PrepareFrame(view);
        ShowAllParcels();
        Overlay->RenderViewport(view);
    }
    void Weather(float rain, float thunder, float snow, float sandstorm = 0.0f)
    {
        // The last argument is the same for every test here, so only the four strengths vary.
        Overlay->SetWeatherParams(rain, thunder, snow, sandstorm, 10.0f);
    }
    RecordingSound Sound;
};
} // namespace

TEST_F(SceneWeatherTest, WindComesInUnitsPerSecondAndGustsFollowTheFormula)
{
    MakeOverlay(0);
    const float direction[2] = {0.6f, 0.8f};
    Overlay->SetWind(direction, 36.0f, 0.0f);
    GVector3 wind, at;
    Overlay->GetWind(&wind);
    // The speed is divided by 3.6: 36 becomes 10 units per second, and the direction (0.6, 0.8)
    // gives 6 along x and 8 along z. The second direction component goes to z, and y stays 0.
    EXPECT_NEAR(wind.x, 6.0f, 1e-5f);
    EXPECT_EQ(wind.y, 0.0f);
    EXPECT_NEAR(wind.z, 8.0f, 1e-5f);
    const GVector3 point(17.0f, 5.0f, -4.0f);
    Overlay->GetWindAt(&at, &point);
    // With a gust strength of 0 the wind at a point is the plain wind, wherever the point lies.
    EXPECT_NEAR((at - wind).Length(), 0.0f, 1e-5f);

    Overlay->SetWind(direction, 36.0f, 0.7f);
    Overlay->AdvanceSceneTime(3250000);
    Overlay->GetWindAt(&at, &point);
    const double s = 10.0, g = 0.7, t = 3.25;
    // The phase joins the distance blown so far with the position along the wind: 10 * 3.25 + 10.2
    // - 3.2 = 39.5, times 0.10471976 is about 4.136. The height of the point, 5, plays no part.
    const double phase = 0.10471976 * (s * t + 0.6 * 17.0 + 0.8 * -4.0);
    const double wave = std::sin(phase) * std::sin(0.71 * phase);
    const double m = 1.0 - g * std::sin(0.37 * phase) * wave * wave * wave;
    // The expected values are worked out in double precision from the formula itself, so the
    // tolerance has to cover the rounding of the float result.
    EXPECT_NEAR(at.x, s * (0.6 + 0.5 * g * std::sin(0.97 * phase)) * m, 1e-4);
    EXPECT_NEAR(at.y, s * g * 0.25 * std::cos(0.78 * phase) * m, 1e-4);
    EXPECT_NEAR(at.z, s * (0.8 + 0.5 * g * std::sin(0.96 * phase)) * m, 1e-4);
}

TEST_F(SceneWeatherTest, SlabsLieOutsideTheCoveredBoxAndSpawnByVolume)
{
    // The box takes its bounds in pairs, x0, x1, y0, y1, z0, z1, so this cube has a volume of
    // 4096, exactly one cell of edge 16.
    const GBox3 cube(0, 16, 0, 16, 0, 16);
    // The count is volume times strength over the cube of the cell edge, cut down to a whole
    // number: 4096 * 1 / 4096 = 1, while 0.99 gives 0 and 2.5 gives 2. With an edge of 8 a cell
    // holds 512, so strength 8 gives 64.
    EXPECT_EQ(WeatherSpawnCount(cube, 1.0f, 16.0f), 1);
    EXPECT_EQ(WeatherSpawnCount(cube, 0.99f, 16.0f), 0);
    EXPECT_EQ(WeatherSpawnCount(cube, 2.5f, 16.0f), 2);
    EXPECT_EQ(WeatherSpawnCount(cube, 8.0f, 8.0f), 64);
    // This box has no height, so its volume is 0 and even a high strength spawns nothing.
    EXPECT_EQ(WeatherSpawnCount(GBox3(0, 16, 5, 5, 0, 16), 100.0f, 16.0f), 0);
    // A preset of absurd strength cannot ask for unbounded particles.
    EXPECT_LE(WeatherSpawnCount(cube, 1e30f, 16.0f), int64(1) << 18);

    GBox3 slabs[5];
    // Nothing covered: the top slab is the whole volume.
    GBox3 empty;
    // The result is 5 even though four of the slabs are empty here, so a caller can walk the whole
    // array and let empty slabs spawn nothing.
    ASSERT_EQ(CutWeatherSlabs(GBox3(0, 10, 0, 10, 0, 10), empty, slabs), 5);
    EXPECT_EQ(slabs[0].GetVolume(), 1000.0f);
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(slabs[i].IsEmpty()) << i;
    // A covered core: the slabs and the core fill the volume but for the
    // part below the core, which has no slab.
    const GBox3 volume(0, 10, 0, 10, 0, 10);
    const GBox3 core(2, 8, 3, 7, 1, 9);
    CutWeatherSlabs(volume, core, slabs);
    // The sum starts with the core, 6 * 4 * 8 = 192. All sizes are small whole numbers, so the
    // float sums are exact and can be compared without a tolerance.
    float total = core.GetVolume();
    for (const GBox3& slab : slabs)
    {
        total += slab.GetVolume();
        // No slab reaches into the core.
        const bool apart = slab.IsEmpty() || slab.x1 <= core.x0 || slab.x0 >= core.x1 || slab.y1 <= core.y0 ||
                           slab.y0 >= core.y1 || slab.z1 <= core.z0 || slab.z0 >= core.z1;
        // Being apart on a single axis is enough, and a shared face counts as apart, since the
        // slabs border on the core.
        EXPECT_TRUE(apart);
    }
    // The gap below the core is 6 wide, 3 high and 8 deep, 144 in all, so the slabs and the core
    // together come to 1000 - 144 = 856.
    EXPECT_EQ(total, volume.GetVolume() - 6.0f * 3.0f * 8.0f);
}

TEST_F(SceneWeatherTest, AStillCameraFillsTheVolumeOnceAndThenOnlyRefills)
{
    MakeOverlay();
    Weather(0.0f, 0.0f, 40.0f);
    auto view = TopView();
    // A fixed seed makes the flake positions repeatable. The bound on fresh flakes further down
    // depends on how close the outermost flakes come to the faces of the volume.
    GSRand(7);
    Overlay->UpdateWeather(view.get(), 1);
    const int first = Overlay->GetSnowflakes().GetUsedCount();
    EXPECT_GT(first, 100);
    const GBox3 bounds = Overlay->GetSnowBounds();
    // The heap can have free slots between used ones, so the walk starts before slot 0 with -1,
    // goes from used slot to used slot and ends at a negative index.
    for (int i = Overlay->GetSnowflakes().FindNextUsed(-1); i >= 0; i = Overlay->GetSnowflakes().FindNextUsed(i))
    {
        const GVector3& p = Overlay->GetSnowflakes()[i].Position;
        EXPECT_TRUE(p.x >= bounds.x0 && p.x <= bounds.x1 && p.y >= bounds.y0 && p.y <= bounds.y1 && p.z >= bounds.z0 &&
                    p.z <= bounds.z1);
    }
    // No time passed: nothing moved, and new flakes come only into the
    // thin gaps between the flakes' own box and the volume.
    GBox3 covered;
    // The flags are indexed by slot, so they are sized by the slot count and not by the number of
    // flakes in use.
    std::vector<bool> old(size_t(Overlay->GetSnowflakes().GetCount()), false);
    for (int i = Overlay->GetSnowflakes().FindNextUsed(-1); i >= 0; i = Overlay->GetSnowflakes().FindNextUsed(i))
    {
        // The box starts empty and grows to hold each flake, which gives the region the second
        // update should treat as already filled.
        covered.Extend(Overlay->GetSnowflakes()[i].Position);
        old[size_t(i)] = true;
    }
    // The stamp has to be newer than the first one, or the call would count as a duplicate and
    // only warn.
    Overlay->UpdateWeather(view.get(), 2);
    int fresh = 0;
    // A flake is new if its slot was free before, or if it lies past the old end because the heap
    // has grown.
    for (int i = Overlay->GetSnowflakes().FindNextUsed(-1); i >= 0; i = Overlay->GetSnowflakes().FindNextUsed(i))
        if (size_t(i) >= old.size() || !old[size_t(i)])
        {
            ++fresh;
            const GVector3& p = Overlay->GetSnowflakes()[i].Position;
            // There is no test against covered.y0: nothing is spawned below the covered box
            // either, so a new flake under it would be wrong too.
            EXPECT_FALSE(p.x > covered.x0 && p.x < covered.x1 && p.y < covered.y1 && p.z > covered.z0 &&
                         p.z < covered.z1);
        }
    EXPECT_LE(fresh, 5);
    // The count grows by exactly the new flakes, so none of the first ones was removed.
    EXPECT_EQ(Overlay->GetSnowflakes().GetUsedCount(), first + fresh);
}

TEST_F(SceneWeatherTest, FlakesAndDropsBelowTheTerrainAreRemovedInTheSameUpdate)
{
    MakeOverlay();
    Weather(30.0f, 0.0f, 30.0f);
    auto view = TopView();
    Overlay->UpdateWeather(view.get(), 1);
    ASSERT_GT(Overlay->GetSnowflakes().GetUsedCount(), 0);
    ASSERT_GT(Overlay->GetRaindrops().GetUsedCount(), 0);
    // The ground rises under the particles (the parcel levels stay).
    ShapeTerrain([](float, float) { return 12.0f; });
    // With all strengths at 0 nothing new is spawned, so the loops below see only particles left
    // over from the first update.
    Weather(0.0f, 0.0f, 0.0f);
    // A single frame of 20 milliseconds has to be enough to clear all that now lies under the
    // raised ground.
    Frame(view.get(), 20000);
    for (int i = Overlay->GetSnowflakes().FindNextUsed(-1); i >= 0; i = Overlay->GetSnowflakes().FindNextUsed(i))
        EXPECT_GE(Overlay->GetSnowflakes()[i].Position.y, 12.0f);
    for (int i = Overlay->GetRaindrops().FindNextUsed(-1); i >= 0; i = Overlay->GetRaindrops().FindNextUsed(i))
        EXPECT_GE(Overlay->GetRaindrops()[i].Position.y, 12.0f);
}

TEST_F(SceneWeatherTest, SandstormPuffsMoveAcrossParcelsAndWrapAtTheEdge)
{
    MakeOverlay();
    Weather(0.0f, 0.0f, 0.0f, 1.0f);
    auto view = TopView();
    // The 64 x 64 terrain has 4 x 4 parcels of 16 units, and at strength 1 each one gets a single
    // puff.
    Overlay->UpdateWeather(view.get(), 1);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            ASSERT_EQ(Overlay->GetWeatherParcel(c, r)->Puffs.GetUsedCount(), 1);
    // Stop spawning; push the puff of (1, 1) to x = 16.5 and that of the
    // last column to x = 16.5 as well.
    Weather(0.0f, 0.0f, 0.0f, 0.0f);
    // Puff positions are relative to their parcel, so 16.5 is half a unit past the edge. Zero
    // velocity keeps the update from changing x further, and the long lifetime keeps the puff from
    // running out before it is checked.
    auto pushed = [&](int c, int r) -> GSandstorm&
    {
        GHeap<GSandstorm>& puffs = Overlay->GetWeatherParcel(c, r)->Puffs;
        GSandstorm& puff = puffs[puffs.FindNextUsed(-1)];
        puff.Position.x = 16.5f;
        puff.Velocity = GVector3(0, 0, 0);
        puff.Lifetime = 100.0f;
        return puff;
    };
    // The origin is kept from before the update, because it has to shift by the same 16 units as
    // the position when the puff changes parcel.
    const float originX = pushed(1, 1).Origin.x;
    pushed(3, 2);
    Overlay->UpdateWeather(view.get(), 2);
    // Gives the first used puff or null if there is none. It does not check that the puff is
    // alone.
    auto only = [&](int c, int r) -> const GSandstorm*
    {
        const GHeap<GSandstorm>& puffs = Overlay->GetWeatherParcel(c, r)->Puffs;
        const int i = puffs.FindNextUsed(-1);
        return i >= 0 ? &puffs[i] : nullptr;
    };
    EXPECT_EQ(Overlay->GetWeatherParcel(1, 1)->Puffs.GetUsedCount(), 0);
    // One puff is the parcel's own and the other has come over from (1, 1).
    ASSERT_EQ(Overlay->GetWeatherParcel(2, 1)->Puffs.GetUsedCount(), 2);
    bool found = false;
    const GHeap<GSandstorm>& moved = Overlay->GetWeatherParcel(2, 1)->Puffs;
    // The moved puff is known by its x of 16.5 - 16 = 0.5. These values are exact in binary
    // floating point, so comparing with == works.
    for (int i = moved.FindNextUsed(-1); i >= 0; i = moved.FindNextUsed(i))
        if (moved[i].Position.x == 0.5f)
        {
            found = true;
            EXPECT_EQ(moved[i].Origin.x, originX - 16.0f);
            EXPECT_EQ(moved[i].Stamp, 2u); // not moved again this frame
        }
    EXPECT_TRUE(found);
    // The last column wraps into column 0.
    EXPECT_EQ(Overlay->GetWeatherParcel(3, 2)->Puffs.GetUsedCount(), 0);
    EXPECT_EQ(Overlay->GetWeatherParcel(0, 2)->Puffs.GetUsedCount(), 2);
    EXPECT_NE(only(0, 2), nullptr);

    // A parcel that goes out of view loses its puffs at once.
    Terrain->GetParcel(0, 0).Visible = 0;
    Overlay->UpdateWeather(view.get(), 3);
    EXPECT_EQ(Overlay->GetWeatherParcel(0, 0)->Puffs.GetUsedCount(), 0);
}

TEST_F(SceneWeatherTest, StrongThunderStrikesAgainOnTheNextCall)
{
    MakeOverlay();
    Overlay->AttachSoundSystem(&Sound);
    // Three rain files come first and six thunder files after them, so prototypes 1 to 3 are rain
    // and 4 to 9 are thunder. The checks on prototype numbers here and in the rain test depend on
    // this order.
    ASSERT_EQ(Sound.Loaded.size(), 9u);
    EXPECT_EQ(Sound.Loaded[0], "sounds/weather/rain1.wav");
    EXPECT_EQ(Sound.Loaded[8], "sounds/weather/thunder6.wav");
    Weather(0.0f, 600.0f, 0.0f);
    auto view = TopView();
    // A tenth of a second a frame: the first strike after one second.
    int frames = 0;
    // The limit of 20 frames makes a missing strike fail the checks below instead of looping
    // forever.
    while (Sound.OneShots.empty() && frames < 20)
    {
        Frame(view.get(), 100000);
        ++frames;
    }
    // Ten steps of 0.1 can add up to slightly less than 1 in floating point, so the strike may
    // come one frame later.
    EXPECT_GE(frames, 10);
    EXPECT_LE(frames, 11);
    ASSERT_EQ(Sound.OneShots.size(), 1u);
    // A negative interval has already run out, which is why the very next update strikes again.
    EXPECT_LT(Overlay->GetWeatherState().ThunderInterval, 0.0f);
    // The strike starts the flash, which then runs its first tenth of a
    // second in the same call.
    EXPECT_NEAR(Overlay->GetWeatherState().FlashFade, 0.64f, 1e-5f);
    EXPECT_NEAR(Overlay->GetWeatherState().FlashRise, 0.96f, 1e-5f);
    EXPECT_GE(Sound.OneShots[0], 4u); // a thunder prototype
    // The stamp only has to be above those of the frames so far, of which there are at most 20.
    Overlay->UpdateWeather(view.get(), 100);
    EXPECT_EQ(Sound.OneShots.size(), 2u);

    // Without thunder the timer runs but nothing strikes or flashes.
    // (Each call below still takes the last frame's tenth of a second.)
    Weather(0.0f, 0.0f, 0.0f);
    // Sixty calls at a tenth of a second each make six seconds, time enough for the flash to fade
    // below the limit checked at the end.
    for (uint32 stamp = 101; stamp < 161; ++stamp)
        Overlay->UpdateWeather(view.get(), stamp);
    // The negative interval still in force ends at once, silently.
    EXPECT_EQ(Sound.OneShots.size(), 2u);
    // The used-up negative interval has been replaced by a new positive one, although no strike
    // was played.
    EXPECT_GT(Overlay->GetWeatherState().ThunderInterval, 0.0f);
    EXPECT_LT(Overlay->GetLightningFlash(), 1e-3f);
}

TEST_F(SceneWeatherTest, RainLoopsFollowTheRainStrength)
{
    MakeOverlay();
    Overlay->AttachSoundSystem(&Sound);
    auto view = TopView();
    uint32 stamp = 1;
    // Turns a loop index from 0 to 2 into the recorded sound behind its handle, or null when the
    // loop is silent. The index is one less than the loop numbers used in the comments below.
    auto playing = [&](int loop) -> const RecordingSound::Playing*
    {
        const GSoundHandle handle = Overlay->GetWeatherState().RainLoops[loop];
        return handle.Value != 0 ? &Sound.At(handle) : nullptr;
    };
    // The strength is divided by 400 and the volume is its square root: 360 gives v = 0.9 and a
    // volume of about 0.949, all of it on the third loop.
    Weather(360.0f, 0.0f, 0.0f);
    Overlay->UpdateWeather(view.get(), stamp++);
    EXPECT_EQ(playing(0), nullptr);
    EXPECT_EQ(playing(1), nullptr);
    ASSERT_NE(playing(2), nullptr);
    EXPECT_EQ(playing(2)->Prototype, 3u);
    EXPECT_TRUE(playing(2)->Loop);
    EXPECT_NEAR(playing(2)->Volume, std::sqrt(0.9f), 1e-6f);

    // v = 0.6: loops 2 and 3 share the band.
    Weather(240.0f, 0.0f, 0.0f);
    Overlay->UpdateWeather(view.get(), stamp++);
    ASSERT_NE(playing(1), nullptr);
    // The two weights are 0.6 and 0.4 and add up to 1. With sqrt(0.6), about 0.775, the volumes
    // are about 0.465 and 0.310.
    EXPECT_NEAR(playing(1)->Volume, (1.0f - 4.0f * 0.1f) * std::sqrt(0.6f), 1e-5f);
    EXPECT_NEAR(playing(2)->Volume, 4.0f * 0.1f * std::sqrt(0.6f), 1e-5f);
    // The first sound only had its volume changed. Starting it afresh would have added a third
    // entry and restarted the loop audibly.
    EXPECT_EQ(Sound.Sounds.size(), 2u); // loop 3 kept playing

    // v = 0.25: only loop 1, at full gain; the others stop and are released.
    Weather(100.0f, 0.0f, 0.0f);
    Overlay->UpdateWeather(view.get(), stamp++);
    ASSERT_NE(playing(0), nullptr);
    // Here v = 100 / 400 = 0.25, and its square root is 0.5.
    EXPECT_NEAR(playing(0)->Volume, 0.5f, 1e-6f);
    EXPECT_EQ(playing(1), nullptr);
    EXPECT_EQ(playing(2), nullptr);
    // Entries are in order of creation: index 0 is the third loop, started first, and index 1 is
    // the second loop.
    EXPECT_TRUE(Sound.Sounds[0].Stopped && Sound.Sounds[0].Released);
    EXPECT_TRUE(Sound.Sounds[1].Stopped && Sound.Sounds[1].Released);

    Weather(0.0f, 0.0f, 0.0f);
    Overlay->UpdateWeather(view.get(), stamp++);
    for (int loop = 0; loop < 3; ++loop)
        EXPECT_EQ(playing(loop), nullptr);
    // The last entry is the first loop, the only one still playing before the rain stopped.
    EXPECT_TRUE(Sound.Sounds.back().Stopped && Sound.Sounds.back().Released);
}

TEST_F(SceneWeatherTest, AnOldStampForTheSameViewportOnlyWarns)
{
    MakeOverlay();
    Weather(20.0f, 0.0f, 0.0f);
    auto view = TopView();
    auto other = TopView();
    // Counts over the whole log, so the numbers add up from call to call. That is why the last
    // check still expects 2.
    auto warnings = [&]()
    {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find("Duplicate call?"); at != std::string::npos; at = log.find("Duplicate call?", at + 1))
            ++count;
        return count;
    };
    Overlay->UpdateWeather(view.get(), 5);
    const int drops = Overlay->GetRaindrops().GetUsedCount();
    ASSERT_GT(drops, 0);
    EXPECT_EQ(warnings(), 0u);
    Overlay->UpdateWeather(view.get(), 5);
    // A stamp equal to the last one and a stamp below it are both refused, each with its own
    // warning.
    Overlay->UpdateWeather(view.get(), 4);
    EXPECT_EQ(warnings(), 2u);

    // A second viewport with the same stamp: no warning, and the particles
    // are not updated twice.
    Overlay->UpdateWeather(other.get(), 5);
    EXPECT_EQ(warnings(), 2u);
    EXPECT_EQ(Overlay->GetRaindrops().GetUsedCount(), drops);
}

TEST_F(SceneWeatherTest, ParticlesAreDrawnAsQuadsInTheRing)
{
    MakeOverlay();
    Weather(10.0f, 0.0f, 10.0f, 1.0f);
    auto view = TopView();
    Overlay->UpdateWeather(view.get(), 1);
    // The 16 is the sandstorm's share, one puff in each of the 4 x 4 parcels. The counts are taken
    // after the update, as that is what the renderer will draw.
    const int64 quads = Overlay->GetSnowflakes().GetUsedCount() + Overlay->GetRaindrops().GetUsedCount() + 16;
    // Clearing the recorded calls leaves only the draws of RenderWeather to be counted.
    Recording->ClearCalls();
    Overlay->RenderWeather(view.get());
    int64 triangles = 0;
    for (const auto& [type, count] : Draws())
    {
        EXPECT_EQ(type, D3DPT_TRIANGLELIST);
        triangles += count;
    }
    // The total is compared rather than the number of draws, so the quads may be split over
    // several calls.
    EXPECT_EQ(triangles, 2 * quads);
}
