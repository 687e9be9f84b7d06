#include "varn/ogre/video/OgreVideoManager.h"

#include "varn/base/Errors.h"
#include "varn/ogre/video/TheoraFrameQueue.h"
#include "varn/ogre/video/TheoraTimer.h"

#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace Ogre
{
namespace
{
using MutexLock = boost::unique_lock<boost::mutex>;
using SharedLock = boost::shared_lock<boost::shared_mutex>;
using ExclusiveLock = boost::unique_lock<boost::shared_mutex>;

const char* const PLUGIN_NAME = "TheoraVideoPlugin";

void LogVideoText(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// Ogre reports failures by exceptions; at this boundary they become log lines.
void LogOgreFailure(const char* what, const std::exception& error, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log((std::string(what) + error.what()).c_str(), VARN_SOURCE, line);
}

// Texture unit 0 of pass 0 of technique 0 of the material, looked up in every
// resource group; null (and a log line) when the material lacks it.
TextureUnitState* FirstTextureUnit(const std::string& materialName, int32_t line)
{
    MaterialPtr material;
    if (!materialName.empty())
        material = MaterialManager::getSingleton().getByName(
            materialName, ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    if (material && material->getNumTechniques() > 0)
    {
        Technique* technique = material->getTechnique(0);
        if (technique->getNumPasses() > 0)
        {
            Pass* pass = technique->getPass(0);
            if (pass->getNumTextureUnitStates() > 0)
                return pass->getTextureUnitState(0);
        }
    }
    LogVideoText("ERROR: No texture unit to show the video on in material: " + materialName, line);
    return nullptr;
}

void RemoveClip(OgreVideoManager::ClipVector& clips, const OgreVideoManager::ClipPtr& clip)
{
    clips.erase(std::remove(clips.begin(), clips.end(), clip), clips.end());
}

bool HasMaterial(const OgreVideoManager::ClipVector& clips, const std::string& materialName)
{
    return std::any_of(clips.begin(), clips.end(),
                       [&](const OgreVideoManager::ClipPtr& other)
                       { return other->m_materialName == materialName; });
}
} // namespace

const char* const OgreVideoManager::BLACK_TEXTURE_NAME = "black_1x1_video_#internal";

// ---------------------------------------------------------------------------
// VideoTextureSource

OgreVideoManager::VideoTextureSource::VideoTextureSource() : m_initialised(false)
{
    mPluginName = PLUGIN_NAME;
    mDictionaryName = PLUGIN_NAME;
}

OgreVideoManager::VideoTextureSource::~VideoTextureSource() = default;

bool OgreVideoManager::VideoTextureSource::initialise()
{
    if (m_initialised)
        return false;
    m_initialised = true;
    addBaseParams();
    return true;
}

void OgreVideoManager::VideoTextureSource::shutDown()
{
    if (m_initialised)
        m_initialised = false;
}

void OgreVideoManager::VideoTextureSource::createDefinedTexture(const String& materialName, const String&)
{
    MutexLock lock(m_mutex);
    m_materialFiles[materialName] = getInputName();
}

void OgreVideoManager::VideoTextureSource::destroyAdvancedTexture(const String& materialName, const String&)
{
    LogVideoText("Destroying ogg_video texture on material: " + materialName, __LINE__);
}

std::string OgreVideoManager::VideoTextureSource::GetFileName(const std::string& materialName)
{
    MutexLock lock(m_mutex);
    return m_materialFiles[materialName];
}

bool OgreVideoManager::VideoTextureSource::HasVideo(const std::string& materialName)
{
    MutexLock lock(m_mutex);
    const auto found = m_materialFiles.find(materialName);
    return found != m_materialFiles.end() && !found->second.empty();
}

std::string OgreVideoManager::VideoTextureSource::GetMaterialName(const std::string& fileName)
{
    {
        MutexLock lock(m_mutex);
        for (const auto& entry : m_materialFiles)
        {
            if (entry.second == fileName)
                return entry.first;
        }
    }
    LogVideoText("ERROR: Unable to find material associated with file name: " + fileName, __LINE__);
    return std::string();
}

// ---------------------------------------------------------------------------
// OgreVideoManager

OgreVideoManager::OgreVideoManager(int32_t workerCount) : TheoraVideoManager(workerCount)
{
    LogVideoText("Theora workers thread count: " + std::to_string(workerCount), __LINE__);
}

OgreVideoManager::~OgreVideoManager()
{
    DestroyWorkerThreads();
    {
        // Clips still registered are deleted here, on the destroying thread.
        ExclusiveLock lock(m_clipsMutex);
        m_clips.clear();
    }
    ClearSingleton();
    m_blackTexture.reset();
    m_textures.clear();
    m_clipsToDestroy.clear();
    m_pendingClips.clear();
}

OgreVideoManager::ClipPtr OgreVideoManager::CreateClip(const std::string& materialName, bool preload)
{
    const std::string fileName = m_textureSource.GetFileName(materialName);
    ClipPtr clip = CreateVideoClip(fileName, TH_YUVX, 0, false, preload);
    if (!clip)
        return clip;
    MutexLock lock(m_pendingMutex);
    clip->m_materialName = materialName;
    m_pendingClips.push_back(clip);
    return clip;
}

void OgreVideoManager::RequestClipDestruction(const ClipPtr& clip)
{
    if (!clip)
        return;
    clip->Pause();
    MutexLock lock(m_destroyMutex);
    m_clipsToDestroy.push_back(clip);
}

bool OgreVideoManager::frameStarted(const FrameEvent& evt)
{
    if (!m_blackTexture)
        m_blackTexture = CreateVideoTexture(BLACK_TEXTURE_NAME, 1, 1);

    Update(std::min(evt.timeSinceLastFrame, MAX_FRAME_TIME));

    // Destruction requests; a clip played again since its request stays.
    ClipVector destroyed;
    {
        MutexLock lock(m_destroyMutex);
        for (const ClipPtr& clip : m_clipsToDestroy)
        {
            if (clip->IsPaused())
            {
                DestroyVideoClip(clip);
                destroyed.push_back(clip);
            }
        }
        m_clipsToDestroy.clear();
    }
    for (const ClipPtr& clip : destroyed)
    {
        MutexLock lock(m_pendingMutex);
        RemoveClip(m_pendingClips, clip);
    }
    for (const ClipPtr& clip : destroyed)
    {
        bool shown;
        {
            MutexLock lock(m_pendingMutex);
            shown = HasMaterial(m_pendingClips, clip->m_materialName);
        }
        if (!shown)
        {
            SharedLock lock(m_clipsMutex);
            shown = HasMaterial(m_clips, clip->m_materialName);
        }
        if (!shown)
            DetachClipMaterial(clip);
    }
    destroyed.clear();

    // New clips, last created first.
    MutexLock pendingLock(m_pendingMutex);
    while (!m_pendingClips.empty())
    {
        ClipPtr clip = m_pendingClips.back();
        m_pendingClips.pop_back();
        pendingLock.unlock();
        AttachClip(clip);
        {
            ExclusiveLock lock(m_clipsMutex);
            m_clips.push_back(clip);
        }
        pendingLock.lock();
    }
    pendingLock.unlock();

    // Uploads. A ready frame is not written by any worker until it is popped.
    SharedLock clipsLock(m_clipsMutex);
    for (const ClipPtr& clip : m_clips)
    {
        if (clip->IsPaused() || clip->m_frameQueue == nullptr)
            continue;
        TheoraVideoFrame* frame = clip->GetNextFrame();
        if (frame == nullptr)
            continue;
        HardwarePixelBufferSharedPtr buffer = GetTextureBuffer(clip->m_name);
        if (!buffer)
            continue; // the frame waits at the front until a texture is found
        if (frame->m_buffer != nullptr)
        {
            const uint32 stride = static_cast<uint32>(clip->m_stride);
            const uint32 height = static_cast<uint32>(clip->m_height);
            PixelBox source(Box(0, 0, 0, stride, height, 1), PF_X8R8G8B8, frame->m_buffer);
            source.rowPitch = stride;
            source.slicePitch = stride * height;
            try
            {
                buffer->blitFromMemory(
                    source, Box(0, 0, 0, buffer->getWidth(), buffer->getHeight(), buffer->getDepth()));
            }
            catch (const std::exception& error)
            {
                LogOgreFailure("ERROR: Video frame upload failed: ", error, __LINE__);
            }
        }
        clip->PopFrame();
    }
    return true;
}

TexturePtr OgreVideoManager::CreateVideoTexture(const String& name, uint32 width, uint32 height)
{
    // Black in TH_YUVX: Y 0, Cb 128, Cr 128 (and 128 in the unread fourth byte).
    std::vector<uint8> black(static_cast<size_t>(width) * height * 4, 128);
    for (size_t i = 0; i < black.size(); i += 4)
        black[i] = 0;

    TexturePtr texture;
    try
    {
        // Ogre takes no initial contents with a manual texture: the black
        // picture is written right after creation.
        texture = TextureManager::getSingleton().createManual(
            name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, TEX_TYPE_2D, width, height, 1, 0,
            PF_X8R8G8B8, TU_DYNAMIC_WRITE_ONLY_DISCARDABLE | HardwareBuffer::HBU_DISCARDABLE);
        if (texture->getFormat() != PF_X8R8G8B8)
            LogVideoText("ERROR: Texture format is not PF_X8R8G8B8 which is what was requested!", __LINE__);
        PixelBox source(width, height, 1, PF_X8R8G8B8, black.data());
        texture->getBuffer(0, 0)->blitFromMemory(source);
    }
    catch (const std::exception& error)
    {
        LogOgreFailure(("ERROR: Unable to create video texture " + name + ": ").c_str(), error, __LINE__);
    }
    return texture;
}

void OgreVideoManager::AttachClip(const ClipPtr& clip)
{
    if (clip->GetWidth() < 1)
        LoadClipNow(clip);

    const std::string materialName = MaterialOf(*clip);
    TexturePtr texture;
    if (clip->GetWidth() >= 1)
    {
        auto found = m_textures.find(clip->m_name);
        if (found != m_textures.end())
        {
            texture = found->second;
        }
        else
        {
            texture = CreateVideoTexture(clip->m_name, static_cast<uint32>(clip->GetWidth()),
                                         static_cast<uint32>(clip->GetHeight()));
            if (texture)
                m_textures[clip->m_name] = texture;
        }
    }
    else
    {
        // A file that cannot be loaded never plays; its material shows black.
        LogVideoText("ERROR: Unable to load video: " + clip->m_name, __LINE__);
        texture = m_blackTexture;
    }

    try
    {
        if (TextureUnitState* unit = FirstTextureUnit(materialName, __LINE__))
        {
            if (texture)
                unit->setTexture(texture);
            else
                unit->setTextureName(clip->m_name, TEX_TYPE_2D);
            unit->setTextureFiltering(FO_LINEAR, FO_LINEAR, FO_NONE);
            unit->setTextureAddressingMode(TextureUnitState::TAM_CLAMP);
            unit->setTextureTransform(Matrix4::IDENTITY);
        }
    }
    catch (const std::exception& error)
    {
        LogOgreFailure("ERROR: Unable to bind video texture: ", error, __LINE__);
    }

    boost::unique_lock<boost::mutex> lock(m_prepareMutex);
    m_clipsToPrepare.push_back(clip);
}

void OgreVideoManager::DetachClipMaterial(const ClipPtr& clip)
{
    const std::string materialName = MaterialOf(*clip);
    try
    {
        if (TextureUnitState* unit = FirstTextureUnit(materialName, __LINE__))
        {
            if (m_blackTexture)
                unit->setTexture(m_blackTexture);
            else
                unit->setTextureName(BLACK_TEXTURE_NAME, TEX_TYPE_2D);
        }
    }
    catch (const std::exception& error)
    {
        LogOgreFailure("ERROR: Unable to bind video texture: ", error, __LINE__);
    }

    // The texture belongs to the file: another material may still show it.
    if (clip->m_name.empty() || FileStillShown(clip))
        return;
    m_textures.erase(clip->m_name);
    try
    {
        // Ogre refuses to remove a texture it does not have (a clip that was
        // never attached made none).
        TextureManager& textures = TextureManager::getSingleton();
        if (textures.resourceExists(clip->m_name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME))
            textures.remove(clip->m_name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    }
    catch (const std::exception& error)
    {
        LogOgreFailure("ERROR: Unable to remove video texture: ", error, __LINE__);
    }
}

HardwarePixelBufferSharedPtr OgreVideoManager::GetTextureBuffer(const std::string& fileName)
{
    auto found = m_textures.find(fileName);
    if (found == m_textures.end() || !found->second)
        return HardwarePixelBufferSharedPtr();
    return found->second->getBuffer(0, 0);
}

std::string OgreVideoManager::MaterialOf(const TheoraVideoClip& clip)
{
    if (!clip.m_materialName.empty())
        return clip.m_materialName;
    return m_textureSource.GetMaterialName(clip.m_name);
}

bool OgreVideoManager::FileStillShown(const ClipPtr& clip)
{
    SharedLock lock(m_clipsMutex);
    return std::any_of(m_clips.begin(), m_clips.end(),
                       [&](const ClipPtr& other) { return other != clip && other->m_name == clip->m_name; });
}

Pass* GetClipMaterialPass(const std::shared_ptr<TheoraVideoClip>& clip)
{
    if (!clip || clip->m_materialName.empty())
        return nullptr;
    try
    {
        MaterialPtr material = MaterialManager::getSingleton().getByName(
            clip->m_materialName, ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
        if (!material || material->getNumTechniques() == 0 || material->getTechnique(0)->getNumPasses() == 0)
            return nullptr;
        return material->getTechnique(0)->getPass(0);
    }
    catch (const std::exception& error)
    {
        LogOgreFailure("ERROR: No material for video: ", error, __LINE__);
        return nullptr;
    }
}
} // namespace Ogre
