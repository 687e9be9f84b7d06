#include "varn/sound/VirtualSoundScene.h"

namespace Varn
{
VirtualSoundScene::VirtualSoundScene(SoundLibrary* library, NodeManager* nodes, SkeletonManager* skeletons,
                                     SoundScene* /*direct*/)
    : SoundEmitterTable(library, nodes, skeletons)
{
}

bool VirtualSoundScene::Play(uint32_t requestId, const SoundDb::SoundDef& def, Entity entity, IdString bone)
{
    Node* anchor = FindAnchor(entity, bone);
    Start(requestId, def, entity, bone, anchor);
    return anchor != nullptr;
}

void VirtualSoundScene::Stop(uint32_t requestId)
{
    Remove(requestId, true);
}

void VirtualSoundScene::ReadEvents(EventManager& /*events*/) {}

void VirtualSoundScene::WriteEvents(EventManager& /*events*/) {}
} // namespace Varn
