#include "varn/graphics/node/NodeAnimationLoader.h"

#include "varn/base/Errors.h"
#include "varn/data/PTreeChildOrEmpty.h"
#include "varn/data/PTreeReaderXml.h"
#include "varn/graphics/node/NodeAnimationMap.h"
#include "varn/ogre/OgreDataStream.h"

#include <OgreDataStream.h>

#include <cstdlib>

namespace Varn
{
namespace
{
float Number(const PTree& tree, const char* key)
{
    return static_cast<float>(std::atof(GetKeyValue(tree, key).c_str()));
}

Math::Vector3<float> ReadVector(const PTree& tree)
{
    return Math::Vector3<float>(Number(tree, "x"), Number(tree, "y"), Number(tree, "z"));
}
} // namespace

UtfString NodeAnimationLoader::FileBase(const UtfString& resourceName)
{
    std::string base(resourceName.c_str());
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos)
        base.erase(dot);
    for (char& c : base)
    {
        if (c == '\\')
            c = '/';
    }
    return UtfString(base.c_str());
}

void NodeAnimationLoader::ReadAnimations(const PTree& tree, const UtfString& fileBase,
                                         NodeAnimationLibrary& library)
{
    const PTree* animations = tree.FindChild("NodeAnimations");
    if (animations == nullptr)
        return;
    for (const PTree::Child& entry : *animations)
    {
        const PTree& animation = entry.second;
        const UtfString fullName = fileBase + "/" + GetKeyValue(animation, "name");
        IntrusivePtr<NodeAnimation> created(
            new NodeAnimation(IdString(fullName), Number(animation, "length")));
        if (const PTree* frames = animation.FindChild("KeyFrames"))
        {
            for (const PTree::Child& frameEntry : *frames)
            {
                const PTree& source = frameEntry.second;
                NodeAnimation::KeyFrame frame;
                frame.time = Number(source, "time");
                frame.translation = ReadVector(GetChildOrEmpty(source, "Translate"));
                frame.scale = ReadVector(GetChildOrEmpty(source, "Scale"));
                const PTree& rotation = GetChildOrEmpty(source, "Rotation");
                frame.rotation = Math::Quaternion<float>(Number(rotation, "w"), Number(rotation, "x"),
                                                         Number(rotation, "y"), Number(rotation, "z"));
                // A repeated time keeps the first key frame.
                created->AddKeyFrame(frame);
            }
        }
        library.Add(created);
    }
}

void NodeAnimationLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName)
{
    (void)groupName;
    NodeAnimationLibrary* library = NodeAnimationLibrary::GetInstance();
    if (!stream || library == nullptr)
        return;
    const UtfString base = FileBase(UtfString(stream->getName().c_str()));
    PTree tree;
    OgreDataStream wrapped(stream);
    PTreeReaderXml reader(tree);
    reader.Read(wrapped);
    ReadAnimations(tree, base, *library);
}
} // namespace Varn
