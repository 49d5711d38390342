/*
 * Declares the abstract interface through which outside code drives one scene: moving time on,
 * setting light, fog, wind and weather, and creating models, terrain, water, wires, line groups
 * and effects. Nothing is implemented here. Lights, ground rectangles, lakes, rivers and wires are
 * known to the caller by an int32 index and line groups by a uint32 handle, which later calls of
 * the same group take; models, effects and the terrain are pointers. Calls go by slot, so callers
 * and the implementing class must be built against the same declaration.
 */
#pragma once
// GIScene: what code outside the engine reaches of the scene of a map. The
// declaration order is the interface's slot order (91 operations); keep it.
// The engine's own classes use GScene directly.

#include "core/dstruct/BaseObject.h"
#include "core/math/Color.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

// Forward declarations are enough for the pointers and references below; a caller that fills a
// GRiverNode or reads a GRiverTessNode includes its definition itself.
class GImage;
class GIModel;
class GIEffect;
class GIViewport;
class GOrientedRect;
class GTerrain;
struct GTerrainGrids;
struct GRiverNode;
struct GRiverTessNode;

// The base is virtual, so going from a GIBaseObject pointer back to the scene needs dynamic_cast;
// static_cast does not compile.
class GIScene : public virtual GIBaseObject
{
public:
    virtual int64 GetSceneTime() = 0;
    virtual float GetRealTime() = 0;
    virtual GImage* RenderMinimapImage(const GVector2& centre, float scale, int width, int height) = 0;
    virtual GImage* RenderMinimapToImage(int width, int height) = 0;
    virtual GImage* RenderMinimapToImageEx(int width, int height, float nearPlane, float farPlane,
                                           float cameraHeight) = 0;
    virtual GImage* RenderTVToImage(const GVector3& position, float yaw, float pitch, float roll, float fov,
                                    float nearPlane, float farPlane) = 0;
    virtual GImage* RenderViewToImage(int width, int height, const GVector3& position, float yaw, float pitch,
                                      float fov, float nearPlane, float farPlane) = 0;
    virtual void SaveViewToTGA(int width, int height, GIViewport* viewport, const char* fileName) = 0;
    // The step is unsigned, so time cannot be taken back: a negative value would arrive as a huge
    // step. 20000 is one fiftieth of a second.
    virtual void AdvanceSceneTime(uint64 microseconds) = 0;
    virtual void SetCameraParam(float value) = 0;
    virtual uint8 IsCinematicMode() = 0;
    virtual uint8 AreEffectsSuppressed() = 0;
    virtual void SetCinematicMode(uint8 cinematic, uint8 suppressEffects) = 0;
    virtual int32 AddDirectionalLight(float r, float g, float b, float a, float dx, float dy, float dz) = 0;
    // The returned index names the light for SetLightPosition and DestroyLight.
    virtual int32 CreateLight(float r, float g, float b, float a, float x, float y, float z, float range,
                              float k) = 0;
    virtual void SetLightPosition(int32 index, float x, float y, float z) = 0;
    virtual void DestroyLight(int32 index) = 0;
    virtual void SetAmbientColor(const GColor& colour) = 0;
    virtual void SetSun(const GColor* colour, float azimuth, float elevation) = 0;
    // The water set-ups apply scene fog only when its end lies beyond its start, so equal values
    // leave water without it.
    virtual void SetFog(float r, float g, float b, float start, float end, float startVal, float endVal,
                        float skyBox) = 0;
    virtual void SetWind(const float* direction, float speed, float gust) = 0;
    virtual GVector3* GetWind(GVector3* out) = 0;
    virtual GVector3* GetWindAt(GVector3* out, const GVector3* point) = 0;
    virtual void SetWeatherParams(float rain, float thunder, float snow, float sandstorm,
                                  float sandstormSize) = 0;
    virtual void SetWeatherScale(float scale) = 0;
    virtual float GetWeatherScale() = 0;
    // How far units see by the scene's light, 1 full sight. Sight ranges
    // are lock-step, so the factor never follows anything drawn.
    virtual float GetNightVisionFactor() = 0;
    virtual void LoadSkyBox(const char* baseName, float size) = 0;
    virtual void ReleaseSkyBox() = 0;
    virtual void SetCloudTexture(const char* fileName, float scale) = 0;
    virtual void ReleaseCloudTexture() = 0;
    virtual void SetCloudColor(float r, float g, float b) = 0;
    virtual void SetEnvironmentTexture(const char* fileName) = 0;
    virtual void ReleaseEnvironmentTexture() = 0;
    virtual GIModel* CreateModelByName(const char* fileName, float loadParam, uint8 dynamic, uint32 loadFlags) = 0;
    // The number of arguments picks between the two CreateModel forms: with two, the second is the
    // dynamic flag and not lowDetail.
    virtual GIModel* CreateModel(uint32 prototype, uint32 lowDetail, uint8 dynamic) = 0;
    virtual GIModel* CreateModel(uint32 prototype, uint8 dynamic) = 0;
    virtual void ReplaceModelByName(GIModel* model, const char* fileName, float loadParam, uint32 loadFlags) = 0;
    virtual void ReplaceModel(GIModel* model, uint32 prototype) = 0;
    // fineScale: fine height cells per terrain cell (1..16). With grids, the
    // terrain shares them from the start instead of making its own.
    virtual GTerrain* CreateTerrain(int width, int height, int fineScale, const GTerrainGrids* grids = nullptr) = 0;
    virtual void DestroyTerrain() = 0;
    virtual void ResizeTerrain(int offsetX, int offsetZ, int width, int height) = 0;
    virtual void SetSceneColor(const GColor& colour) = 0;
    virtual const GColor* GetSceneColor() = 0;
    // The index returned is the one the three calls below take.
    virtual int32 AddGroundRect(uint32 colour, int32 x0, int32 z0, int32 x1, int32 z1) = 0;
    virtual void RemoveGroundRect(int32 index) = 0;
    virtual void SetGroundRectColor(int32 index, uint32 colour) = 0;
    virtual void SetGroundRectBounds(int32 index, int32 x0, int32 z0, int32 x1, int32 z1) = 0;
    virtual int32 CreateLake(uint32 waterMaterial, const GVector3* seed) = 0;
    virtual void DestroyLake(int32 lake) = 0;
    // The signature does not carry the length of out, so the caller must provide room for the
    // whole bounds, and should check the result before reading them.
    virtual bool GetLakeBounds(int32 lake, float* out) = 0;
    virtual GVector2* GetRiverBankPoint(GVector2* out, const GVector2* point, const GVector2* direction,
                                        float level) = 0;
    // Throws GError, storing nothing, for nodes, tangents or an altitude a
    // map must not hold (off the map, not finite, too long a river).
    virtual int32 CreateRiver(uint32 waterMaterial, const GArray<GRiverNode>* nodes, float altitude,
                              float flowSpeed, const float* texOffset, uint8 waterfall) = 0;
    virtual void DestroyRiver(int32 river) = 0;
    virtual float GetRiverLength(int32 river) = 0;
    virtual int32 GetRiverSectionCount(int32 river) = 0;
    virtual bool GetRiverSectionBounds(int32 river, int32 section, float* out) = 0;
    virtual bool GetRiverBounds(int32 river, float* out) = 0;
    virtual void GetRiverTessNodes(int32 river, GArray<GRiverTessNode>* out) = 0;
    virtual void RefreshWaterAlpha() = 0;
    virtual int32 CreateWireFromPoints(const GArray<GVector3>& points, float sag, float width) = 0;
    virtual int32 CreateWire(const GVector3& a, const GVector3& b, float sag, float width) = 0;
    // Only the points can change here; sag and width are given at creation alone.
    virtual void UpdateWire(int32 index, const GArray<GVector3>& points) = 0;
    virtual void DestroyWire(int32 index) = 0;
    virtual void DestroyAllWires() = 0;
    // The handle comes back through the pointer, and the line calls below then take it by value.
    virtual uint32* CreateLineGroup(uint32* handle, uint8 followGround) = 0;
    virtual void DestroyLineGroup(uint32 handle) = 0;
    virtual void ClearLineGroup(uint32 handle) = 0;
    // Switches one group; SetDrawLineGroups takes no handle and acts on the line groups as a
    // whole.
    virtual void SetLineGroupEnabled(uint32 handle, uint8 enabled) = 0;
    virtual uint8 IsLineGroupEnabled(uint32 handle) = 0;
    virtual void AddCross(uint32 handle, const GVector3& p, uint32 colour) = 0;
    // One colour for each end, where AddLine takes a single colour for both.
    virtual void AddLineEx(uint32 handle, const GVector3& p0, uint32 colour0, const GVector3& p1,
                           uint32 colour1) = 0;
    virtual void AddLine(uint32 handle, const GVector3& p0, const GVector3& p1, uint32 colour) = 0;
    // The height is given as y, the last argument; AddGroundCircle takes none.
    virtual void AddCircle(uint32 handle, float x, float z, float radius, uint32 colour, float y) = 0;
    virtual void AddRectLines(uint32 handle, const GOrientedRect& rect, uint32 colour, float y) = 0;
    virtual void AddGroundCircle(uint32 handle, float x, float z, float radius, uint32 colour) = 0;
    virtual void AddArrow(uint32 handle, const GVector3& p, float heading, uint32 colour) = 0;
    virtual void SetDrawLineGroups(uint8 draw) = 0;
    // Returns nothing, so the caller has no GIEffect to act on later; StartEffect is the form that
    // gives one back.
    virtual void StartEffectAndForget(uint32 prototype, const GVector3& position, const GVector3& direction,
                                      float value) = 0;
    virtual void StartAttachedEffectAndForget(uint32 prototype, GIModel* model, int32 node) = 0;
    virtual GIEffect* StartEffect(uint32 prototype, const GVector3& position, const GVector3& direction,
                                  float value) = 0;
    virtual GIEffect* StartAttachedEffect(uint32 prototype, GIModel* model, int32 node) = 0;
    virtual void StopAllEffects() = 0;
    virtual void StopUnreferencedEffects() = 0;
    virtual uint32 GetUserValue() = 0;
    virtual void SetUserValue(uint32 value) = 0;
    // Signed, unlike the step of AdvanceSceneTime, and a call of its own: physics and scene time
    // are advanced by separate operations.
    virtual void StepPhysics(int64 microseconds) = 0;
    virtual void DumpPhysics(const char* fileName) = 0;
    // Both reserved forms hold a slot; removing either would shift the operations declared after
    // them.
    virtual void ReservedOperation(int32 first, int32 second) = 0;
    virtual void ReservedOperation() = 0;
    virtual uint8 IsPhysicsHardware() = 0;
    // The last of the ordered slots; anything new goes after it so that the earlier ones keep
    // their places.
    virtual void AddAxisLines(uint32 handle, const GMatrix3& matrix, float length) = 0;

    // Beyond the slots above: whether this scene shows effects at all. A
    // scene nobody draws starts none, so the game's presentation walks
    // (the units' lasting effects) ask first and skip their work.
    virtual bool AreEffectsDrawn() = 0;

protected:
    // Protected, so code holding a GIScene pointer cannot delete the scene through it.
    ~GIScene() = default;
};
