#pragma once
// Lua scripts as resources: one LuaScript per "*.lua" file of the resource
// groups, named by the file's name there ("/" between folders, extension
// kept) and filed in the global Lua script manager.
//
// Loading a script compiles its text on a load worker, in a Lua state of its
// own that lives for that one compilation, into LuaJIT bytecode (debug
// information kept): the script's chunk. Code that runs scripts asks the
// manager for the script, takes the chunk (ScriptResource::GetStream) and
// runs it in its own Lua state; it never reads script files itself, and the
// worker never touches the state that runs them.
//
// Only text is compiled: a file that holds bytecode under a ".lua" name is
// refused like a syntax error, since LuaJIT does not check bytecode and
// scripts may come from downloaded scenarios. A script whose text does not
// compile is logged ("Error : Compile error in <name> file.") and still ends
// Loaded, with an empty chunk: running it does nothing and gives no value.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceManager.h"

#include <memory>

namespace Varn
{
class MemoryStream;

class LuaScript : public Resource
{
public:
    LuaScript(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader);
    ~LuaScript() override;

    // The compiled chunk of the last load: null before the first load and
    // after an unload; empty after a load that did not compile. A reference
    // taken here keeps its bytecode after the script is unloaded or reloaded.
    IntrusivePtr<MemoryStream> GetChunk() const;

private:
    friend class LuaLoader;

    void SetChunk(const IntrusivePtr<MemoryStream>& chunk);

    // Written by the loader on a worker while any thread may read it. Held
    // apart: boost.thread's headers are costly for this header's users.
    std::unique_ptr<boost::mutex> m_lock;
    IntrusivePtr<MemoryStream> m_chunk;
};

// The loader of the Lua script manager: every step runs on a load worker.
// Its log switch ("LuaScript: Loading <name>") is off.
class LuaLoader : public ResourceLoader
{
public:
    LuaLoader() noexcept : ResourceLoader(KIND_WORKER, false) {}

    // Compiles the script's file into a new chunk: Loading -> Loaded, also
    // when the text does not compile or the file has gone (logged; the chunk
    // is then empty).
    void Load(IntrusivePtr<Resource> resource) override;
    // Drops the chunk: Unloading -> Unloaded.
    void Unload(IntrusivePtr<Resource> resource) override;

    void SetLogging(bool log) noexcept { m_log = log; }
};

// The global manager of the Lua scripts, with its LuaLoader. The game creates
// it on the shared load worker at start-up and destroys it at shut-down.
class LuaScriptManager
{
public:
    // The global manager; null before CreateInstance and after DestroyInstance.
    static ResourceManager* Instance() noexcept;
    // Makes the global manager on the shared worker, with its loader, and
    // returns it. While one exists, that one stays and is returned.
    static ResourceManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker);
    // Destroys the global manager and its scripts (nothing when there is none).
    static void DestroyInstance();

    // A new Unloaded script filed under the IdString of its name (returned
    // even when the name is taken: the first script stays filed); null when
    // there is no manager.
    static IntrusivePtr<LuaScript> CreateScript(const UtfString& name);
};

// The text or chunk a script resource holds.
class ScriptResource
{
public:
    // For a Lua script its chunk (LuaScript::GetChunk); null for null and for
    // any other kind of resource.
    static IntrusivePtr<MemoryStream> GetStream(const IntrusivePtr<Resource>& script);
};
} // namespace Varn
