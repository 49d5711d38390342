#pragma once
// An engine for the unit tests: models are names with a list of nodes,
// textures and effects are counted handles, and every load and release is
// counted, so a test sees exactly what the prototypes asked for. The rest
// of the interface answers "nothing".

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/dstruct/BaseObject.h"
#include "engine/include/IEngine.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class FakeUnitEngine : public GIEngine, public GBaseObject
{
public:
    // Lives on the test's stack, not through references.
    ~FakeUnitEngine() override { RefCount = 0; }

    // A model the engine can load, with its node names.
    void AddModel(const std::string& name, std::vector<std::string> nodes = {}) { Models[name] = std::move(nodes); }
    void MissingTexture(const std::string& name) { MissingTextures.insert(name); }
    // The sequence names a model reports.
    void AddSequences(const std::string& model, std::vector<std::string> names) { Sequences[model] = std::move(names); }

    // Handles of models, textures and effects currently held.
    int LiveModels() const { return ModelLoads - ModelReleases; }
    int LiveEffects() const { return EffectLoads - EffectReleases; }
    int LiveTextures() const { return TextureLoads - TextureReleases; }
    std::vector<std::string> LoadedModelNames;
    std::vector<float> LoadedModelScales;
    std::vector<std::string> LoadedTextureNames;
    int ModelLoads = 0, ModelReleases = 0;
    int EffectLoads = 0, EffectReleases = 0;
    int TextureLoads = 0, TextureReleases = 0;

    uint32 LoadModelPrototype(uint32& handle, const char* fileName, float scale, const char* textureFolder,
                              int creationArgument, bool flag) override
    {
        handle = 0;
        if (fileName == nullptr || *fileName == 0)
            return 0;
        auto found = Models.find(fileName);
        if (found == Models.end())
            return 0;
        ++ModelLoads;
        LoadedModelNames.push_back(fileName);
        LoadedModelScales.push_back(scale);
        handle = uint32(std::distance(Models.begin(), found)) + 1;
        return handle;
    }
    void ReleaseModelPrototype(uint32 handle) override { ++ModelReleases; }
    int FindModelNode(uint32 handle, const char* nodeName) override
    {
        if (handle == 0 || handle > Models.size())
            return -1;
        auto model = std::next(Models.begin(), long(handle) - 1);
        for (size_t i = 0; i < model->second.size(); ++i)
            if (model->second[i] == nodeName)
                return int(i);
        return -1;
    }
    uint32 LoadTexture(uint32& handle, const char* fileName, bool wrapU, bool wrapV) override
    {
        handle = 0;
        if (MissingTextures.count(fileName) != 0)
            return 0;
        ++TextureLoads;
        LoadedTextureNames.push_back(fileName);
        handle = uint32(TextureLoads);
        return handle;
    }
    void ReleaseTexture(uint32 handle) override { ++TextureReleases; }
    uint32 LoadEffectPrototype(uint32& handle, const char* fileName) override
    {
        handle = 0;
        if (fileName == nullptr || *fileName == 0)
            return 0;
        ++EffectLoads;
        handle = uint32(EffectLoads);
        return handle;
    }
    int ReleaseEffectPrototype(uint32 handle) override
    {
        ++EffectReleases;
        return 0;
    }

    GBaseString<char> GetName() override { return {}; }
    GBaseString<char> GetDescription() override { return {}; }
    GILayout* GetLayout() override { return nullptr; }
    GIScene* CreateScene(bool withPhysics) override { return nullptr; }
    void SetOption(int index, int value) override {}
    int GetOption(int index) override { return 0; }
    void BeginOptionUpdate() override {}
    bool EndOptionUpdate() override { return false; }
    int GetCap(int index) override { return 0; }
    void SetGamma(float gamma) override {}
    bool GetNextDisplayMode(int& width, int& height) override { return false; }
    bool GetPreviousDisplayMode(int& width, int& height) override { return false; }
    int GetDisplayModes(GArray<GResolution>& modes) override { return 0; }
    int GetRefreshRates(int width, int height, GArray<int>& rates) override { return 0; }
    uint32 GetFullScreenMultiSampleTypes() override { return 0; }
    uint32 GetWindowedMultiSampleTypes() override { return 0; }
    int CleanupModelPrototypes() override { return 0; }
    int FindModelSequence(uint32 handle, const char* sequenceName) override { return 0; }
    void GetModelSequenceNames(uint32 handle, GArray<GBaseString<char>>& names) override
    {
        if (handle == 0 || handle > Models.size())
            return;
        auto found = Sequences.find(std::next(Models.begin(), long(handle) - 1)->first);
        if (found != Sequences.end())
            for (const std::string& name : found->second)
                names.Add(GBaseString<char>(name.c_str()));
    }
    void GetModelPhysicsData(uint32 handle, GArray<GPModelPhysics*>& physics) override {}
    GResourceStatNode* GetModelStatistics() override { return nullptr; }
    GIRenderTarget* GetRenderTarget(int index) override { return nullptr; }
    int CreateRenderTarget(GWindowHandle window, uint32 multiSampleType) override { return 0; }
    void DestroyRenderTarget(int index) override {}
    void UpdateTextureFromImage(uint32 handle, GImage* image, int x, int y) override {}
    void GetTextureSize(uint32 handle, int& width, int& height) override {}
    void ReloadTextures() override {}
    uint32 LoadFont(uint32& handle, const char* fileName) override { return 0; }
    uint32 CreateFixedFont(uint32& handle, const char* imageFileName, int cellWidth, int cellHeight, int columns, int glyphCount, int value1, int value2) override { return 0; }
    uint32 CreateFontFromImage(uint32& handle, GImage* image) override { return 0; }
    uint32 AddFontRef(uint32& handle, uint32 font) override { return 0; }
    void ReleaseFont(uint32 handle) override {}
    uint32 GetFontTexture(uint32 handle) override { return 0; }
    int GetTextWidth(uint32 handle, const GWChar* text, int length) override { return 0; }
    int GetFontHeight(uint32 handle) override { return 0; }
    void BreakTextLine(GBaseString<GWChar>& line, uint32 handle, int maxWidth, GBaseString<GWChar>& text) override {}
    int GetFontLineHeight(uint32 handle) override { return 0; }
    void GetGlyphSize(uint32 handle, int glyph, int& width, int& height) override {}
    void LoadCursorSet(const char* fileName) override {}
    void ReleaseCursorSet() override {}
    uint32 LoadMaterial(uint32& handle, const char* fileName) override { return 0; }
    void ReleaseMaterial(uint32 handle) override {}
    void GetMaterialTextureSize(uint32 handle, int& width, int& height) override {}
    GMaterial* GetMaterial(uint32 handle) override { return nullptr; }
    GImage* CreateMaterialPreview(const char* fileName) override { return nullptr; }
    GResourceStatNode* GetMaterialStatistics() override { return nullptr; }
    uint32 LoadWaterMaterial(uint32& handle, const char* fileName) override { return 0; }
    void ReleaseWaterMaterial(uint32 handle) override {}
    uint32 CreateEffectPrototype(uint32& handle) override { return 0; }
    bool SaveEffectPrototype(uint32 handle, GStream* stream) override { return false; }
    bool SaveEffectPrototypeToFile(uint32 handle, const char* fileName) override { return false; }
    bool LoadEffectPrototypeFromStream(GPEffect* prototype, GStream* stream) override { return false; }
    void GetEffectPrototypeRecord(uint32 handle, const GRTTITypeDesc*& record, GPEffect*& prototype) override {}
    bool RefreshEffectPrototype(uint32 handle) override { return false; }
    void ReloadModifiedResources() override {}
    void SetCacheDirectory(const char* path) override {}
    uint32 LoadCubeTexture(uint32& handle, const char* baseName) override { return 0; }
    uint32 AddTextureRef(uint32& handle, uint32 texture) override { return 0; }
    uint32 CreateTextureFromStream(uint32& handle, GStream* stream, bool colourLevels) override { return 0; }
    uint32 CreateTextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format, uint32 alphaKind, bool hasMipmaps, bool wrapX, bool wrapY) override { return 0; }
    uint32 CreateCubeTextureFromStreams(uint32& handle, GStream* const* streams) override { return 0; }
    uint32 CreateCubeTextureFromImages(uint32& handle, const char* name, GImage* images, uint32 format, uint32 alphaKind, bool hasMipmaps) override { return 0; }
    uint32 CreateDot3Texture(uint32& handle, GStream* stream) override { return 0; }
    uint32 CreateDot3TextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format, uint32 alphaKind, float bumpScale, bool hasMipmaps, bool wrapX, bool wrapY) override { return 0; }
    uint32 CreateVolumeTexture(uint32& handle, GStream* stream) override { return 0; }
    void ReloadChangedTextures() override {}
private:
    std::map<std::string, std::vector<std::string>> Models;
    std::set<std::string> MissingTextures;
    std::map<std::string, std::vector<std::string>> Sequences;
};

#pragma GCC diagnostic pop
