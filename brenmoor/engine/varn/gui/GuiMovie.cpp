#include "varn/gui/GuiMovie.h"

#include "varn/base/Errors.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/gui/definition/GuiItemDef.h"
#include "varn/ogre/video/OgreVideoManager.h"
#include "varn/ogre/video/TheoraVideoClip.h"

#include <atomic>

namespace Varn
{
namespace
{
// The engine's video manager as movies see it.
class VideoManagerPlayback : public GuiVideoPlayback
{
public:
    static Ogre::OgreVideoManager* Manager()
    {
        return dynamic_cast<Ogre::OgreVideoManager*>(TheoraVideoManager::GetSingleton());
    }
    ClipPtr CreateClip(const UtfString& material, bool memStream) override
    {
        Ogre::OgreVideoManager* manager = Manager();
        return manager != nullptr ? manager->CreateClip(material.c_str(), memStream) : ClipPtr();
    }
    bool HasVideo(const UtfString& material) override
    {
        Ogre::OgreVideoManager* manager = Manager();
        return manager != nullptr && manager->GetTextureSource().HasVideo(material.c_str());
    }
    void LoadClip(const ClipPtr& clip) override
    {
        if (Ogre::OgreVideoManager* manager = Manager())
            manager->LoadClipNow(clip);
    }
    void DestroyClip(const ClipPtr& clip) override
    {
        if (Ogre::OgreVideoManager* manager = Manager())
            manager->RequestClipDestruction(clip);
    }
};

std::atomic<GuiVideoPlayback*> g_installedPlayback{nullptr};
} // namespace

GuiVideoPlayback* GuiVideoPlayback::Get()
{
    if (GuiVideoPlayback* installed = g_installedPlayback.load(std::memory_order_acquire))
        return installed;
    static VideoManagerPlayback videoManager;
    return VideoManagerPlayback::Manager() != nullptr ? &videoManager : nullptr;
}

void GuiVideoPlayback::Install(GuiVideoPlayback* playback)
{
    g_installedPlayback.store(playback, std::memory_order_release);
}

class GuiMovie::ClipHolder
{
public:
    ClipHolder(GuiVideoPlayback& playback, GuiVideoPlayback::ClipPtr clip)
        : m_playback(playback), m_clip(std::move(clip))
    {
    }
    ~ClipHolder() { m_playback.DestroyClip(m_clip); }
    ClipHolder(const ClipHolder&) = delete;
    ClipHolder& operator=(const ClipHolder&) = delete;

    TheoraVideoClip& Clip() const { return *m_clip; }

private:
    GuiVideoPlayback& m_playback;
    GuiVideoPlayback::ClipPtr m_clip;
};

GuiMovie::GuiMovie(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiItem(definition, name, scene), m_material(), m_clip(), m_memStream(false)
{
    const auto* movie = dynamic_cast<const GuiMovieDef*>(&definition);
    if (movie == nullptr)
    {
        Log(("GUI Error: " + name + " is no movie").c_str(), VARN_SOURCE, __LINE__);
        return;
    }
    m_memStream = movie->m_memStream;
    m_clip = OpenClip(movie->m_material, m_material);
    if (!m_clip)
        return;
    m_clip->Clip().SetPriority(movie->m_decoderPriority);
    m_clip->Clip().SetAutoRestart(movie->m_repeat);
}

GuiMovie::GuiMovie(const GuiMovie& other)
    : GuiItem(other), m_material(other.m_material), m_clip(other.m_clip), m_memStream(other.m_memStream)
{
}

GuiMovie::~GuiMovie()
{
    // A clone may still show the clip: the holder destroys it with its last owner.
    m_clip.reset();
    m_material = nullptr;
}

std::shared_ptr<GuiMovie::ClipHolder> GuiMovie::OpenClip(const UtfString& materialName,
                                                         IntrusivePtr<Material>& material)
{
    GuiVideoPlayback* playback = GuiVideoPlayback::Get();
    GuiVideoPlayback::ClipPtr clip =
        playback != nullptr ? playback->CreateClip(materialName, m_memStream) : GuiVideoPlayback::ClipPtr();
    if (!clip)
    {
        Log(("GUI Error: no video clip for the material " + materialName + " of " + m_name).c_str(),
            VARN_SOURCE, __LINE__);
        return nullptr;
    }
    auto holder = std::make_shared<ClipHolder>(*playback, clip);
    MaterialManager* materials = MaterialManager::GetInstance();
    const IdString id(materialName);
    material = materials != nullptr ? materials->FindMaterial(id.GetValue()) : nullptr;
    if (!material)
    {
        Log((materialName + " is not defined.").c_str(), VARN_SOURCE, __LINE__);
        return nullptr;
    }
    // A loaded material whose technique has no pass can never show the video.
    const std::shared_ptr<const MaterialSnapshot> snapshot = material->GetSnapshot();
    if (material->IsLoaded() && snapshot && snapshot->pass == nullptr)
    {
        Log(("GUI Error: the video material " + materialName + " has no pass").c_str(), VARN_SOURCE,
            __LINE__);
        material = nullptr;
        return nullptr;
    }
    if (!material->IsLoaded())
        materials->LoadAsync(IntrusivePtr<Resource>(material.get()));
    Math::Vector2<float> size;
    GuiManager* gui = GuiManager::Instance();
    if (gui != nullptr && gui->GetMetaCache().Find(id, size))
        clip->SetSizeHint(static_cast<int32_t>(size.x), static_cast<int32_t>(size.y));
    else
    {
        playback->LoadClip(clip);
        if (gui != nullptr)
            gui->GetMetaCache().Set(id, Math::Vector2<float>(static_cast<float>(clip->GetWidth()),
                                                             static_cast<float>(clip->GetHeight())));
    }
    return holder;
}

TheoraVideoClip* GuiMovie::GetClip() const
{
    return m_clip ? &m_clip->Clip() : nullptr;
}

void GuiMovie::OnShowHook()
{
    if (m_clip && m_visible && m_clip->Clip().IsPaused())
        m_clip->Clip().Play();
}

void GuiMovie::OnHideHook()
{
    if (m_clip && !m_clip->Clip().IsPaused())
        m_clip->Clip().Pause();
}

GuiItemPtr GuiMovie::Clone() const
{
    return MakeUnique<GuiMovie>(*this);
}

bool GuiMovie::GetContentSize(Math::Vector2<float>& size) const
{
    if (!m_clip)
        return false;
    size = Math::Vector2<float>(static_cast<float>(m_clip->Clip().GetWidth()),
                                static_cast<float>(m_clip->Clip().GetHeight()));
    return true;
}

void GuiMovie::RebuildGeometry()
{
    Math::Vector2<float> size;
    GuiManager* gui = GuiManager::Instance();
    const bool sized = m_clip && m_material && gui != nullptr &&
                       gui->GetMetaCache().GetSize(IdString(m_material->GetName()), size);
    // The pass comes from the material's snapshot once the render thread
    // has loaded it.
    if (GuiRenderBatch* batch = GuiGeometry::WriteContent(m_batches, m_bounds, m_size,
                                                          sized ? &size : nullptr, m_color, GetAlpha()))
        batch->SetMaterial(m_material);
}

void GuiMovie::Play()
{
    if (m_clip && m_clip->Clip().IsPaused())
        m_clip->Clip().Play();
}

void GuiMovie::Pause()
{
    if (m_clip && !m_clip->Clip().IsPaused())
        m_clip->Clip().Pause();
}

bool GuiMovie::SetMaterial(IdString material)
{
    MaterialManager* materials = MaterialManager::GetInstance();
    if (materials == nullptr || !materials->FindMaterial(material.GetValue()))
        return false;
    // A material that plays no video (a table's "error" for "no movie") is
    // no video to switch to: nothing is opened and the item keeps its clip.
    GuiVideoPlayback* playback = GuiVideoPlayback::Get();
    if (playback == nullptr || !playback->HasVideo(material.GetString()))
        return false;
    IntrusivePtr<Material> found;
    std::shared_ptr<ClipHolder> clip = OpenClip(material.GetString(), found);
    if (!clip)
        return false;
    // The old clip goes unless a clone still shows it.
    m_clip = std::move(clip);
    m_material = found;
    RebuildGeometry();
    UpdateTransform();
    return true;
}
} // namespace Varn
