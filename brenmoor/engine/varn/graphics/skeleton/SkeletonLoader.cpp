#include "varn/graphics/skeleton/SkeletonLoader.h"

#include "varn/base/Errors.h"
#include "varn/data/PTreeChildOrEmpty.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/graphics/OgreFileCheck.h"
#include "varn/graphics/Skeleton.h"
#include "varn/ogre/OgreDataStream.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreBone.h>
#include <OgreException.h>
#include <OgreKeyFrame.h>
#include <OgreResourceGroupManager.h>
#include <OgreSkeleton.h>
#include <OgreSkeletonManager.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

namespace Varn
{
namespace
{
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

constexpr float DEG_TO_RAD = 3.14159265358979f / 180.0f;
const char* const SCENE_NODE = "scene_node";

void LogLine(const std::string& message, int32_t line)
{
    if (enable_logs)
        Log(message.c_str(), VARN_SOURCE, line);
}

// Exactly count numbers separated by blanks, nothing else.
bool ParseNumbers(const UtfString& text, float* out, int count)
{
    const char* at = text.c_str();
    for (int i = 0; i < count; ++i)
    {
        char* end = nullptr;
        errno = 0;
        const float value = std::strtof(at, &end);
        if (end == at || errno == ERANGE || !std::isfinite(value))
            return false;
        out[i] = value;
        at = end;
    }
    while (*at == ' ' || *at == '\t' || *at == '\r')
        ++at;
    return *at == '\0';
}

// Two numbers around the first ":".
bool ParseRange(const UtfString& text, float& first, float& second)
{
    const size_t colon = text.find(':');
    if (colon == UtfString::npos)
        return false;
    return ParseNumbers(UtfString(text.substr(0, colon).c_str()), &first, 1) &&
           ParseNumbers(UtfString(text.substr(colon + 1).c_str()), &second, 1);
}

Quat AxisAngle(float degrees, float x, float y, float z)
{
    const float half = degrees * DEG_TO_RAD * 0.5f;
    const float s = std::sin(half);
    return Quat(std::cos(half), x * s, y * s, z * s);
}

void ReadConstraintSet(const PTree& block, const UtfString& resourceName,
                       Vector<SkeletonConstraintDesc>& sets)
{
    SkeletonConstraintDesc desc(block.Value().empty() ? resourceName : block.Value());
    static const char* const AXES[3] = {"roll", "pitch", "yaw"};
    for (const PTree::Child& entry : block)
    {
        const UtfString& bone = GetChildOrEmpty(entry.second, "bone").Value();
        SkeletonConstraintDesc::BoneConstraint constraint;
        bool wellFormed = true;
        for (uint32_t axis = 0; axis < 3 && wellFormed; ++axis)
        {
            const PTree* limit = entry.second.FindChild(AXES[axis]);
            if (limit == nullptr)
                continue;
            float first = 0.0f, second = 0.0f;
            if (!ParseRange(limit->Value(), first, second))
            {
                LogLine("Constraint of bone " + std::string(bone.c_str()) + " in " + resourceName.c_str() +
                            " refused: " + AXES[axis] + " is not two numbers around ':'",
                        __LINE__);
                wellFormed = false;
                break;
            }
            // Stored with the sign inverted and in file order; the limit
            // takes the smaller and the larger bound when it is applied.
            constraint.min[axis] = -first * DEG_TO_RAD;
            constraint.max[axis] = -second * DEG_TO_RAD;
            constraint.limited[axis] = 1;
        }
        if (wellFormed)
            desc.AddBoneConstraint(IdString(bone).GetValue(), constraint);
    }
    sets.push_back(desc);
}

void ReadAttachment(const PTree& entry, const UtfString& resourceName, BoneHierarchyDef& hierarchy)
{
    const UtfString& name = GetChildOrEmpty(entry, "name").Value();
    Math::Transform transform;
    if (const PTree* offset = entry.FindChild("offset"))
    {
        float v[3];
        if (!ParseNumbers(offset->Value(), v, 3))
        {
            LogLine("Attachment " + std::string(name.c_str()) + " in " + resourceName.c_str() +
                        " refused: its offset is not three numbers",
                    __LINE__);
            return;
        }
        transform.position = Vec3(v[0], v[1], v[2]);
    }
    if (const PTree* orientation = entry.FindChild("orientation"))
    {
        float v[3];
        if (!ParseNumbers(orientation->Value(), v, 3))
        {
            LogLine("Attachment " + std::string(name.c_str()) + " in " + resourceName.c_str() +
                        " refused: its orientation is not three numbers",
                    __LINE__);
            return;
        }
        // Rx(c) Rz(b) Ry(a): the turn about Y first.
        transform.orientation =
            AxisAngle(v[2], 1, 0, 0) * AxisAngle(v[1], 0, 0, 1) * AxisAngle(v[0], 0, 1, 0);
    }
    BoneHierarchyDef::BoneRef* parent = nullptr;
    if (const PTree* parentKey = entry.FindChild("parent"))
        parent = hierarchy.FindBoneRef(IdString(parentKey->Value()).GetValue());
    if (parent == nullptr)
        parent = hierarchy.FindBoneRef(IdString(SCENE_NODE).GetValue());
    if (parent == nullptr)
        parent = hierarchy.AddRootBone(SCENE_NODE, Math::Transform());
    if (parent == nullptr)
    {
        LogLine("Attachment " + std::string(name.c_str()) + " in " + resourceName.c_str() +
                    " refused: it has no bone to hang on",
                __LINE__);
        return;
    }
    parent->AddAttachment(name, transform);
}

// The key frame of an Ogre track is not the identity.
bool Moves(const Ogre::TransformKeyFrame& frame)
{
    const Ogre::Quaternion& q = frame.getRotation();
    const bool turns =
        q.x * q.x + q.y * q.y + q.z * q.z > 0.0f && std::acos(std::min(1.0f, std::fabs(q.w))) > 0.0f;
    return turns || frame.getTranslate().length() > 0.00001f || frame.getScale() != Ogre::Vector3::UNIT_SCALE;
}

void ReadAttachmentFile(Skeleton& skeleton)
{
    skeleton.PendingAttachmentTree().reset();
    skeleton.PendingAttachmentRead() = true;
    IntrusivePtr<OgreDataStream> stream;
    if (Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr())
    {
        const Ogre::String file = (skeleton.GetName() + ".att").c_str();
        // A skeleton without attachments is common: only an existing file is opened.
        if (groups->resourceExistsInAnyGroup(file))
            stream = OpenResourceStream(UtfString(file.c_str()));
    }
    if (stream.get() == nullptr)
        return;
    std::unique_ptr<PTree> tree(new PTree());
    PTreeReaderKvp reader(*tree);
    reader.Read(*stream);
    skeleton.PendingAttachmentTree() = std::move(tree);
}
} // namespace

SkeletonLoader::SkeletonLoader(int32_t loadMode) : ResourceLoader(loadMode, ReadLogSwitch()) {}

void SkeletonLoader::ReadAttachmentTree(const PTree& tree, const UtfString& resourceName,
                                        BoneHierarchyDef& hierarchy, Vector<SkeletonConstraintDesc>& sets)
{
    if (const PTree* attachments = tree.FindChild("Attachments"))
    {
        for (const PTree::Child& entry : *attachments)
            ReadAttachment(entry.second, resourceName, hierarchy);
    }
    for (const PTree::Child& entry : tree)
    {
        if (entry.first == "Constraints")
            ReadConstraintSet(entry.second, resourceName, sets);
    }
}

bool SkeletonLoader::ReadOgreBones(const Ogre::Skeleton& ogre, BoneHierarchyDef& hierarchy)
{
    if (ogre.getNumBones() > BoneHierarchyDef::MAX_BONES)
    {
        LogLine("Skeleton " + ogre.getName() + " refused: it has " + std::to_string(ogre.getNumBones()) +
                    " bones, 254 at most are drawn",
                __LINE__);
        return false;
    }
    for (const Ogre::Bone* bone : ogre.getBones())
    {
        if (bone == nullptr)
            continue;
        const Ogre::Vector3& p = bone->getPosition();
        const Ogre::Quaternion& q = bone->getOrientation();
        // Ogre's bone scale is not part of the binding pose.
        const Math::Transform transform{Quat(q.w, q.x, q.y, q.z), Vec3(p.x, p.y, p.z), Vec3(1, 1, 1)};
        const Ogre::Node* parent = bone->getParent();
        if (parent == nullptr)
        {
            hierarchy.AddRootBone(bone->getName().c_str(), transform);
            continue;
        }
        BoneHierarchyDef::BoneRef* ref =
            hierarchy.FindBoneRef(IdString(parent->getName().c_str()).GetValue());
        if (ref == nullptr)
        {
            LogLine("Bone " + bone->getName() + " of skeleton " + ogre.getName() +
                        " refused: it comes before its parent " + parent->getName(),
                    __LINE__);
            continue;
        }
        ref->AddChildBone(bone->getName().c_str(), transform);
    }
    return true;
}

void SkeletonLoader::ConvertOgreAnimations(const Ogre::Skeleton& ogre, Skeleton& skeleton)
{
    const BoneHierarchyDef& hierarchy = skeleton.GetHierarchy();
    for (unsigned short a = 0; a < ogre.getNumAnimations(); ++a)
    {
        Ogre::Animation* animation = ogre.getAnimation(a);
        const Ogre::Animation::NodeTrackList& tracks = animation->_getNodeTrackList();
        if (tracks.empty())
            continue;
        std::set<float> times;
        Vector<const Ogre::NodeAnimationTrack*> kept;
        Vector<uint16_t> trackBones;
        for (const auto& entry : tracks)
        {
            const Ogre::NodeAnimationTrack* track = entry.second;
            bool moves = false;
            for (unsigned short k = 0; k < track->getNumKeyFrames(); ++k)
            {
                const Ogre::TransformKeyFrame* frame = track->getNodeKeyFrame(k);
                times.insert(frame->getTime());
                moves = moves || Moves(*frame);
            }
            const Ogre::Node* bone = track->getAssociatedNode();
            if (!moves || bone == nullptr)
                continue;
            const uint16_t position = hierarchy.FindBoneIndex(IdString(bone->getName().c_str()).GetValue());
            if (position == BoneHierarchyDef::NO_BONE)
                continue;
            const uint16_t creation = hierarchy.GetBones()[position].creationIndex;
            if (std::find(trackBones.begin(), trackBones.end(), creation) != trackBones.end())
                continue;
            trackBones.push_back(creation);
            kept.push_back(track);
        }
        SkeletalAnim* converted = skeleton.CreateAnimation(animation->getName().c_str(), trackBones);
        // Without a moving track there is nothing to key.
        if (converted == nullptr || kept.empty())
            continue;
        Ogre::TransformKeyFrame frame(nullptr, 0.0f);
        Vector<Math::Transform> transforms(kept.size());
        for (float time : times)
        {
            for (size_t k = 0; k < kept.size(); ++k)
            {
                kept[k]->getInterpolatedKeyFrame(Ogre::TimeIndex(time), &frame);
                const Ogre::Quaternion& q = frame.getRotation();
                const Ogre::Vector3& t = frame.getTranslate();
                const Ogre::Vector3& s = frame.getScale();
                transforms[k] =
                    Math::Transform{Quat(q.w, q.x, q.y, q.z), Vec3(t.x, t.y, t.z), Vec3(s.x, s.y, s.z)};
            }
            converted->AddKeyFrame(time, transforms);
        }
    }
}

void SkeletonLoader::Prepare(IntrusivePtr<Resource> resource)
{
    // Every resource of the skeleton manager is a Skeleton.
    auto* skeleton = static_cast<Skeleton*>(resource.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    ReadAttachmentFile(*skeleton);
    skeleton->CompleteStep(ResourceState::Preparing, ResourceState::Prepared);
}

void SkeletonLoader::Load(IntrusivePtr<Resource> resource)
{
    auto* skeleton = static_cast<Skeleton*>(resource.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!skeleton->PendingAttachmentRead())
        ReadAttachmentFile(*skeleton);
    std::unique_ptr<PTree> attachments = std::move(skeleton->PendingAttachmentTree());
    skeleton->PendingAttachmentRead() = false;

    BoneHierarchyDef hierarchy;
    Ogre::SkeletonPtr ogre;
    const Ogre::String file = (skeleton->GetName() + ".skeleton").c_str();
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups != nullptr && Ogre::SkeletonManager::getSingletonPtr() != nullptr &&
        groups->resourceExistsInAnyGroup(file))
    {
        try
        {
            Ogre::SkeletonManager& manager = Ogre::SkeletonManager::getSingleton();
            ogre = manager.getByName(file, Ogre::RGN_AUTODETECT);
            // Ogre's reader trusts the file (and those it links): checked first.
            if ((!ogre || !ogre->isLoaded()) &&
                !OgreFileCheck::CheckSkeletonResource(file, groups->findGroupContainingResource(file)))
                return;
            if (!ogre)
                ogre = Ogre::static_pointer_cast<Ogre::Skeleton>(manager.load(file, Ogre::RGN_AUTODETECT));
            else
                ogre->load();
        }
        catch (const Ogre::Exception& error)
        {
            LogLine("Skeleton " + std::string(skeleton->GetName().c_str()) +
                        " failed to load: " + error.getDescription(),
                    __LINE__);
            return;
        }
        if (!ReadOgreBones(*ogre, hierarchy))
        {
            ogre->unload();
            return;
        }
    }
    if (attachments != nullptr)
    {
        Vector<SkeletonConstraintDesc> sets;
        ReadAttachmentTree(*attachments, skeleton->GetName(), hierarchy, sets);
        if (SkeletonResourceManager* manager = SkeletonResourceManager::Instance())
        {
            for (const SkeletonConstraintDesc& set : sets)
                manager->AddConstraintSet(set);
        }
    }
    skeleton->SetHierarchy(hierarchy);
    if (ogre)
    {
        ConvertOgreAnimations(*ogre, *skeleton);
        ogre->unload();
    }
    if (!skeleton->CompleteStep(ResourceState::Loading, ResourceState::Loaded))
        ReportFailedCheck(("Failed to load: " + skeleton->GetName()).c_str(), VARN_SOURCE, __LINE__);
}

void SkeletonLoader::Unload(IntrusivePtr<Resource> resource)
{
    auto* skeleton = static_cast<Skeleton*>(resource.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    skeleton->ReleasePose();
    skeleton->CompleteStep(ResourceState::Unloading, ResourceState::Unloaded);
}
} // namespace Varn
