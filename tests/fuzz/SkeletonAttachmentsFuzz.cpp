// Skeleton attachment files (".att", KVP) on arbitrary text: attachments and
// constraint sets added to a small bone hierarchy, the skeleton and an
// instance made from it, and every constraint applied to its bone.
#include "FuzzSupport.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/SkeletonLoader.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Varn::PTree tree;
    Varn::PTreeReaderKvp(tree).Read(stream);

    Varn::BoneHierarchyDef hierarchy;
    Varn::BoneHierarchyDef::BoneRef* root = hierarchy.AddRootBone("body", Varn::Math::Transform());
    root->AddChildBone("turret", Varn::Math::Transform())->AddChildBone("barrel", Varn::Math::Transform());
    Varn::Vector<Varn::SkeletonConstraintDesc> sets;
    Varn::SkeletonLoader::ReadAttachmentTree(tree, "fuzz", hierarchy, sets);

    // Parents precede their children; the limits hold.
    VarnFuzz::Require(hierarchy.GetBoneCount() <= Varn::BoneHierarchyDef::MAX_BONES);
    VarnFuzz::Require(hierarchy.GetBoneCount() + hierarchy.GetAttachments().size() <=
                      Varn::BoneHierarchyDef::MAX_SLOTS);
    for (uint32_t i = 0; i < hierarchy.GetBoneCount(); ++i)
    {
        const uint16_t parent = hierarchy.FindBoneIndex(hierarchy.GetBones()[i].parent);
        VarnFuzz::Require(parent == Varn::BoneHierarchyDef::NO_BONE || parent < i);
    }

    Varn::IntrusivePtr<Varn::Skeleton> skeleton(new Varn::Skeleton(nullptr, "fuzz", 1, nullptr));
    skeleton->SetHierarchy(hierarchy);
    Varn::IntrusivePtr<Varn::SkeletonInstance> instance(
        new Varn::SkeletonInstance(Varn::AllocatorCore::Instance(), skeleton));
    for (const Varn::SkeletonConstraintDesc& set : sets)
    {
        for (uint32_t i = 0; i < instance->GetBoneCount(); ++i)
        {
            Varn::Bone* bone = instance->GetBone(i);
            bone->SetOrientation(Varn::Math::Quaternion<float>(0.5f, 0.5f, -0.5f, 0.5f));
            set.Apply(*bone);
            const Varn::Math::Quaternion<float>& q = bone->GetOrientation();
            // Finite limits give a unit rotation.
            const float length = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
            VarnFuzz::Require(!std::isfinite(length) || std::fabs(length - 1.0f) < 1e-3f);
        }
    }
    instance->UpdatePose();
    return 0;
}
