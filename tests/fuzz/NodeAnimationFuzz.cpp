// Node animation files (".node", XML) on arbitrary text: every animation into
// a library, then sampled across and beyond its length.
#include "FuzzSupport.h"
#include "varn/data/PTreeChildOrEmpty.h"
#include "varn/data/PTreeReaderXml.h"
#include "varn/graphics/node/NodeAnimationLoader.h"
#include "varn/graphics/node/NodeAnimationMap.h"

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
    Varn::PTreeReaderXml(tree).Read(stream);
    Varn::NodeAnimationLibrary library;
    Varn::NodeAnimationLoader::ReadAnimations(tree, "fuzz/path", library);

    const Varn::PTree* animations = tree.FindChild("NodeAnimations");
    VarnFuzz::Require(animations != nullptr || library.GetCount() == 0);
    if (animations == nullptr)
        return 0;
    // Every animation samples anywhere; its key frames stay sorted and unique.
    for (const Varn::PTree::Child& entry : *animations)
    {
        const Varn::UtfString name = "fuzz/path/" + Varn::GetKeyValue(entry.second, "name");
        Varn::IntrusivePtr<Varn::NodeAnimation> animation = library.Find(Varn::IdString(name).GetValue());
        VarnFuzz::Require(animation.get() != nullptr);
        for (uint32_t i = 1; i < animation->GetKeyFrameCount(); ++i)
            VarnFuzz::Require(animation->GetKeyFrame(i - 1).time < animation->GetKeyFrame(i).time);
        const float length = animation->GetLength();
        for (float t : {-1.0f, 0.0f, 0.25f * length, 0.5f * length, length, length + 1.0f})
        {
            Varn::NodeAnimation::KeyFrame out;
            animation->Sample(t, out);
        }
    }
    return 0;
}
