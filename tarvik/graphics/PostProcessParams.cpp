#include "tarvik/graphics/PostProcessParams.h"

#include "varn/base/Errors.h"

#include <OgreException.h>
#include <OgreGpuProgramManager.h>
#include <OgreGpuProgramParams.h>
#include <OgreVector.h>

#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
struct PostProcessSet
{
    const char* set;
    const char* constant;
    float neutral[4];
};

// The neutral bloom is the one a level without bloom parameters has.
const PostProcessSet POST_PROCESS_SETS[] = {
    {BLOOM_SHARED_PARAMS, "cBloomParams", {0.0f, 1.0f, 0.5f, 0.0f}},
    {POST_SHARED_PARAMS, "cPostParams", {0.0f, 1.0f, 0.0f, 0.0f}},
};

Ogre::GpuSharedParametersPtr MakePostProcessSet(Ogre::GpuProgramManager& manager, const PostProcessSet& made)
{
    try
    {
        Ogre::GpuSharedParametersPtr set = manager.createSharedParameters(made.set);
        set->addConstantDefinition(made.constant, Ogre::GCT_FLOAT4);
        set->setNamedConstant(
            made.constant, Ogre::Vector4(made.neutral[0], made.neutral[1], made.neutral[2], made.neutral[3]));
        return set;
    }
    catch (const Ogre::Exception& error)
    {
        Varn::Log((std::string(made.set) + ": " + error.getDescription()).c_str(), VARN_SOURCE, __LINE__);
        return Ogre::GpuSharedParametersPtr();
    }
}
} // namespace

Ogre::GpuSharedParametersPtr FindPostProcessParams(const char* name)
{
    Ogre::GpuProgramManager* manager = Ogre::GpuProgramManager::getSingletonPtr();
    if (manager == nullptr || name == nullptr)
        return Ogre::GpuSharedParametersPtr();
    const Ogre::GpuProgramManager::SharedParametersMap& sets = manager->getAvailableSharedParameters();
    const auto found = sets.find(name);
    if (found != sets.end())
        return found->second;
    for (const PostProcessSet& made : POST_PROCESS_SETS)
    {
        if (std::strcmp(made.set, name) == 0)
            return MakePostProcessSet(*manager, made);
    }
    return Ogre::GpuSharedParametersPtr();
}

void CreatePostProcessParams()
{
    for (const PostProcessSet& made : POST_PROCESS_SETS)
        FindPostProcessParams(made.set);
}
} // namespace Tarvik
