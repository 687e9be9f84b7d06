#pragma once
// Video playback joined to Ogre: the clip manager is also a frame listener
// that, at the start of every rendered frame, gives new clips their dynamic
// textures and binds them to their materials, advances the clips' clocks,
// uploads each clip's current frame and carries out destruction requests. It
// owns the "ogg_video" external texture source, which remembers which
// material plays which file. Textures receive frames in the TH_YUVX layout;
// turning Y, Cb and Cr into colour is the material shader's work.
#include "varn/ogre/video/TheoraVideoClip.h"
#include "varn/ogre/video/TheoraVideoManager.h"

#include <OgreExternalTextureSource.h>
#include <OgreFrameListener.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreTexture.h>

#include <boost/thread/mutex.hpp>

#include "varn/container/Map.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ogre
{
class Pass;

class OgreVideoManager : public FrameListener, public TheoraVideoManager
{
public:
    // The "ogg_video" texture source. Ogre's material-script compiler sets
    // the "filename" parameter of a texture_source block and then calls
    // createDefinedTexture with the material's name; no texture is made there.
    class VideoTextureSource : public ExternalTextureSource
    {
    public:
        VideoTextureSource();
        ~VideoTextureSource() override;

        // Registers the standard parameters once; false when already done.
        bool initialise() override;
        void shutDown() override;
        // Records the current input file name for the material.
        void createDefinedTexture(
            const String& materialName,
            const String& groupName = ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME) override;
        void destroyAdvancedTexture(
            const String& materialName,
            const String& groupName = ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME) override;

        // The file recorded for the material; a material without one gets an
        // empty entry, and the empty name is returned.
        std::string GetFileName(const std::string& materialName);
        // Whether the material's script names a video file for it (without
        // recording an entry for a material that has none).
        bool HasVideo(const std::string& materialName);
        // The first material in name order that plays the file; empty (and a
        // log line) when none does.
        std::string GetMaterialName(const std::string& fileName);

        bool IsInitialised() const { return m_initialised; }

    private:
        Varn::Map<std::string, std::string> m_materialFiles;
        boost::mutex m_mutex;
        bool m_initialised;
    };

    // Starts workerCount decoding workers (see TheoraVideoManager).
    explicit OgreVideoManager(int32_t workerCount);
    ~OgreVideoManager() override;

    OgreVideoManager(const OgreVideoManager&) = delete;
    OgreVideoManager& operator=(const OgreVideoManager&) = delete;

    // A new paused clip of the file the material plays; it is attached to the
    // material at the next frame start. Any thread.
    ClipPtr CreateClip(const std::string& materialName, bool preload);
    // Pauses the clip and queues it for destruction at the next frame start
    // (dropped when the clip is played again before then). Any thread.
    void RequestClipDestruction(const ClipPtr& clip);

    // Render thread: the frame-start work. Always true.
    bool frameStarted(const FrameEvent& evt) override;
    bool frameRenderingQueued(const FrameEvent&) override { return true; }
    bool frameEnded(const FrameEvent&) override { return true; }

    // The texture source, for registering with Ogre's external texture
    // source manager under "ogg_video".
    VideoTextureSource& GetTextureSource() { return m_textureSource; }

    // The name of the texture materials show while no clip plays on them.
    static const char* const BLACK_TEXTURE_NAME;
    // Frame-start time given to the clips at most, in seconds.
    static constexpr float MAX_FRAME_TIME = 0.3f;

protected:
    // A manual dynamic 2D texture in the default group, black in TH_YUVX.
    TexturePtr CreateVideoTexture(const String& name, uint32 width, uint32 height);
    void AttachClip(const ClipPtr& clip);
    void DetachClipMaterial(const ClipPtr& clip);
    // Face 0, mip 0 of the texture made for the file; null when none.
    HardwarePixelBufferSharedPtr GetTextureBuffer(const std::string& fileName);

    boost::mutex m_pendingMutex;
    boost::mutex m_destroyMutex;
    VideoTextureSource m_textureSource;
    ClipVector m_pendingClips;
    ClipVector m_clipsToDestroy;
    Varn::Map<std::string, TexturePtr> m_textures;
    TexturePtr m_blackTexture;

private:
    // The material a clip is shown on: the one it was made for, or the first
    // that plays its file.
    std::string MaterialOf(const TheoraVideoClip& clip);
    // True while a pending or registered clip other than `clip` plays the file.
    bool FileStillShown(const ClipPtr& clip);
};

// Pass 0 of technique 0 of the clip's material (searched in every resource
// group), which the interface's movie items draw with; null when the clip,
// the material or the pass does not exist.
Pass* GetClipMaterialPass(const std::shared_ptr<TheoraVideoClip>& clip);
} // namespace Ogre
