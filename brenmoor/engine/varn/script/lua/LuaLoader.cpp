#include "varn/script/lua/LuaLoader.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/script/Lua.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

namespace Varn
{
namespace
{
GlobalResourceManager<ResourceManager> s_luaScriptManager;

using Guard = boost::lock_guard<boost::mutex>;
} // namespace

LuaScript::LuaScript(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader)
    : Resource(manager, name, handle, loader), m_lock(new boost::mutex())
{
}

LuaScript::~LuaScript() = default;

IntrusivePtr<MemoryStream> LuaScript::GetChunk() const
{
    Guard guard(*m_lock);
    return m_chunk;
}

void LuaScript::SetChunk(const IntrusivePtr<MemoryStream>& chunk)
{
    IntrusivePtr<MemoryStream> previous;
    {
        Guard guard(*m_lock);
        previous = m_chunk;
        m_chunk = chunk;
    }
    // The old chunk goes (when nobody else holds it) outside the lock.
}

void LuaLoader::Load(IntrusivePtr<Resource> resource)
{
    const UtfString& name = resource->GetName();
    if (m_log && enable_logs)
        Log(("LuaScript: Loading " + name).c_str(), VARN_SOURCE, __LINE__);

    IntrusivePtr<MemoryStream> bytecode(new MemoryStream());
    int32_t status = 0;
    // The file was listed when the script was made but may have gone since;
    // OpenResourceStream logs that.
    if (IntrusivePtr<OgreDataStream> source = OpenResourceStream(name))
    {
        // A state of its own for this one compilation: workers compile in
        // parallel and never touch the state that runs the scripts.
        Lua compiler;
        status = compiler.Compile(*source, *bytecode, IdString(name));
    }
    else
    {
        status = -1;
    }
    if (status != 0)
    {
        if (status > 0 && enable_logs)
            Log(("Error : Compile error in " + name + " file.").c_str(), VARN_SOURCE, __LINE__);
        // Whatever a failed compilation wrote did not load back: it is never
        // run.
        bytecode = IntrusivePtr<MemoryStream>(new MemoryStream());
    }

    LuaScript* script = dynamic_cast<LuaScript*>(resource.get());
    if (script != nullptr)
        script->SetChunk(bytecode);
    if (!resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded))
    {
        UtfString check("Failed to load: ");
        check += name;
        ReportFailedCheck(check.c_str(), VARN_SOURCE, __LINE__);
    }
}

void LuaLoader::Unload(IntrusivePtr<Resource> resource)
{
    if (LuaScript* script = dynamic_cast<LuaScript*>(resource.get()))
        script->SetChunk(nullptr);
    resource->CompleteStep(ResourceState::Unloading, ResourceState::Unloaded);
}

ResourceManager* LuaScriptManager::Instance() noexcept
{
    return s_luaScriptManager.Get();
}

ResourceManager* LuaScriptManager::CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker)
{
    ResourceManager* manager = s_luaScriptManager.Create(worker);
    if (manager != nullptr && manager->GetLoader() == nullptr)
        manager->SetLoader(new LuaLoader());
    return manager;
}

void LuaScriptManager::DestroyInstance()
{
    s_luaScriptManager.Destroy();
}

IntrusivePtr<LuaScript> LuaScriptManager::CreateScript(const UtfString& name)
{
    ResourceManager* manager = Instance();
    if (manager == nullptr)
        return nullptr;
    return manager->CreateResourceOfKind<LuaScript>(name, nullptr);
}

IntrusivePtr<MemoryStream> ScriptResource::GetStream(const IntrusivePtr<Resource>& script)
{
    const LuaScript* lua = dynamic_cast<const LuaScript*>(script.get());
    return lua != nullptr ? lua->GetChunk() : nullptr;
}
} // namespace Varn
