#pragma once
// The resource loader of skeletons. A skeleton named without extension is
// built from two files: the bones and animations of "<name>.skeleton" (Ogre's
// skeleton format, read by Ogre's skeleton manager) and the attachments and
// bone constraint sets of "<name>.att" (KVP text). Either may be missing.
//
// Ogre is used from one thread only, so the loader is of the GPU kind: the
// load worker's half (Prepare) opens and reads the ".att" file; the render
// thread's half (Load) reads the Ogre skeleton, builds the hierarchy, adds
// the attachments and converts the animations (Ogre's tracks are evaluated
// there), then lets the Ogre skeleton go. Ogre's errors fail the resource
// with a log line: it stays Loading and instances of it have no bones.
//
// One lock of the loader's own makes its steps run one at a time.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/resource/Resource.h"

#include <mutex>

namespace Ogre
{
class Skeleton;
}

namespace Varn
{
class BoneHierarchyDef;
class PTree;
class Skeleton;
class SkeletonConstraintDesc;

class SkeletonLoader : public ResourceLoader
{
public:
    // loadMode: KIND_GPU (the engine's) or KIND_WORKER (Load does it all).
    explicit SkeletonLoader(int32_t loadMode = KIND_GPU);

    void Prepare(IntrusivePtr<Resource> resource) override;
    void Load(IntrusivePtr<Resource> resource) override;
    void Unload(IntrusivePtr<Resource> resource) override;

    // The attachments of an ".att" tree added to the hierarchy (the bone
    // "scene_node" is made for attachments without a known parent), and its
    // constraint sets appended to sets. Malformed entries are logged and
    // skipped.
    static void ReadAttachmentTree(const PTree& tree, const UtfString& resourceName,
                                   BoneHierarchyDef& hierarchy, Vector<SkeletonConstraintDesc>& sets);
    // The bones of an Ogre skeleton, in its bone order; false (logged) when
    // the skeleton has more bones than a skeleton may.
    static bool ReadOgreBones(const Ogre::Skeleton& ogre, BoneHierarchyDef& hierarchy);
    // Every animation of the Ogre skeleton, converted into the skeleton
    // (whose hierarchy holds the Ogre bones).
    static void ConvertOgreAnimations(const Ogre::Skeleton& ogre, Skeleton& skeleton);

private:
    std::mutex m_mutex;
};
} // namespace Varn
