// What the light, decal and camera-shake components of live effects ask of
// their scene (GIEffectSite): light slots of the scene's light table, the
// terrain's dynamic decals, and the camera and shake offset of the viewport
// that updates the effects.

#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"

// Passes the requests of effect components on to the scene's light table, the terrain and the
// viewport, mostly by unpacking colours and vectors into plain floats. Lights and decals are known
// to the effects only as numbers: a creating call returns one, and the later calls hand it back.
// Decals live in the terrain, so without one creation answers 0 and the other decal calls do
// nothing. The camera calls likewise accept a null viewport.
float GScene::GetEffectMetreScale()
{
    return GetUnits().Metres.ToMemory;
}

int32 GScene::AddEffectOmniLight(const GColor& colour, const GVector3& position, int32 attenuation, float minRange,
                                 float maxRange)
{
    return AddLight(colour.r, colour.g, colour.b, colour.a, position.x, position.y, position.z, attenuation,
                    minRange, maxRange);
}

// Goes to AddPointLight in spite of its name; AddSpotLight takes a texture and serves the
// projected variant below. This one passes both theta and phi, the projected one only theta.
int32 GScene::AddEffectSpotLight(const GColor& colour, const GVector3& position, const GVector3& direction,
                                 int32 attenuation, float minRange, float maxRange, float theta, float phi)
{
    return AddPointLight(colour.r, colour.g, colour.b, colour.a, position.x, position.y, position.z, direction.x,
                         direction.y, direction.z, attenuation, minRange, maxRange, theta, phi);
}

int32 GScene::AddEffectProjectedSpotLight(const GColor& colour, const GVector3& position, const GVector3& direction,
                                          int32 attenuation, float minRange, float maxRange, float theta,
                                          const char* texture)
{
    // A null texture is replaced by an empty string, so AddSpotLight gets a valid pointer in
    // either case.
    return AddSpotLight(colour.r, colour.g, colour.b, colour.a, position.x, position.y, position.z, direction.x,
                        direction.y, direction.z, attenuation, minRange, maxRange, theta,
                        texture != nullptr ? texture : "");
}

void GScene::SetEffectLightColor(int32 light, const GColor& colour)
{
    SetLightColor(light, colour.r, colour.g, colour.b, colour.a);
}

void GScene::SetEffectLightPosition(int32 light, const GVector3& position)
{
    SetLightPosition(light, position.x, position.y, position.z);
}

void GScene::SetEffectLightDirection(int32 light, const GVector3& direction)
{
    SetLightDirection(light, direction.x, direction.y, direction.z);
}

void GScene::SetEffectLightUpVector(int32 light, const GVector3& up)
{
    SetLightUpVector(light, up.x, up.y, up.z);
}

void GScene::DestroyEffectLight(int32 light)
{
    DestroyLight(light);
}

uint32 GScene::CreateEffectDecal(uint32 material, float x, float z, const GEffectDecalDesc& desc)
{
    // 0 stands for "no decal"; DestroyEffectDecal skips it, so an effect can hand it back without
    // a test of its own.
    if (SceneTerrain == nullptr)
        return 0;
    GDynamicDecalDesc terrainDesc;
    terrainDesc.Angle = desc.Angle;
    terrainDesc.Size = desc.Size;
    terrainDesc.Water = desc.Water;
    terrainDesc.WaterWave = desc.WaterWave;
    terrainDesc.WaterWaveFrequency = desc.WaterWaveFrequency;
    terrainDesc.WaterWaveSpeed = desc.WaterWaveSpeed;
    terrainDesc.WaterOffset = desc.WaterOffset;
    terrainDesc.WaterOffsetSpeed = desc.WaterOffsetSpeed;
    terrainDesc.WaterRotation = desc.WaterRotation;
    terrainDesc.WaterRotationSpeed = desc.WaterRotationSpeed;
    // Keeps the low 24 bits and drops the top byte: 0x80FF4020 becomes 0x00FF4020.
    terrainDesc.Colour = desc.Colour & 0xFFFFFFu;
    terrainDesc.RenderMode = desc.BlendCode;
    terrainDesc.Unlit = desc.ForceBright;
    terrainDesc.PlaceOnPlatform = desc.PlaceOnPlatform;
    // The handle is reduced to its bare number here, and the other decal calls wrap that number in
    // a GDynamicDecalHandle again.
    return SceneTerrain->CreateDynamicDecal(material, x, z, terrainDesc).Value;
}

void GScene::DestroyEffectDecal(uint32 decal)
{
    if (SceneTerrain != nullptr && decal != 0)
        SceneTerrain->DestroyDynamicDecal(GDynamicDecalHandle(decal));
}

void GScene::SetEffectDecalPosition(uint32 decal, float x, float z)
{
    if (SceneTerrain != nullptr)
        SceneTerrain->SetDynamicDecalPosition(GDynamicDecalHandle(decal), x, z);
}

void GScene::SetEffectDecalAlpha(uint32 decal, float alpha)
{
    if (SceneTerrain != nullptr)
        SceneTerrain->SetDynamicDecalAlpha(GDynamicDecalHandle(decal), alpha);
}

void GScene::SetEffectDecalSize(uint32 decal, float size)
{
    if (SceneTerrain != nullptr)
        SceneTerrain->SetDynamicDecalSize(GDynamicDecalHandle(decal), size);
}

GVector3 GScene::GetEffectCameraPosition(GIViewport* viewport)
{
    GVector3 position(0.0f, 0.0f, 0.0f);
    // GetCamera also delivers the angles; they are received only to be dropped. Without a viewport
    // the result is the origin.
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    if (viewport != nullptr)
        viewport->GetCamera(position, yaw, pitch, roll);
    return position;
}

void GScene::AddEffectShakeOffset(GIViewport* viewport, const GVector3& offset)
{
    // PrepareFrame clears the viewport's shake offset before it updates the effects, so a shake
    // that is to last must be added again at each update.
    if (viewport != nullptr)
        viewport->AddShakeOffset(offset);
}
