// The engine's table of effect prototypes (handle kind 9): reading ".fx"
// reflection text, references, saving, refreshing resources and the hot
// reload that restarts the live effects of a changed prototype in every
// scene. A file that cannot be read or run is no effect (handle 0), with
// the reason in the log.

#include <memory>
#include <utility>
#include <vector>

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectComponent.h"
#include "engine/include/Engine.h"
#include "engine/resources/EngineResourcesDetail.h"
#include "engine/scene/Scene.h"

using EngineResourcesDetail::FileExists;
using EngineResourcesDetail::IsEmptyName;
using EngineResourcesDetail::kSource;
using EngineResourcesDetail::SourceFileTime;

// --- Effect prototypes -------------------------------------------------------

namespace
{
// An effect file's text into a new prototype, or null with the reason
// logged: a file that cannot be read, parsed or run is no effect.
GPEffect* ReadEffectFile(const char* fileName, const GRTTIUnits& units)
{
    uint8* data = nullptr;
    int size = 0;
    GetFileSystem().LoadFile(fileName, &data, &size, nullptr);
    if (data == nullptr)
        return nullptr;
    GStreamBuffer2 stream(data, uint32(size));
    auto prototype = std::make_unique<GPEffect>();
    try
    {
        ReadEffectPrototype(stream, *prototype, &units);
    }
    catch (const GError& error)
    {
        G_LOG_LOCATION(kSource, "GEngine::LoadEffectPrototype");
        GLogger::Warning("Effect file %s refused: %s", fileName, error.What());
        return nullptr;
    }
    return prototype.release();
}
} // namespace

uint32 GEngine::LoadEffectPrototype(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName) || !FileExists(fileName))
        return 0;
    GPEffect* prototype = ReadEffectFile(fileName, GetUnits());
    if (prototype == nullptr)
        return 0;
    prototype->LoadResources();
    // Not shared by name: every load is a prototype of its own.
    const int slot = Effects.Add();
    Effects[slot] = prototype;
    prototype->FileName = fileName;
    prototype->FileTime = SourceFileTime(fileName);
    handle = uint32(slot);
    return handle;
}

int GEngine::ReleaseEffectPrototype(uint32 handle)
{
    if (!Effects.IsValidIndex(int(handle)))
        return int(handle);
    return Effects[int(handle)]->Release();
}

uint32 GEngine::CreateEffectPrototype(uint32& handle)
{
    GPEffect* prototype = new GPEffect();
    prototype->FileName = "**Untitled.fx";
    const int slot = Effects.Add();
    Effects[slot] = prototype;
    handle = uint32(slot);
    return handle;
}

bool GEngine::SaveEffectPrototype(uint32 handle, GStream* stream)
{
    if (!Effects.IsValidIndex(int(handle)) || stream == nullptr)
        return false;
    return GRTTI::WriteVariablesAsText(stream, GRTTIOf<GPEffect>(), Effects[int(handle)], &GetUnits());
}

bool GEngine::SaveEffectPrototypeToFile(uint32 handle, const char* fileName)
{
    if (!Effects.IsValidIndex(int(handle)) || IsEmptyName(fileName))
        return false;
    return GRTTI::SaveVariablesAsText(fileName, GRTTIOf<GPEffect>(), Effects[int(handle)], &GetUnits());
}

bool GEngine::LoadEffectPrototypeFromStream(GPEffect* prototype, GStream* stream)
{
    if (prototype == nullptr || stream == nullptr)
        return false;
    try
    {
        ReadEffectPrototype(*stream, *prototype, &GetUnits());
    }
    catch (const GError& error)
    {
        G_LOG_LOCATION(kSource, "GEngine::LoadEffectPrototypeFromStream");
        GLogger::Warning("Effect refused: %s", error.What());
        return false;
    }
    return true;
}

void GEngine::GetEffectPrototypeRecord(uint32 handle, const GRTTITypeDesc*& record, GPEffect*& prototype)
{
    record = GRTTIOf<GPEffect>();
    if (Effects.IsValidIndex(int(handle)))
        prototype = Effects[int(handle)];
}

bool GEngine::RefreshEffectPrototype(uint32 handle)
{
    if (!Effects.IsValidIndex(int(handle)))
        return false;
    Effects[int(handle)]->ReleaseResources();
    Effects[int(handle)]->LoadResources();
    return true;
}

GPEffect* GEngine::GetEffectPrototype(uint32 handle) const
{
    return Effects.IsValidIndex(int(handle)) ? Effects[int(handle)] : nullptr;
}

void GEngine::ReloadChangedEffectPrototypes()
{
    for (int i = Effects.FindNextUsed(0); i >= 0; i = Effects.FindNextUsed(i))
    {
        GPEffect* prototype = Effects[i];
        const char* name = prototype->FileName.CStr();
        if (prototype->FileName.IsEmpty() || !FileExists(name))
            continue;
        const uint64 time = SourceFileTime(name);
        if (time == prototype->FileTime)
            continue;
        std::unique_ptr<GPEffect> fresh(ReadEffectFile(name, GetUnits()));
        if (!fresh)
            continue;
        prototype->ReleaseResources();
        // Live effects of the prototype drop their components before the
        // component prototypes are read over (a component whose class
        // changed is replaced), and start afresh those that were running.
        std::vector<std::pair<GEffect*, std::vector<int32>>> running;
        for (int s = Scenes.FindNextUsed(-1); s >= 0; s = Scenes.FindNextUsed(s))
            Scenes[s]->ForEachEffect([&](GEffect& effect) {
                if (effect.Prototype != prototype)
                    return;
                std::vector<int32> indices;
                for (int32 c = effect.Components.FindNextUsed(-1); c >= 0; c = effect.Components.FindNextUsed(c))
                    for (int32 k = 0; k < prototype->Components.GetCount(); ++k)
                        if (effect.Components[c]->Prototype == prototype->Components[k] &&
                            !effect.Components[c]->Stopped)
                            indices.push_back(k);
                effect.Kill();
                running.emplace_back(&effect, std::move(indices));
            });
        GRTTI::CopyValue(GRTTIOf<GPEffect>(), prototype, fresh.get());
        prototype->FileTime = time;
        prototype->LoadResources();
        for (auto& [effect, indices] : running)
            for (int32 k : indices)
                if (k < prototype->Components.GetCount() && prototype->Components[k] != nullptr &&
                    prototype->Components[k]->Enabled)
                {
                    const int32 slot = effect->Components.Add();
                    effect->Components[slot] = prototype->Components[k]->CreateInstance(effect->Scene, effect, slot);
                }
    }
}

void GEngine::DestroyEffectPrototypes()
{
    for (int i = Effects.FindNextUsed(0); i >= 0; i = Effects.FindNextUsed(i))
    {
        delete Effects[i];
        Effects.Remove(i);
    }
}

