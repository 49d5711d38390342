// Engine options, caps, "engine.ini", gamma and display modes on the
// recording back end.

#include <cstdio>
#include <filesystem>

#include "EngineTestSupport.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"

namespace
{
// Checks what the engine keeps, refuses and passes on to the device when its settings change. Most
// tests shape the recorded adapter first, start an engine on it, and then compare option values,
// counted device calls, the log or "engine.ini" with what is expected. The adapter has to be set
// up before the start, since that is when the engine picks its DX8 or DX9 path. GEngineOptions is
// one record shared by successive engines, so tests that imitate a new process assign a fresh
// record first. The engines made with new are handed back with Release, which is also what saves
// the record.
class EngineOptionsTest : public EngineTestBase
{
protected:
    // A started engine on the default (DX9) profile, or on the DX8 nVidia
    // path when asked.
    GEngine* Started(bool dx8 = false)
    {
        // Vertex shader 2.0 is what sends the start down the DX8 path, seen later as cap 4 being
        // 1. The change stays in the recording, so a later Started(false) on the same recording
        // does not undo it.
        if (dx8)
            AdapterCaps().VertexShaderVersion = D3DVS_VERSION(2, 0);
        GEngine* engine = new GEngine();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns a pointer.
        EXPECT_EQ(Start(*engine), 0);
        return engine;
    }
};

// "engine.ini" with every default, in the reflection writer's layout.
const char* const kDefaultEngineIni = "{\r\n"
                                      "\tint PhysxMaxShapes = 1500;\r\n"
                                      "\tfloat DefaultFOV = 60.000000;\r\n"
                                      "\tfloat DefaultNearPlane = 1.000000;\r\n"
                                      "\tfloat DefaultFarPlane = 150.000000;\r\n"
                                      "\tstruct GEOLoddingParams DefaultLoddingParams = \r\n"
                                      "\t{\r\n"
                                      "\t\tint WeightingMode = 0;\r\n"
                                      "\t\tfloat OuterInnerFactor = 4.000000;\r\n"
                                      "\t\tfloat OuterOuterFactor = 2.500000;\r\n"
                                      "\t};\r\n"
                                      "\tstruct GEOLod[] DefaultLods = 3 \r\n"
                                      "\t{\r\n"
                                      "\t\t{\r\n"
                                      "\t\t\tfloat Distance = 30.000000;\r\n"
                                      "\t\t\tfloat FaceRate = 70.000000;\r\n"
                                      "\t\t}, \r\n"
                                      "\t\t{\r\n"
                                      "\t\t\tfloat Distance = 60.000000;\r\n"
                                      "\t\t\tfloat FaceRate = 50.000000;\r\n"
                                      "\t\t}, \r\n"
                                      "\t\t{\r\n"
                                      "\t\t\tfloat Distance = 100.000000;\r\n"
                                      "\t\t\tfloat FaceRate = 20.000000;\r\n"
                                      "\t\t}\r\n"
                                      "\t};\r\n"
                                      "\tstruct GEODistanceFadeParams DefaultDistanceFadeParams = \r\n"
                                      "\t{\r\n"
                                      "\t\tfloat ForceFadePhaseLength = 10.000000;\r\n"
                                      "\t\tfloat DefaultFadeRate = 40.000000;\r\n"
                                      "\t};\r\n"
                                      "\tfloat Skinning1MatrixDistance = 10.000000;\r\n"
                                      "}";
} // namespace

// Engines here are constructed but not started: the constructor alone reads the file, or writes it
// when there is none, and Release saves the record again. The text is compared byte for byte, so
// the CRLF line ends, tabs and six decimals count too.
TEST_F(EngineOptionsTest, EngineIniIsWrittenWithDefaultsAndReadBack)
{
    const std::string ini = Dir / "engine.ini";
    {
        GEngine* engine = new GEngine();
        EXPECT_EQ(ReadWholeFile(ini), kDefaultEngineIni);
        engine->Release();
    }
    EXPECT_EQ(ReadWholeFile(ini), kDefaultEngineIni);

    // A file of an older version: one member changed, others missing, an
    // unknown one; missing members keep their defaults and the next save
    // writes every member.
    WriteWholeFile(ini, "{\r\n\tint PhysxMaxShapes = 2000;\r\n\tint Removed = 3;\r\n"
                        "\tfloat Skinning1MatrixDistance = 12.5;\r\n}");
    GEngine* engine = new GEngine();
    const GEngineOptions& options = GEngineOptions::Get();
    EXPECT_EQ(options.PhysxMaxShapes, 2000);
    EXPECT_EQ(options.Skinning1MatrixDistance, 12.5f);
    EXPECT_EQ(options.DefaultFOV, 60.0f);
    // The file says nothing about the lod array, so its three default entries must survive the
    // load.
    ASSERT_EQ(options.DefaultLods.GetCount(), 3);
    EXPECT_EQ(options.DefaultLods[2].FaceRate, 20.0f);
    engine->Release();
    // The expected text is the default one with two values swapped in. The unknown member Removed
    // is absent from it, so the save has to drop it. The first "1500" is the PhysxMaxShapes value,
    // and 35 is the length of "Skinning1MatrixDistance = 10.000000".
    std::string expected = kDefaultEngineIni;
    expected.replace(expected.find("1500"), 4, "2000");
    expected.replace(expected.find("Skinning1MatrixDistance = 10.000000"), 35,
                     "Skinning1MatrixDistance = 12.500000");
    EXPECT_EQ(ReadWholeFile(ini), expected);
}

// A file the reader cannot use is kept beside as "engine.ini.old" before the
// shutdown writes the record; a usable one leaves no kept copy.
TEST_F(EngineOptionsTest, UnusableEngineIniIsKeptBeforeItIsOverwritten)
{
    const std::string ini = Dir / "engine.ini";
    const std::string kept = Dir / "engine.ini.old";
    struct Case
    {
        const char* Text;
        // Whether the shutdown must leave the original text in "engine.ini.old" and write the
        // defaults to "engine.ini".
        bool Kept;
        // Text the log must contain when the file is kept; null for the usable file, where it is
        // not looked at.
        const char* Logged;
    };
    const Case cases[] = {
        {"PhysxMaxShapes = 3", true, "engine.ini is old format!"},
        {"{\r\n\tfloat PhysxMaxShapes = 2000;\r\n}", true,
         "engine.ini has members of the wrong type"},
        // A player's edit that broke the text: refused and kept, never a fatal stop.
        {"{\r\n\tint PhysxMaxShapes = ;\r\n}", true, "the engine options keep their defaults"},
        {"{\r\n\tfloat DefaultFOV = \"sixty\r\n}", true, "the engine options keep their defaults"},
        {"{\r\n\tint PhysxMaxShapes = 2000;\r\n\tint Removed = 3;\r\n}", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Text);
        GLogger::OpenLogFile(LogPath().c_str(), "Tessarine", 1);
        // A copy kept by the previous case would make the last case fail, as it expects none to
        // exist.
        std::remove(kept.c_str());
        WriteWholeFile(ini, c.Text);
        // Values left in the shared record by an earlier load would end up in the saved file,
        // which is compared with the plain defaults below.
        GEngineOptions::Get() = GEngineOptions();
        GEngine* engine = new GEngine();
        // Until the shutdown nothing is kept or written.
        EXPECT_EQ(ReadWholeFile(ini), c.Text);
        engine->Release();
        if (c.Kept)
        {
            // The copy holds the original text unchanged, so a player can still recover the edit.
            EXPECT_EQ(ReadWholeFile(kept), c.Text);
            EXPECT_NE(Log().find(c.Logged), std::string::npos);
            EXPECT_NE(Log().find("engine.ini could not be used: it is kept as engine.ini.old"), std::string::npos);
            EXPECT_EQ(ReadWholeFile(ini), kDefaultEngineIni);
        }
        else
        {
            // An unknown member alone does not make a file unusable: it is dropped without a kept
            // copy.
            EXPECT_FALSE(std::filesystem::exists(kept));
        }
    }
}

// A folder in the file's place can be neither read nor written. Construction and shutdown each log
// their own line, and the folder is not moved aside as an unusable file would be.
TEST_F(EngineOptionsTest, EngineIniThatIsAFolderIsLoggedAndLeftAlone)
{
    const std::string ini = Dir / "engine.ini";
    std::filesystem::create_directory(ini);
    GEngine* engine = new GEngine();
    engine->Release();
    EXPECT_TRUE(std::filesystem::is_directory(ini));
    EXPECT_FALSE(std::filesystem::exists(Dir / "engine.ini.old"));
    EXPECT_NE(Log().find("engine.ini is a folder: the engine options keep their defaults"), std::string::npos);
    EXPECT_NE(Log().find("engine.ini is a folder: the engine options are not saved"), std::string::npos);
}

TEST_F(EngineOptionsTest, ChangedRecordSurvivesARestart)
{
    GEngine* engine = new GEngine();
    GEngineOptions::Get().DefaultFarPlane = 220.0f;
    // Drops the entry at distance 30, so the array is shorter than the default and now begins with
    // the one at 60.
    GEngineOptions::Get().DefaultLods.Remove(0);
    engine->Release();

    // A new process starts from the record's defaults.
    GEngineOptions::Get() = GEngineOptions();
    engine = new GEngine();
    EXPECT_EQ(GEngineOptions::Get().DefaultFarPlane, 220.0f);
    // The fresh record already holds three default entries. Getting two back shows that the loaded
    // array replaces them instead of being merged over them or appended.
    ASSERT_EQ(GEngineOptions::Get().DefaultLods.GetCount(), 2);
    EXPECT_EQ(GEngineOptions::Get().DefaultLods[0].Distance, 60.0f);
    engine->Release();
}

// The engine is constructed but not started, so these are the values before a device path adjusts
// any of them. The DX9 start, for one, turns kSoftParticles on.
TEST_F(EngineOptionsTest, OptionsAndCapsStartAtTheirDefaults)
{
    GEngine engine;
    // One value per option index, 35 in all for indices 0 to 34. A new option needs its value at
    // the matching position, because an entry left out at the end would be read as 0.
    const int defaults[GEngine::OptionCount] = {0, 512, 512, 512, 512, 512, 512, 512, 1024, 0, 0, 1,
                                                1, 1,   0,   0,   0,   0,   2,   0,   1,    0, 0, 0,
                                                0, 0,   1,   0,   0,   0,   0,   0,   1,    1, 0};
    for (int i = 0; i < GEngine::OptionCount; ++i)
        EXPECT_EQ(engine.GetOption(i), defaults[i]) << "option " << i;
    for (int i = 0; i < GEngine::CapCount; ++i)
        EXPECT_EQ(engine.GetCap(i), 0) << "cap " << i;
}

// The start-up says which option effects the device cannot give.
TEST_F(EngineOptionsTest, UnhonouredGammaCorrectRenderingIsLogged)
{
    struct Case
    {
        // The device can convert sRGB textures to linear when reading them.
        bool SrgbReads;
        // The device can convert a linear back buffer to sRGB when presenting it.
        bool LinearPresentation;
        const char* Logged; // null: no line
    };
    const Case cases[] = {
        {false, false, "no sRGB texture reads, no linear presentation)"},
        {true, false, "(no linear presentation)"},
        {false, true, "(no sRGB texture reads)"},
        {true, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Logged != nullptr ? c.Logged : "all supported");
        // Each case needs its own recording, since the support added below would otherwise carry
        // over into the next one. Both abilities are set before Started, which writes the line
        // under test.
        Recording = std::make_shared<Platform::GRecording>();
        UseRecording();
        if (c.SrgbReads)
            Recording->Profile.Support(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DUSAGE_QUERY_SRGBREAD);
        if (c.LinearPresentation)
            AdapterCaps().Caps3 |= D3DCAPS3_LINEAR_TO_SRGB_PRESENTATION;
        GLogger::OpenLogFile(LogPath().c_str(), "Tessarine", 1);
        GEngine* engine = Started();
        engine->Release();
        const std::string log = Log();
        // The second search begins at this line, so a match elsewhere earlier in the log does not
        // count. If the line is missing, the search starts at npos and fails as well. The brackets
        // in the expected texts matter: "(no linear presentation)" matches only when the sRGB part
        // is left out.
        const size_t line = log.find("<0> Engine: option 16 (gamma-correct rendering) is not honoured by this device");
        if (c.Logged == nullptr)
            EXPECT_EQ(line, std::string::npos) << log;
        else
            EXPECT_NE(log.find(c.Logged, line), std::string::npos) << log;
    }
}

// EXPECT_EXIT runs its statement in a child process, so the fatal exit ends that child and the
// engine here stays usable. Both ends of the range are tried: 35 is the first index past the
// options, and negative ones are refused too.
TEST_F(EngineOptionsTest, InvalidIndicesAreFatal)
{
    GEngine engine;
    EXPECT_EXIT(engine.SetOption(35, 1), testing::ExitedWithCode(1), "Invalid option 35");
    EXPECT_EXIT(engine.SetOption(-1, 1), testing::ExitedWithCode(1), "Invalid option -1");
    EXPECT_EXIT(engine.GetOption(35), testing::ExitedWithCode(1), "Invalid option 35");
    EXPECT_EXIT(engine.GetOption(-1), testing::ExitedWithCode(1), "Invalid option -1");
    EXPECT_EXIT(engine.GetCap(6), testing::ExitedWithCode(1), "Invalid cap 6");
    EXPECT_EXIT(engine.GetCap(-2), testing::ExitedWithCode(1), "Invalid cap -2");
    engine.SetOption(kParticleOption34, 7);
    EXPECT_EQ(engine.GetOption(kParticleOption34), 7);
}

// On the DX8 path, setting one of these four options is not an error: the value is dropped and the
// option still reads 0. Other options, such as kModelRenderOption29, keep what they are given.
TEST_F(EngineOptionsTest, DX8PathsRefuseTheDX9Options)
{
    GEngine* engine = Started(true);
    ASSERT_EQ(engine->GetCap(4), 1);
    for (int index : {21, 22, 30, 31})
    {
        engine->SetOption(index, 3);
        EXPECT_EQ(engine->GetOption(index), 0) << index;
    }
    engine->SetOption(kModelRenderOption29, 3);
    EXPECT_EQ(engine->GetOption(kModelRenderOption29), 3);
    engine->Release();

    // Started(true) lowered the shader version in this recording and Started(false) does not raise
    // it again, so it is put back by hand to reach the DX9 path.
    AdapterCaps().VertexShaderVersion = D3DVS_VERSION(3, 0);
    engine = Started(false);
    ASSERT_EQ(engine->GetCap(4), 0);
    engine->SetOption(kWaterQuality, 2);
    EXPECT_EQ(engine->GetOption(kWaterQuality), 2);
    engine->Release();
}

// The recording counts the Reset calls, so each step is checked by whether that number moved. A
// change costs a reset only if the option needs one, its value really differs and a scene exists.
TEST_F(EngineOptionsTest, ResetOptionsResetTheDeviceOnlyWithScenesAndOncePerBatch)
{
    GEngine* engine = Started();
    // No scene: the value is kept for the next scene, the device stays.
    engine->SetOption(kShadowBufferSize, 2048);
    EXPECT_EQ(engine->GetOption(kShadowBufferSize), 2048);
    EXPECT_EQ(Recording->Count("Reset"), 0u);

    GIScene* scene = engine->CreateScene(false);
    EXPECT_EQ(engine->GetSceneCount(), 1);
    engine->SetOption(kWaterBuffer1Width, 512); // unchanged
    EXPECT_EQ(Recording->Count("Reset"), 0u);
    // Outside an update the reset happens at once, inside SetOption.
    engine->SetOption(kWaterBuffer1Width, 1024);
    EXPECT_EQ(Recording->Count("Reset"), 1u);
    engine->SetOption(kModelRenderOption10, 1); // no side effect
    engine->SetOption(kSoftParticles, 1); // unchanged: the DX9 path set it
    EXPECT_EQ(Recording->Count("Reset"), 1u);

    // Between Begin and End the new values are stored but the reset is put off. Four options are
    // set here and the count stays at 1 until EndOptionUpdate brings it to 2.
    engine->BeginOptionUpdate();
    engine->SetOption(kShadowMethod, 3);
    engine->SetOption(kWaterBuffer1Height, 256);
    engine->SetOption(kShadowBufferSize, 1024);
    engine->SetOption(kSoftParticles, 0);
    EXPECT_EQ(Recording->Count("Reset"), 1u);
    EXPECT_TRUE(engine->EndOptionUpdate());
    EXPECT_EQ(Recording->Count("Reset"), 2u);
    // An update without reset options resets nothing.
    engine->BeginOptionUpdate();
    engine->SetOption(kBumpMapping, 0);
    EXPECT_TRUE(engine->EndOptionUpdate());
    EXPECT_EQ(Recording->Count("Reset"), 2u);
    EXPECT_EQ(engine->GetResetCount(), 2);

    // The reset uses the primary target's parameters and sets the default
    // states again.
    const Platform::GDeviceCall* reset = Recording->Last("Reset");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->Result, D3D_OK);

    scene->Release();
    EXPECT_EQ(engine->GetSceneCount(), 0);
    // With the last scene gone, a real change from 1024 to 512 no longer touches the device.
    engine->SetOption(kWaterBuffer1Width, 512);
    EXPECT_EQ(Recording->Count("Reset"), 2u);
    engine->Release();
}

// Scene a has a terrain and b has none, so the engine must reach the one and pass over the other
// when the option changes.
TEST_F(EngineOptionsTest, TerrainOptionInvalidatesEveryScene)
{
    GEngine* engine = Started();
    GScene* a = static_cast<GScene*>(engine->CreateScene(false));
    GScene* b = static_cast<GScene*>(engine->CreateScene(true));
    EXPECT_NE(a->GetIndex(), b->GetIndex());
    EXPECT_TRUE(b->HasPhysics());
    GTerrain* terrain = a->CreateTerrain(32, 32, 1);
    // A new terrain may still have areas to rebuild. Refresh clears them, and GetDirtyRect then
    // answers false, which gives the later checks a clean start.
    terrain->Refresh();
    int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    ASSERT_FALSE(terrain->GetDirtyRect(x0, z0, x1, z1));
    engine->SetOption(kTerrainDetail, 0); // unchanged
    EXPECT_FALSE(terrain->GetDirtyRect(x0, z0, x1, z1));
    engine->SetOption(kTerrainDetail, 2); // b has no terrain to invalidate
    EXPECT_TRUE(terrain->GetDirtyRect(x0, z0, x1, z1));
    a->DestroyTerrain();
    a->Release();
    b->Release();
    engine->Release();
}

// A refused reset answers false from the option update (so the graphics
// start falls back to other settings), stays outstanding, and is tried
// again by the next update even when that changes nothing.
TEST_F(EngineOptionsTest, FailedResetFailsTheUpdateAndTheNextUpdateTriesAgain)
{
    GEngine* engine = Started();
    GIScene* scene = engine->CreateScene(false);
    // Reset now returns this error until ClearFailures. The recording counts refused calls as
    // well, while GetResetCount counts only those that succeeded, so the two numbers drift apart
    // below.
    Recording->Fail("Reset", D3DERR_INVALIDCALL);
    engine->SetOption(kShadowMethod, 5); // outside an update: logged, not fatal
    EXPECT_EQ(Recording->Count("Reset"), 1u);
    EXPECT_TRUE(engine->IsResetOutstanding());
    EXPECT_EQ(engine->GetResetCount(), 0);

    engine->BeginOptionUpdate();
    engine->SetOption(kShadowBufferSize, 512);
    EXPECT_FALSE(engine->EndOptionUpdate());
    EXPECT_EQ(Recording->Count("Reset"), 2u);
    EXPECT_TRUE(engine->IsResetOutstanding());

    Recording->ClearFailures();
    engine->BeginOptionUpdate(); // nothing changes, yet the reset is retried
    EXPECT_TRUE(engine->EndOptionUpdate());
    EXPECT_EQ(Recording->Count("Reset"), 3u);
    EXPECT_FALSE(engine->IsResetOutstanding());
    EXPECT_EQ(engine->GetResetCount(), 1);
    // With nothing outstanding and nothing changed, an update succeeds without a reset, so the
    // count stays at 3.
    engine->BeginOptionUpdate();
    EXPECT_TRUE(engine->EndOptionUpdate());
    EXPECT_EQ(Recording->Count("Reset"), 3u);
    scene->Release();
    engine->Release();
}

// Ramp entries are 16 bits wide. At gamma 1, entry i is i * 257, which spreads 0 to 255 exactly
// over 0 to 65535: 128 gives 32896 and 255 gives 65535.
TEST_F(EngineOptionsTest, GammaRampIsAPowerCurve)
{
    GEngine* engine = Started();
    Platform::GGammaRamp ramp;
    engine->SetGamma(1.0f);
    engine->GetDevice()->GetGammaRamp(0, ramp);
    EXPECT_EQ(ramp.Red[0], 0);
    EXPECT_EQ(ramp.Red[128], 32896);
    EXPECT_EQ(ramp.Green[128], 32896);
    EXPECT_EQ(ramp.Blue[255], 65535);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(ramp.Red[i], uint16(i * 257)) << i;

    // The expected values fit an exponent of 1 / gamma. For gamma 2, entry 64 is about the square
    // root of 64 / 255, near half of full scale and well above the 16448 of the straight ramp.
    engine->SetGamma(2.0f);
    engine->GetDevice()->GetGammaRamp(0, ramp);
    EXPECT_EQ(ramp.Red[255], 65535);
    EXPECT_GT(ramp.Red[64], 64 * 257); // brighter mid-tones
    for (int i = 1; i < 256; ++i)
        ASSERT_GE(ramp.Red[i], ramp.Red[i - 1]);

    // Gammas that would leave the range stay inside it.
    engine->SetGamma(0.0f);
    engine->GetDevice()->GetGammaRamp(0, ramp);
    EXPECT_EQ(ramp.Red[128], 0);
    EXPECT_EQ(ramp.Red[255], 65535);
    engine->SetGamma(-1.0f);
    engine->GetDevice()->GetGammaRamp(0, ramp);
    EXPECT_EQ(ramp.Red[0], 65535);
    EXPECT_EQ(ramp.Red[255], 65535);
    engine->Release();
}

TEST_F(EngineOptionsTest, DisplayModesAreGroupedBySize)
{
    // Enumeration order, not sorted; other formats are not listed.
    Adapter().Modes = {
        {800, 600, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8},
        {1024, 768, 60, D3DFMT_R5G6B5},  {640, 480, 72, D3DFMT_X8R8G8B8}, {1280, 1024, 85, D3DFMT_X8R8G8B8},
    };
    GEngine* engine = Started();
    GArray<GResolution> modes;
    // Six modes give three records: the R5G6B5 one is left out, and the two refresh rates of
    // 800x600 and of 640x480 share a record. Records stand in the order in which their size first
    // appears.
    ASSERT_EQ(engine->GetDisplayModes(modes), 3);
    ASSERT_EQ(modes.GetCount(), 3);
    EXPECT_EQ((std::vector<int>{modes[0].Width, modes[0].Height, modes[1].Width, modes[1].Height,
                                modes[2].Width, modes[2].Height}),
              (std::vector<int>{800, 600, 640, 480, 1280, 1024}));

    GArray<int> rates;
    ASSERT_EQ(engine->GetRefreshRates(800, 600, rates), 2);
    EXPECT_EQ(rates[0], 60);
    EXPECT_EQ(rates[1], 75);
    // The array still holds the two rates of 800x600. A count of two with 72 in second place shows
    // that a successful call replaces the contents.
    ASSERT_EQ(engine->GetRefreshRates(640, 480, rates), 2);
    EXPECT_EQ(rates[1], 72);
    rates.Clear();
    rates.Add(5);
    // 1024x768 exists only in R5G6B5, so it counts as unknown.
    EXPECT_EQ(engine->GetRefreshRates(1024, 768, rates), 0);
    ASSERT_EQ(rates.GetCount(), 1); // left alone
    EXPECT_EQ(rates[0], 5);

    // An exact size gives its record; any other size the first record of
    // the smallest pixel count, whether smaller or larger.
    EXPECT_EQ(engine->FindDisplayMode(1280, 1024), 2);
    EXPECT_EQ(engine->FindDisplayMode(1024, 768), 1);
    EXPECT_EQ(engine->FindDisplayMode(320, 200), 1);
    EXPECT_EQ(engine->FindDisplayMode(4000, 3000), 1);
    engine->Release();
}

// Width and height are both input and output: a successful step overwrites them with the
// neighbouring mode. At either end of the list the call answers false and leaves them as they
// were, without wrapping round.
TEST_F(EngineOptionsTest, NextAndPreviousDisplayModesStepThroughTheList)
{
    GEngine* engine = Started(); // 640x480, 800x600, 1024x768, 1280x1024
    int w = 800, h = 600;
    EXPECT_TRUE(engine->GetNextDisplayMode(w, h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_TRUE(engine->GetPreviousDisplayMode(w, h));
    EXPECT_EQ(w, 800);
    w = 1280;
    h = 1024;
    EXPECT_FALSE(engine->GetNextDisplayMode(w, h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 1024);
    w = 640;
    h = 480;
    EXPECT_FALSE(engine->GetPreviousDisplayMode(w, h));
    EXPECT_EQ(w, 640);
    // An unknown size counts as the smallest mode.
    w = 1000;
    h = 1000;
    EXPECT_TRUE(engine->GetNextDisplayMode(w, h));
    EXPECT_EQ(w, 800);
    engine->Release();

    // Without modes both directions fail.
    Recording = std::make_shared<Platform::GRecording>();
    Adapter().Modes.clear();
    UseRecording();
    engine = Started();
    w = 800;
    h = 600;
    // -1 marks an empty list, where there is no smallest mode to fall back on.
    EXPECT_EQ(engine->FindDisplayMode(800, 600), -1);
    EXPECT_FALSE(engine->GetNextDisplayMode(w, h));
    EXPECT_FALSE(engine->GetPreviousDisplayMode(w, h));
    engine->Release();
}

// In the returned masks, bit n stands for n samples. Windowed 2 and 4 samples give 0x4 + 0x10 =
// 0x14, and 8 samples in full screen give 0x100. The R5G6B5 entry appears only in the 16-bit mask.
TEST_F(EngineOptionsTest, MultisampleMasksPerFormatAndMode)
{
    Recording->Profile.MultiSample = {{D3DFMT_X8R8G8B8, true, 2, 1},
                                      {D3DFMT_X8R8G8B8, true, 4, 1},
                                      {D3DFMT_X8R8G8B8, false, 8, 1},
                                      {D3DFMT_R5G6B5, true, 2, 1}};
    GEngine* engine = Started();
    EXPECT_EQ(engine->GetWindowedMultiSampleTypes(), 0x14u);
    EXPECT_EQ(engine->GetFullScreenMultiSampleTypes(), 0x100u);
    EXPECT_EQ(engine->GetWindowedMultiSampleTypes16(), 0x4u);
    engine->Release();

    // The windowed mask follows the format of the current desktop mode. Once that is R5G6B5, a
    // newly started engine reports only that format's 2 samples, 0x4.
    Adapter().CurrentMode.Format = D3DFMT_R5G6B5;
    engine = Started();
    EXPECT_EQ(engine->GetWindowedMultiSampleTypes(), 0x4u);
    engine->Release();
}
