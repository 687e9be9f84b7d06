#pragma once
// A video on a rectangle the size of its frames. The clip decodes on the
// video workers and its frames reach the video material's texture on the
// render thread; the item draws that material and plays the clip while it
// is shown. Clones share their clip: the last one that lets go of it hands
// it to the video playback for destruction.
#include "varn/IdString.h"
#include "varn/gui/GuiItem.h"

#include <memory>

class TheoraVideoClip;

namespace Varn
{
class Material;

// What movies ask of the video playback. The engine's video manager serves
// them unless a stand-in is installed.
class GuiVideoPlayback
{
public:
    using ClipPtr = std::shared_ptr<TheoraVideoClip>;

    virtual ~GuiVideoPlayback() = default;
    // A new paused clip of the video the material plays; empty when none
    // can be made. Any thread.
    virtual ClipPtr CreateClip(const UtfString& material, bool memStream) = 0;
    // Whether the material plays a video file at all: one without (a
    // picture, the engine's "error" material) gives no clip worth opening.
    virtual bool HasVideo(const UtfString& material) = 0;
    // Reads the clip's headers now, so that it knows its frame size.
    virtual void LoadClip(const ClipPtr& clip) = 0;
    // Pauses the clip at once; the playback destroys it later.
    virtual void DestroyClip(const ClipPtr& clip) = 0;

    // The installed playback, else the engine's video manager's; null when
    // there is neither.
    static GuiVideoPlayback* Get();
    // Not owned; null goes back to the video manager.
    static void Install(GuiVideoPlayback* playback);
};

class GuiMovie : public GuiItem
{
public:
    // A definition whose clip, material or pass is missing is logged and
    // gives an item without a clip, which draws nothing.
    GuiMovie(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    GuiMovie(const GuiMovie& other);
    ~GuiMovie() override;

    void OnShowHook() override;
    void OnHideHook() override;
    GuiItemPtr Clone() const override;
    bool GetContentSize(Math::Vector2<float>& size) const override;
    void RebuildGeometry() override;

    // Nothing without a clip.
    void Play();
    void Pause();
    // Another video in this item; false (nothing changes) when the material
    // is not registered, plays no video or gives no clip.
    bool SetMaterial(IdString material);

    bool HasClip() const { return m_clip != nullptr; }
    // Null without a clip.
    TheoraVideoClip* GetClip() const;
    const IntrusivePtr<Material>& GetMaterial() const { return m_material; }

private:
    // Owns a clip for every movie that shows it.
    class ClipHolder;

    // Makes the clip of the material, with its frame size known; empty
    // (logged) when the clip or the material is missing.
    std::shared_ptr<ClipHolder> OpenClip(const UtfString& materialName, IntrusivePtr<Material>& material);

    IntrusivePtr<Material> m_material;
    std::shared_ptr<ClipHolder> m_clip;
    bool m_memStream;
};
} // namespace Varn
