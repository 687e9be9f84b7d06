#include "tarvik/gameplay/mission/LevelXml.h"

#include "varn/base/Errors.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderXml.h"
#include "varn/data/PTreeValues.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"

#include <cmath>
#include <string>

namespace Tarvik
{
bool ReadLevelXml(Varn::SeekableStream& stream, const Varn::UtfString& source, Varn::PTree& tree)
{
    tree.Clear();
    if (Varn::PTreeReaderXml(tree).Read(stream))
        return true;
    tree.Clear();
    Varn::Log((std::string("Level file `") + source.c_str() + "` is not XML; nothing of it is used").c_str(),
              VARN_SOURCE, __LINE__);
    return false;
}

bool ReadLevelXmlFile(const Varn::UtfString& fileName, Varn::PTree& tree)
{
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = Varn::OpenResourceStream(fileName);
    if (stream == nullptr)
    {
        Varn::Log((std::string("Level file `") + fileName.c_str() + "` cannot be opened").c_str(),
                  VARN_SOURCE, __LINE__);
        return false;
    }
    return ReadLevelXml(*stream, fileName, tree);
}

bool FindLevelXmlKey(const Varn::PTree& node, const Varn::UtfString& key, Varn::UtfString& out)
{
    for (const Varn::PTree::Child& child : node)
    {
        if (child.first == key)
        {
            out = child.second.Value();
            return true;
        }
    }
    if (!node.HasAttribute(key))
        return false;
    out = node.GetAttribute(key);
    return true;
}

bool HasLevelXmlKey(const Varn::PTree& node, const Varn::UtfString& key)
{
    Varn::UtfString ignored;
    return FindLevelXmlKey(node, key, ignored);
}

float LevelXmlFloat(const Varn::PTree& node, const Varn::UtfString& key)
{
    Varn::UtfString text("0");
    FindLevelXmlKey(node, key, text);
    return Varn::TextToFloat(text);
}

int32_t LevelXmlInt(const Varn::PTree& node, const Varn::UtfString& key)
{
    Varn::UtfString text("0");
    FindLevelXmlKey(node, key, text);
    return Varn::TextToInt(text);
}

int32_t LevelXmlTruncatedInt(const Varn::PTree& node, const Varn::UtfString& key)
{
    const float value = LevelXmlFloat(node, key);
    if (std::isnan(value))
        return 0;
    // A float at or beyond 2^31 has no int32 value; converting it would be undefined.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool LevelXmlFlag(const Varn::PTree& node, const Varn::UtfString& key)
{
    Varn::UtfString text("0");
    FindLevelXmlKey(node, key, text);
    return !text.empty() && text.c_str()[text.size() - 1] == '1';
}
} // namespace Tarvik
