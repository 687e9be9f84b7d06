#include "varn/gui/GuiMetaCache.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderIni.h"
#include "varn/data/PTreeValues.h"
#include "varn/graphics/material/Material.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"

#include <cmath>

namespace Varn
{
namespace
{
// A size part: its leading number as atof reads it (0 without one), in the
// "C" locale's format whatever the process locale is. False for a number no
// texture can have ("inf", "nan", negative), which would reach geometry.
bool ReadSizePart(const UtfString& text, float& out)
{
    out = TextToFloat(text);
    return std::isfinite(out) && out >= 0.0f;
}
} // namespace

GuiMetaCache::GuiMetaCache() : m_sizes(16)
{
    m_sizes.max_load_factor(1.0f);
}

void GuiMetaCache::Load(SeekableStream& stream)
{
    PTree tree;
    PTreeReaderIni(tree).Read(stream);
    Vector<UtfString> parts;
    for (const PTree::Child& entry : tree.GetChildren())
    {
        // Keys with "." nest below a path: not top-level entries.
        if (!entry.second.Empty())
            continue;
        Tokenize(parts, entry.second.Value(), "x", true);
        if (parts.size() != 2)
            continue;
        Math::Vector2<float> size;
        if (!ReadSizePart(parts[0], size.x) || !ReadSizePart(parts[1], size.y))
            continue;
        // The name is hashed as it stands, without filing its text.
        Set(IdString(HashString(entry.first.c_str())), size);
    }
}

bool GuiMetaCache::Find(IdString material, Math::Vector2<float>& size) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_sizes.find(material.GetValue());
    if (found == m_sizes.end())
        return false;
    size = found->second;
    return true;
}

bool GuiMetaCache::GetSize(IdString material, Math::Vector2<float>& size)
{
    if (Find(material, size))
        return true;
    IntrusivePtr<Material> resource;
    if (MaterialManager* manager = MaterialManager::GetInstance())
        resource = manager->FindMaterial(material.GetValue());
    if (resource)
    {
        if (!resource->IsLoaded())
            resource->GetManager()->LoadAsync(IntrusivePtr<Resource>(resource.get()));
        const std::shared_ptr<const MaterialSnapshot> snapshot = resource->GetSnapshot();
        if (resource->IsLoaded() && snapshot && snapshot->hasTextureSize)
        {
            size = Math::Vector2<float>(snapshot->textureWidth, snapshot->textureHeight);
            Set(material, size);
            return true;
        }
    }
    if (enable_logs)
    {
        const UtfString name = resource ? resource->GetName() : UtfString(material.GetString());
        Log(("ERROR while loading material: " + name).c_str(), VARN_SOURCE, __LINE__);
    }
    return false;
}

bool GuiMetaCache::GetSize(const UtfString& material, Math::Vector2<float>& size)
{
    if (material.empty())
        return false;
    return GetSize(IdString(material), size);
}

void GuiMetaCache::Set(IdString material, const Math::Vector2<float>& size)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_sizes[material.GetValue()] = size;
}

bool LoadGuiMetadataFile(GuiMetaCache& cache, const UtfString& group)
{
    int32_t use = 1;
    if (Config* config = Config::GetInstance())
        config->GetValue<int32_t>("gui_metadata", use, 1);
    if (use == 0)
        return false;
    static const char* const METADATA_FILE = "materials/scripts/gui_metadata.ini";
    IntrusivePtr<OgreDataStream> stream;
    if (group.empty())
        stream = OpenResourceStream(METADATA_FILE);
    else
    {
        try
        {
            if (const Ogre::DataStreamPtr file = OpenResourceInGroupOnly(METADATA_FILE, group.c_str()))
                stream = IntrusivePtr<OgreDataStream>(new OgreDataStream(file));
        }
        catch (const std::exception& error)
        {
            Log(("GUI metadata not read: " + UtfString(error.what())).c_str(), VARN_SOURCE, __LINE__);
        }
    }
    if (!stream)
        return false;
    if (enable_logs)
        Log("Using GUI metadata cache...", VARN_SOURCE, __LINE__);
    cache.Load(*stream);
    return true;
}
} // namespace Varn
