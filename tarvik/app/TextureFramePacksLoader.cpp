#include "tarvik/app/TextureFramePacksLoader.h"

#include "tarvik/app/TextureFramePack.h"

#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/data/PTreeReaderIni.h"
#include "varn/graphics/material/Material.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/ogre/OgreTexturePreparation.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreTextureManager.h>

#include <mutex>
#include <string>

namespace Tarvik
{
namespace
{
const char* const INDEX_FILE = "materials/scripts/packs.ini";
const char* const PACK_EXTENSION = ".txpk";

// The frame texture of that name, made when missing: a plain 2D texture of
// the default group, read from its file unless it is given prepared data.
Ogre::TexturePtr RetrieveFrameTexture(const Varn::UtfString& name)
{
    Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
    if (textures == nullptr)
        return Ogre::TexturePtr();
    return Ogre::static_pointer_cast<Ogre::Texture>(
        textures
            ->createOrRetrieve(name.c_str(), Ogre::RGN_DEFAULT, false, nullptr, nullptr, Ogre::TEX_TYPE_2D,
                               Ogre::MIP_DEFAULT, 1.0f, false, Ogre::PF_UNKNOWN, false)
            .first);
}

void LogPack(const Varn::UtfString& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

Varn::Material* FindMaterial(const Varn::UtfString& name)
{
    Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    if (materials == nullptr)
        return nullptr;
    return materials->FindMaterial(Varn::HashString(name.c_str())).get();
}

int32_t ManagerLoaderKind()
{
    Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    if (materials != nullptr && materials->GetLoader() != nullptr)
        return materials->GetLoader()->GetKind();
    return Varn::ResourceLoader::KIND_GPU;
}

Ogre::RenderSystem* CurrentRenderSystem()
{
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    return root != nullptr ? root->getRenderSystem() : nullptr;
}
} // namespace

TextureFramePacksLoader::Loader::Loader() : Varn::MaterialLoader(CurrentRenderSystem(), ManagerLoaderKind())
{
}

TextureFramePacksLoader::Loader::~Loader()
{
    for (const Varn::PTree::Child& entry : m_index.GetChildren())
    {
        Varn::Material* material = FindMaterial(entry.first);
        if (material != nullptr && material->GetLoader() == this)
            material->SetLoader(nullptr);
    }
}

Varn::Vector<Varn::UtfString> TextureFramePacksLoader::Loader::GetPacks(const Varn::UtfString& material) const
{
    const Varn::PTree* entry = m_index.FindChild(material);
    return entry != nullptr ? SplitPackNames(entry->Value()) : Varn::Vector<Varn::UtfString>();
}

void TextureFramePacksLoader::Loader::BindMaterials()
{
    std::lock_guard<std::mutex> lock(MaterialLoadMutex());
    for (const Varn::PTree::Child& entry : m_index.GetChildren())
    {
        Varn::Material* material = FindMaterial(entry.first);
        if (material == nullptr)
            continue;
        material->SetLoader(this);
        for (const Varn::UtfString& pack : SplitPackNames(entry.second.Value()))
        {
            try
            {
                RetrieveFrameTexture(MakeFrameTextureName(pack, 0));
            }
            catch (const Ogre::Exception& error)
            {
                Varn::Log(("Texture frame pack " + pack + ": " + error.getDescription().c_str()).c_str(),
                          VARN_SOURCE, __LINE__);
            }
        }
    }
}

void TextureFramePacksLoader::Loader::Prepare(Varn::IntrusivePtr<Varn::Resource> resource)
{
    PreparePacks(resource->GetName());
    Varn::MaterialLoader::Prepare(resource);
}

void TextureFramePacksLoader::Loader::Load(Varn::IntrusivePtr<Varn::Resource> resource)
{
    PreparePacks(resource->GetName());
    Varn::MaterialLoader::Load(resource);
}

void TextureFramePacksLoader::Loader::PreparePacks(const Varn::UtfString& material)
{
    const Varn::Vector<Varn::UtfString> packs = GetPacks(material);
    if (packs.empty())
        return;
    // Ogre's texture manager is not safe for several threads: every
    // material step holds this lock.
    std::lock_guard<std::mutex> lock(MaterialLoadMutex());
    for (const Varn::UtfString& pack : packs)
    {
        try
        {
            PreparePack(pack);
        }
        catch (const Ogre::Exception& error)
        {
            Varn::Log(("Texture frame pack " + pack + ": " + error.getDescription().c_str()).c_str(),
                      VARN_SOURCE, __LINE__);
        }
    }
}

void TextureFramePacksLoader::Loader::PreparePack(const Varn::UtfString& pack)
{
    const Ogre::TexturePtr first = RetrieveFrameTexture(MakeFrameTextureName(pack, 0));
    // Frame 0 in any other state: the pack was read before, or the texture
    // is in use.
    if (!first || first->getLoadingState() != Ogre::Resource::LOADSTATE_UNLOADED)
        return;
    const Varn::UtfString file = pack + PACK_EXTENSION;
    const Ogre::DataStreamPtr stream = Varn::OpenResourceInGroups(file.c_str(), Ogre::RGN_DEFAULT);
    if (!stream)
    {
        LogPack("Texture frame pack not found: " + file);
        return;
    }
    std::string bytes = stream->getAsString();
    TextureFramePackLayout layout;
    if (!ReadTextureFramePack(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), layout))
    {
        Varn::Log(("Texture frame pack " + file + " is too short for its header").c_str(), VARN_SOURCE,
                  __LINE__);
        return;
    }
    if (layout.framesPresent < layout.frameCount)
        Varn::Log(Varn::UtfString::Format("Texture frame pack %s holds %u of its %u frames (frame size %d)",
                                          file.c_str(), layout.framesPresent,
                                          static_cast<unsigned>(layout.frameCount), layout.frameSize)
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    for (uint32_t i = 0; i < layout.framesPresent; ++i)
    {
        // Decoded at once, so the stream may lie over the pack's bytes.
        char* frame = &bytes[layout.GetFrameOffset(i)];
        const Ogre::DataStreamPtr data = std::make_shared<Ogre::MemoryDataStream>(
            frame, static_cast<size_t>(layout.frameSize), false, true);
        if (const Ogre::TexturePtr texture = RetrieveFrameTexture(MakeFrameTextureName(pack, i)))
            Varn::PrepareTextureFromStream(*texture, data);
    }
}

TextureFramePacksLoader::Holder::Holder() = default;

TextureFramePacksLoader::Holder::~Holder() = default;

void TextureFramePacksLoader::Holder::BindMaterials() const
{
    if (m_loader)
        m_loader->BindMaterials();
}

void TextureFramePacksLoader::LoadIndex(Holder& holder, Varn::SeekableStream& stream)
{
    std::unique_ptr<Loader> loader(new Loader());
    Varn::PTreeReaderIni(loader->m_index).Read(stream);
    if (holder.m_loader)
        holder.m_replaced.push_back(std::move(holder.m_loader));
    holder.m_loader = std::move(loader);
}

bool TextureFramePacksLoader::LoadIndexFile(Holder& holder, const Varn::UtfString& group)
{
    int32_t use = 1;
    if (Varn::Config* config = Varn::Config::GetInstance())
        config->GetValue<int32_t>("txpk", use, 1);
    if (use == 0)
        return false;
    Ogre::DataStreamPtr file;
    try
    {
        file = Varn::OpenResourceInGroupOnly(INDEX_FILE, group.c_str());
    }
    catch (const Ogre::Exception& error)
    {
        Varn::Log(("Packs index not read: " + Varn::UtfString(error.getDescription().c_str())).c_str(),
                  VARN_SOURCE, __LINE__);
    }
    if (!file)
        return false;
    LogPack("Using TextureFramePacksLoader...");
    Varn::OgreDataStream stream(file);
    LoadIndex(holder, stream);
    return true;
}
} // namespace Tarvik
