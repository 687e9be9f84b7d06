#include "varn/sound/SoundScene.h"

#include "varn/base/Errors.h"

#include <string>

namespace Varn
{
SoundScene::SoundScene(SoundLibrary* library, NodeManager* nodes, SkeletonManager* skeletons)
    : SoundEmitterTable(library, nodes, skeletons)
{
}

bool SoundScene::AttachToBone(uint32_t requestId, const SoundDb::SoundDef& def, Entity entity, IdString bone)
{
    Node* anchor = FindAnchor(entity, IdString());
    if (anchor == nullptr)
    {
        if (enable_logs)
            Log("lack of entity", VARN_SOURCE, __LINE__);
        return false;
    }
    if (!bone.IsEmpty())
    {
        if (FindSkeleton(entity) == nullptr)
        {
            if (enable_logs)
                Log("lack of skeleton", VARN_SOURCE, __LINE__);
            return false;
        }
        anchor = FindAnchor(entity, bone);
        if (anchor == nullptr)
        {
            if (enable_logs)
                Log((std::string("lack of bone: ") + bone.GetString()).c_str(), VARN_SOURCE, __LINE__);
            return false;
        }
    }
    Start(requestId, def, entity, bone, anchor);
    return true;
}

void SoundScene::Stop(uint32_t requestId, bool requested)
{
    Remove(requestId, requested);
}

void SoundScene::ReadEvents(EventManager& /*events*/) {}

void SoundScene::WriteEvents(EventManager& /*events*/) {}
} // namespace Varn
