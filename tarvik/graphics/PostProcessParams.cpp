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
struct PostProcessConstant
{
    const char* name;
    // 1 (a float) or 4 (a float4).
    size_t size;
    float neutral[4];
};

struct PostProcessSet
{
    const char* set;
    PostProcessConstant constants[2];
};

// The neutral bloom and tone mapping are those of a level without their
// parameters (its tone mapping switched off).
const PostProcessSet POST_PROCESS_SETS[] = {
    {BLOOM_SHARED_PARAMS, {{"cBloomParams", 4, {0.0f, 1.0f, 0.5f, 0.0f}}, {}}},
    {POST_SHARED_PARAMS, {{"cPostParams", 4, {0.0f, 1.0f, 0.0f, 0.0f}}, {}}},
    {TONE_MAPPING_SHARED_PARAMS,
     {{"cToneParams", 4, {3.0f, 6.0f, 1.5f, 0.7f}}, {"cToneMapping", 1, {0.0f, 0.0f, 0.0f, 0.0f}}}},
};

Ogre::GpuSharedParametersPtr MakePostProcessSet(Ogre::GpuProgramManager& manager, const PostProcessSet& made)
{
    try
    {
        Ogre::GpuSharedParametersPtr set = manager.createSharedParameters(made.set);
        for (const PostProcessConstant& constant : made.constants)
        {
            if (constant.name == nullptr)
                continue;
            set->addConstantDefinition(constant.name,
                                       constant.size == 1 ? Ogre::GCT_FLOAT1 : Ogre::GCT_FLOAT4);
            set->setNamedConstant(constant.name, constant.neutral, constant.size);
        }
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
