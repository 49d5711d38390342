/*
 * Stands between the world and a real scene: an override hands its arguments unchanged to the
 * wrapped scene and returns that scene's answer, so behaviour stays that of the wrapped scene.
 * Before forwarding, nearly every override passes its own name to one private helper, which
 * appends it to a public log. When the arguments are all floats, the helper also files them in a
 * map under that name, where a later call of the same name replaces them. Since the name is
 * written first, the log keeps the order in which calls arrived. Nothing here empties the log or
 * the map, so a test that wants a fresh start clears them itself.
 */
#pragma once
// A scene that records the name of every call (and the values of calls
// that take only floats) and hands it on to the engine's scene, so tests
// see what the world asks of its scene and in which order. Its methods
// follow the scene interface one for one.

#include <map>
#include <string>
#include <vector>

#include "engine/scene/IScene.h"

// Only calls made through this object are seen. A call made straight on the inner scene, or by the
// inner scene on itself, leaves no entry. An override needs two halves: Record with its name,
// typed by hand, and the forward with its result. The override keyword makes the compiler reject a
// method whose signature has drifted from the interface.
class GRecordingScene final : public GIScene
{
public:
    // Stores a reference and takes no count on the scene, so the inner scene must outlive every
    // call made through the recorder.
    explicit GRecordingScene(GIScene& inner) : Inner(inner) {}

    // Reference counting is left wholly to the inner scene; the recorder has no count of its own.
    // AddRef and GetRefCount leave no entry while Release does, so the log shows a scene being
    // given up but cannot be used to balance the count.
    int AddRef() override { return Inner.AddRef(); }
    // Releases the inner scene, never this object, whose lifetime stays with whoever created it.
    // If the forwarded call destroys the inner scene, Calls and Floats can still be read, but no
    // further call may go through the recorder.
    int Release() override
    {
        Record("Release");
        return Inner.Release();
    }
    int GetRefCount() override { return Inner.GetRefCount(); }

    int64 GetSceneTime() override
    {
        // Reads are logged like writes, so a test that compares the whole of Calls has to expect
        // an entry for each time query as well.
        Record("GetSceneTime");
        return Inner.GetSceneTime();
    }

    float GetRealTime() override
    {
        Record("GetRealTime");
        return Inner.GetRealTime();
    }

    GImage* RenderMinimapImage(const GVector2& centre, float scale, int width, int height) override
    {
        Record("RenderMinimapImage");
        return Inner.RenderMinimapImage(centre, scale, width, height);
    }

    GImage* RenderMinimapToImage(int width, int height) override
    {
        Record("RenderMinimapToImage");
        return Inner.RenderMinimapToImage(width, height);
    }

    GImage* RenderMinimapToImageEx(int width, int height, float nearPlane, float farPlane,
                                   float cameraHeight) override
    {
        // Record can hold nothing but floats, and width and height are ints, so the name is logged
        // without values. The same goes for the other calls whose arguments are of mixed types.
        Record("RenderMinimapToImageEx");
        return Inner.RenderMinimapToImageEx(width, height, nearPlane, farPlane, cameraHeight);
    }

    GImage* RenderTVToImage(const GVector3& position, float yaw, float pitch, float roll, float fov,
                            float nearPlane, float farPlane) override
    {
        Record("RenderTVToImage");
        return Inner.RenderTVToImage(position, yaw, pitch, roll, fov, nearPlane, farPlane);
    }

    GImage* RenderViewToImage(int width, int height, const GVector3& position, float yaw, float pitch,
                              float fov, float nearPlane, float farPlane) override
    {
        Record("RenderViewToImage");
        return Inner.RenderViewToImage(width, height, position, yaw, pitch, fov, nearPlane, farPlane);
    }

    void SaveViewToTGA(int width, int height, GIViewport* viewport, const char* fileName) override
    {
        Record("SaveViewToTGA");
        Inner.SaveViewToTGA(width, height, viewport, fileName);
    }

    void AdvanceSceneTime(uint64 microseconds) override
    {
        // The step is an integer, so the log tells that time was advanced and when, but not by how
        // much.
        Record("AdvanceSceneTime");
        Inner.AdvanceSceneTime(microseconds);
    }

    void SetCameraParam(float value) override
    {
        // The braces make a vector with this one element: a value of 3 is filed as a single 3, not
        // as three zeros, because a braced list prefers the initializer-list constructor.
        Record("SetCameraParam", {value});
        Inner.SetCameraParam(value);
    }

    uint8 IsCinematicMode() override
    {
        Record("IsCinematicMode");
        return Inner.IsCinematicMode();
    }

    uint8 AreEffectsSuppressed() override
    {
        Record("AreEffectsSuppressed");
        return Inner.AreEffectsSuppressed();
    }

    void SetCinematicMode(uint8 cinematic, uint8 suppressEffects) override
    {
        // Both arguments are uint8 and are not kept, so switching the mode on and switching it off
        // leave the same entry.
        Record("SetCinematicMode");
        Inner.SetCinematicMode(cinematic, suppressEffects);
    }

    int32 AddDirectionalLight(float r, float g, float b, float a, float dx, float dy, float dz) override
    {
        // Values are filed in parameter order, which is how a test finds them: r, g, b and a at
        // positions 0 to 3, then dx, dy and dz at 4 to 6.
        Record("AddDirectionalLight", {r, g, b, a, dx, dy, dz});
        return Inner.AddDirectionalLight(r, g, b, a, dx, dy, dz);
    }

    int32 CreateLight(float r, float g, float b, float a, float x, float y, float z, float range,
                      float k) override
    {
        // Here x is at position 4, range at 7 and k at 8. Two lights created in a row give two
        // entries in Calls, but Floats holds the values of the second only.
        Record("CreateLight", {r, g, b, a, x, y, z, range, k});
        return Inner.CreateLight(r, g, b, a, x, y, z, range, k);
    }

    void SetLightPosition(int32 index, float x, float y, float z) override
    {
        // The leading int32 index makes this a mixed call, so the new position is not filed
        // although it consists of floats.
        Record("SetLightPosition");
        Inner.SetLightPosition(index, x, y, z);
    }

    void DestroyLight(int32 index) override
    {
        Record("DestroyLight");
        Inner.DestroyLight(index);
    }

    void SetAmbientColor(const GColor& colour) override
    {
        Record("SetAmbientColor");
        Inner.SetAmbientColor(colour);
    }

    void SetSun(const GColor* colour, float azimuth, float elevation) override
    {
        // The pointer is passed on without being read, so a null colour reaches the inner scene as
        // null.
        Record("SetSun");
        Inner.SetSun(colour, azimuth, elevation);
    }

    void SetFog(float r, float g, float b, float start, float end, float startVal, float endVal,
                float skyBox) override
    {
        // The list must keep the order of the signature, since the positions carry the meaning:
        // start is at 3, end at 4, startVal at 5, endVal at 6 and skyBox at 7.
        Record("SetFog", {r, g, b, start, end, startVal, endVal, skyBox});
        Inner.SetFog(r, g, b, start, end, startVal, endVal, skyBox);
    }

    void SetWind(const float* direction, float speed, float gust) override
    {
        Record("SetWind");
        Inner.SetWind(direction, speed, gust);
    }

    GVector3* GetWind(GVector3* out) override
    {
        // What comes back is the pointer the inner scene returns; the recorder neither reads nor
        // fills out.
        Record("GetWind");
        return Inner.GetWind(out);
    }

    GVector3* GetWindAt(GVector3* out, const GVector3* point) override
    {
        Record("GetWindAt");
        return Inner.GetWindAt(out, point);
    }

    void SetWeatherParams(float rain, float thunder, float snow, float sandstorm,
                          float sandstormSize) override
    {
        Record("SetWeatherParams", {rain, thunder, snow, sandstorm, sandstormSize});
        Inner.SetWeatherParams(rain, thunder, snow, sandstorm, sandstormSize);
    }

    void SetWeatherScale(float scale) override
    {
        // Setter and getter log under different names, and only the setter gets a key in Floats.
        // The value read back later is not recorded.
        Record("SetWeatherScale", {scale});
        Inner.SetWeatherScale(scale);
    }

    float GetWeatherScale() override
    {
        Record("GetWeatherScale");
        return Inner.GetWeatherScale();
    }

    // Every sight check reads it; recording each read would drown the log.
    float GetNightVisionFactor() override { return Inner.GetNightVisionFactor(); }

    void LoadSkyBox(const char* baseName, float size) override
    {
        // File names are not kept here or in the other calls that load by name, so two different
        // sky boxes look alike in the log.
        Record("LoadSkyBox");
        Inner.LoadSkyBox(baseName, size);
    }

    void ReleaseSkyBox() override
    {
        Record("ReleaseSkyBox");
        Inner.ReleaseSkyBox();
    }

    void SetCloudTexture(const char* fileName, float scale) override
    {
        Record("SetCloudTexture");
        Inner.SetCloudTexture(fileName, scale);
    }

    void ReleaseCloudTexture() override
    {
        Record("ReleaseCloudTexture");
        Inner.ReleaseCloudTexture();
    }

    void SetCloudColor(float r, float g, float b) override
    {
        Record("SetCloudColor", {r, g, b});
        Inner.SetCloudColor(r, g, b);
    }

    void SetEnvironmentTexture(const char* fileName) override
    {
        Record("SetEnvironmentTexture");
        Inner.SetEnvironmentTexture(fileName);
    }

    void ReleaseEnvironmentTexture() override
    {
        Record("ReleaseEnvironmentTexture");
        Inner.ReleaseEnvironmentTexture();
    }

    GIModel* CreateModelByName(const char* fileName, float loadParam, uint8 dynamic,
                               uint32 loadFlags) override
    {
        Record("CreateModelByName");
        return Inner.CreateModelByName(fileName, loadParam, dynamic, loadFlags);
    }

    GIModel* CreateModel(uint32 prototype, uint32 lowDetail, uint8 dynamic) override
    {
        // Both overloads of CreateModel log this same name, so the log cannot tell whether the
        // world gave a low-detail prototype.
        Record("CreateModel");
        return Inner.CreateModel(prototype, lowDetail, dynamic);
    }

    GIModel* CreateModel(uint32 prototype, uint8 dynamic) override
    {
        Record("CreateModel");
        return Inner.CreateModel(prototype, dynamic);
    }

    void ReplaceModelByName(GIModel* model, const char* fileName, float loadParam, uint32 loadFlags) override
    {
        Record("ReplaceModelByName");
        Inner.ReplaceModelByName(model, fileName, loadParam, loadFlags);
    }

    void ReplaceModel(GIModel* model, uint32 prototype) override
    {
        Record("ReplaceModel");
        Inner.ReplaceModel(model, prototype);
    }

    // Default arguments are chosen by the static type of the object. A call through a GIScene
    // reference uses the default declared there, and this one counts only for calls made on a
    // GRecordingScene.
    GTerrain* CreateTerrain(int width, int height, int fineScale, const GTerrainGrids* grids = nullptr) override
    {
        Record("CreateTerrain");
        return Inner.CreateTerrain(width, height, fineScale, grids);
    }

    void DestroyTerrain() override
    {
        Record("DestroyTerrain");
        Inner.DestroyTerrain();
    }

    void ResizeTerrain(int offsetX, int offsetZ, int width, int height) override
    {
        Record("ResizeTerrain");
        Inner.ResizeTerrain(offsetX, offsetZ, width, height);
    }

    void SetSceneColor(const GColor& colour) override
    {
        Record("SetSceneColor");
        Inner.SetSceneColor(colour);
    }

    const GColor* GetSceneColor() override
    {
        Record("GetSceneColor");
        return Inner.GetSceneColor();
    }

    int32 AddGroundRect(uint32 colour, int32 x0, int32 z0, int32 x1, int32 z1) override
    {
        // The index returned comes from the inner scene untouched, so it stays valid for the later
        // calls that remove, recolour or move the rectangle, which are forwarded to the same
        // scene.
        Record("AddGroundRect");
        return Inner.AddGroundRect(colour, x0, z0, x1, z1);
    }

    void RemoveGroundRect(int32 index) override
    {
        Record("RemoveGroundRect");
        Inner.RemoveGroundRect(index);
    }

    void SetGroundRectColor(int32 index, uint32 colour) override
    {
        Record("SetGroundRectColor");
        Inner.SetGroundRectColor(index, colour);
    }

    void SetGroundRectBounds(int32 index, int32 x0, int32 z0, int32 x1, int32 z1) override
    {
        Record("SetGroundRectBounds");
        Inner.SetGroundRectBounds(index, x0, z0, x1, z1);
    }

    int32 CreateLake(uint32 waterMaterial, const GVector3* seed) override
    {
        Record("CreateLake");
        return Inner.CreateLake(waterMaterial, seed);
    }

    void DestroyLake(int32 lake) override
    {
        Record("DestroyLake");
        Inner.DestroyLake(lake);
    }

    bool GetLakeBounds(int32 lake, float* out) override
    {
        // The buffer goes on as it came and is not measured here; how many floats it must hold is
        // settled by the inner scene.
        Record("GetLakeBounds");
        return Inner.GetLakeBounds(lake, out);
    }

    GVector2* GetRiverBankPoint(GVector2* out, const GVector2* point, const GVector2* direction,
                                float level) override
    {
        Record("GetRiverBankPoint");
        return Inner.GetRiverBankPoint(out, point, direction, level);
    }

    int32 CreateRiver(uint32 waterMaterial, const GArray<GRiverNode>* nodes, float altitude, float flowSpeed,
                      const float* texOffset, uint8 waterfall) override
    {
        Record("CreateRiver");
        return Inner.CreateRiver(waterMaterial, nodes, altitude, flowSpeed, texOffset, waterfall);
    }

    void DestroyRiver(int32 river) override
    {
        Record("DestroyRiver");
        Inner.DestroyRiver(river);
    }

    float GetRiverLength(int32 river) override
    {
        Record("GetRiverLength");
        return Inner.GetRiverLength(river);
    }

    int32 GetRiverSectionCount(int32 river) override
    {
        Record("GetRiverSectionCount");
        return Inner.GetRiverSectionCount(river);
    }

    bool GetRiverSectionBounds(int32 river, int32 section, float* out) override
    {
        Record("GetRiverSectionBounds");
        return Inner.GetRiverSectionBounds(river, section, out);
    }

    bool GetRiverBounds(int32 river, float* out) override
    {
        Record("GetRiverBounds");
        return Inner.GetRiverBounds(river, out);
    }

    void GetRiverTessNodes(int32 river, GArray<GRiverTessNode>* out) override
    {
        // The result arrives through the array, which the inner scene alone touches. The log entry
        // is written before that, so it says the nodes were asked for, not what was found.
        Record("GetRiverTessNodes");
        Inner.GetRiverTessNodes(river, out);
    }

    void RefreshWaterAlpha() override
    {
        Record("RefreshWaterAlpha");
        Inner.RefreshWaterAlpha();
    }

    int32 CreateWireFromPoints(const GArray<GVector3>& points, float sag, float width) override
    {
        Record("CreateWireFromPoints");
        return Inner.CreateWireFromPoints(points, sag, width);
    }

    int32 CreateWire(const GVector3& a, const GVector3& b, float sag, float width) override
    {
        Record("CreateWire");
        return Inner.CreateWire(a, b, sag, width);
    }

    void UpdateWire(int32 index, const GArray<GVector3>& points) override
    {
        Record("UpdateWire");
        Inner.UpdateWire(index, points);
    }

    void DestroyWire(int32 index) override
    {
        Record("DestroyWire");
        Inner.DestroyWire(index);
    }

    void DestroyAllWires() override
    {
        Record("DestroyAllWires");
        Inner.DestroyAllWires();
    }

    uint32* CreateLineGroup(uint32* handle, uint8 followGround) override
    {
        // Handles belong to the inner scene and are neither translated nor remembered, so a group
        // created through the recorder can also be used on the inner scene directly.
        Record("CreateLineGroup");
        return Inner.CreateLineGroup(handle, followGround);
    }

    void DestroyLineGroup(uint32 handle) override
    {
        Record("DestroyLineGroup");
        Inner.DestroyLineGroup(handle);
    }

    void ClearLineGroup(uint32 handle) override
    {
        Record("ClearLineGroup");
        Inner.ClearLineGroup(handle);
    }

    void SetLineGroupEnabled(uint32 handle, uint8 enabled) override
    {
        Record("SetLineGroupEnabled");
        Inner.SetLineGroupEnabled(handle, enabled);
    }

    uint8 IsLineGroupEnabled(uint32 handle) override
    {
        Record("IsLineGroupEnabled");
        return Inner.IsLineGroupEnabled(handle);
    }

    void AddCross(uint32 handle, const GVector3& p, uint32 colour) override
    {
        Record("AddCross");
        Inner.AddCross(handle, p, colour);
    }

    void AddLineEx(uint32 handle, const GVector3& p0, uint32 colour0, const GVector3& p1,
                   uint32 colour1) override
    {
        // Each line drawn adds one entry, so code that draws many lines fills the log at that
        // rate; filter by name before comparing orders.
        Record("AddLineEx");
        Inner.AddLineEx(handle, p0, colour0, p1, colour1);
    }

    void AddLine(uint32 handle, const GVector3& p0, const GVector3& p1, uint32 colour) override
    {
        Record("AddLine");
        Inner.AddLine(handle, p0, p1, colour);
    }

    void AddCircle(uint32 handle, float x, float z, float radius, uint32 colour, float y) override
    {
        Record("AddCircle");
        Inner.AddCircle(handle, x, z, radius, colour, y);
    }

    void AddRectLines(uint32 handle, const GOrientedRect& rect, uint32 colour, float y) override
    {
        Record("AddRectLines");
        Inner.AddRectLines(handle, rect, colour, y);
    }

    void AddGroundCircle(uint32 handle, float x, float z, float radius, uint32 colour) override
    {
        Record("AddGroundCircle");
        Inner.AddGroundCircle(handle, x, z, radius, colour);
    }

    void AddArrow(uint32 handle, const GVector3& p, float heading, uint32 colour) override
    {
        Record("AddArrow");
        Inner.AddArrow(handle, p, heading, colour);
    }

    void SetDrawLineGroups(uint8 draw) override
    {
        Record("SetDrawLineGroups");
        Inner.SetDrawLineGroups(draw);
    }

    void StartEffectAndForget(uint32 prototype, const GVector3& position, const GVector3& direction,
                              float value) override
    {
        // This name differs from StartEffect, so a test can tell an effect started without a
        // returned pointer from one whose pointer the caller received.
        Record("StartEffectAndForget");
        Inner.StartEffectAndForget(prototype, position, direction, value);
    }

    void StartAttachedEffectAndForget(uint32 prototype, GIModel* model, int32 node) override
    {
        Record("StartAttachedEffectAndForget");
        Inner.StartAttachedEffectAndForget(prototype, model, node);
    }

    GIEffect* StartEffect(uint32 prototype, const GVector3& position, const GVector3& direction,
                          float value) override
    {
        Record("StartEffect");
        return Inner.StartEffect(prototype, position, direction, value);
    }

    GIEffect* StartAttachedEffect(uint32 prototype, GIModel* model, int32 node) override
    {
        Record("StartAttachedEffect");
        return Inner.StartAttachedEffect(prototype, model, node);
    }

    void StopAllEffects() override
    {
        Record("StopAllEffects");
        Inner.StopAllEffects();
    }

    void StopUnreferencedEffects() override
    {
        Record("StopUnreferencedEffects");
        Inner.StopUnreferencedEffects();
    }

    uint32 GetUserValue() override
    {
        Record("GetUserValue");
        return Inner.GetUserValue();
    }

    void SetUserValue(uint32 value) override
    {
        Record("SetUserValue");
        Inner.SetUserValue(value);
    }

    void StepPhysics(int64 microseconds) override
    {
        // The number of entries is the number of physics steps asked for; the length of a step, an
        // int64, is not kept.
        Record("StepPhysics");
        Inner.StepPhysics(microseconds);
    }

    void DumpPhysics(const char* fileName) override
    {
        Record("DumpPhysics");
        Inner.DumpPhysics(fileName);
    }

    void ReservedOperation(int32 first, int32 second) override
    {
        // Shares its logged name with the overload without arguments below, so a test can count
        // the calls of both together but not tell them apart.
        Record("ReservedOperation");
        Inner.ReservedOperation(first, second);
    }

    void ReservedOperation() override
    {
        Record("ReservedOperation");
        Inner.ReservedOperation();
    }

    uint8 IsPhysicsHardware() override
    {
        Record("IsPhysicsHardware");
        return Inner.IsPhysicsHardware();
    }

    void AddAxisLines(uint32 handle, const GMatrix3& matrix, float length) override
    {
        Record("AddAxisLines");
        Inner.AddAxisLines(handle, matrix, length);
    }

    bool AreEffectsDrawn() override
    {
        Record("AreEffectsDrawn");
        return Inner.AreEffectsDrawn();
    }

    // Oldest call first, with repeats kept: StepPhysics, GetWind, StepPhysics gives three entries.
    // Public so that tests can search, count and clear it.
    std::vector<std::string> Calls;
    // The arguments of the last call of each all-float operation.
    std::map<std::string, std::vector<float>> Floats;

private:
    // Leaving out the values means there are none to file. The name is copied into strings in both
    // containers, so the pointer need not outlive the call.
    void Record(const char* name, std::vector<float> values = {})
    {
        Calls.push_back(name);
        // Without values no key is made, so a name can stand in Calls and be absent from Floats.
        // With values the old vector is replaced, not extended: SetWeatherScale with 1 and then 2
        // leaves a single 2. The vector is this function's own copy, which is why it can be moved
        // into the map.
        if (!values.empty())
            Floats[name] = std::move(values);
    }

    // Not owned. Being a reference, it cannot be pointed at another scene later, so each scene to
    // be watched needs its own recorder.
    GIScene& Inner;
};
