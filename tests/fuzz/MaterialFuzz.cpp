// Material-script text, as found in the data's ".material" files, compiled by
// Ogre's script compiler with the engine's attribute translators on a root
// with no render system: whatever the text, compiling it reports errors and
// never crashes. Ogre's own exceptions end at the caller, as they do where
// the resource groups load scripts.
#include "FuzzOgre.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include "../support/NullTextureManager.h"

#include <OgreDataStream.h>
#include <OgreGpuProgramManager.h>
#include <OgreMaterialManager.h>

#include <string>

namespace
{
Varn::EngineMaterialTranslators* g_translators = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    VarnFuzz::StartOgre("materialfuzz", {});
    // Scripts may declare programs and name textures: both need a manager.
    if (Ogre::GpuProgramManager::getSingletonPtr() == nullptr)
        new Ogre::GpuProgramManager();
    new VarnTest::NullTextureManager();
    g_translators = new Varn::EngineMaterialTranslators();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream("fuzz.material", &text[0], text.size()));
    try
    {
        Varn::EngineMaterialTranslators::ParseScript(stream, Ogre::RGN_DEFAULT);
    }
    catch (const Ogre::Exception&)
    {
    }
    Ogre::MaterialManager::getSingleton().removeAll();
    Ogre::GpuProgramManager::getSingleton().removeAll();
    return 0;
}
