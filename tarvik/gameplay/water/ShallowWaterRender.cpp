// The water solver's side of the render thread: the texture the field is
// uploaded into, the per-frame upload from the scene packet and the one-time
// setup that binds the texture as "water_data". Ogre is called only from
// functions that run on the render thread.
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/app/RenderingStateTextures.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/water/ShallowWaterResolver.h"
#include "tarvik/gameplay/water/WaterRenderSetup.h"
#include "varn/base/Errors.h"
#include "varn/graphics/GraphicsProxyManager.h"

#include <OgreException.h>
#include <OgreGpuProgramManager.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>

#include <atomic>
#include <string>

namespace Tarvik
{
namespace
{
const char* const WATER_GROUP = "shallow_water_solver_resources";
const char* const WATER_TEXTURE = "water_buffer_0";

std::atomic<size_t>& LastUploadTexels()
{
    static std::atomic<size_t> texels{0};
    return texels;
}

void LogWaterRender(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// The water material's first pass when it is loaded and has a vertex program.
Ogre::Pass* WaterMaterialPass(Ogre::MaterialManager& materials)
{
    const Ogre::MaterialPtr material = materials.getByName("water/surface");
    Ogre::Technique* technique = material ? material->getTechnique(0) : nullptr;
    Ogre::Pass* pass = technique != nullptr ? technique->getPass(0) : nullptr;
    return pass != nullptr && pass->hasVertexProgram() ? pass : nullptr;
}

// The set "water_fetch_params" (made with its "cGridStep" when missing) linked
// to the vertex program of the water material's first pass, if that material
// is loaded. Render thread.
void LinkWaterFetchParams()
{
    Ogre::GpuProgramManager* programs = Ogre::GpuProgramManager::getSingletonPtr();
    Ogre::MaterialManager* materials = Ogre::MaterialManager::getSingletonPtr();
    if (programs == nullptr || materials == nullptr)
        return;
    try
    {
        const Ogre::GpuProgramManager::SharedParametersMap& sets = programs->getAvailableSharedParameters();
        Ogre::GpuSharedParametersPtr set;
        const auto found = sets.find("water_fetch_params");
        if (found != sets.end())
            set = found->second;
        else
        {
            set = programs->createSharedParameters("water_fetch_params");
            set->addConstantDefinition("cGridStep", Ogre::GCT_FLOAT2);
        }
        Ogre::Pass* pass = WaterMaterialPass(*materials);
        if (pass == nullptr)
            return;
        const Ogre::GpuProgramParametersSharedPtr& params = pass->getVertexProgramParameters();
        if (!params->isUsingSharedParameters("water_fetch_params"))
            params->addSharedParameters(set);
    }
    catch (const Ogre::Exception& error)
    {
        LogWaterRender(std::string("water_fetch_params: ") + error.getDescription(), __LINE__);
    }
}

// The set's values copied into the water material's program parameters.
void CopyWaterFetchParams()
{
    Ogre::MaterialManager* materials = Ogre::MaterialManager::getSingletonPtr();
    if (materials == nullptr)
        return;
    try
    {
        if (Ogre::Pass* pass = WaterMaterialPass(*materials))
            pass->getVertexProgramParameters()->_copySharedParams();
    }
    catch (const Ogre::Exception& error)
    {
        LogWaterRender(std::string("water_fetch_params: ") + error.getDescription(), __LINE__);
    }
}

void PostToRenderThread(World* world, RenderingStateFunction function)
{
    if (world == nullptr)
        return;
    world->Post(ALL_STATES_ALL_NODES,
                Varn::IntrusivePtr<Varn::Cms::Message>(new QueueRenderCommandMsg(std::move(function))));
}
} // namespace

// Render thread only, apart from its creation and release.
struct WaterTextureSlot
{
    Ogre::TexturePtr texture;
    int32_t width = 0;
    int32_t height = 0;
    bool groupMade = false;
};

SynchronizeWaterDataCmd::SynchronizeWaterDataCmd(
    std::shared_ptr<WaterTextureSlot> texture,
    std::shared_ptr<const Varn::Vector<Varn::Math::Vector4<float>>> heights)
    : m_texture(std::move(texture)), m_heights(std::move(heights))
{
}

SynchronizeWaterDataCmd::~SynchronizeWaterDataCmd() = default;

size_t SynchronizeWaterDataCmd::GetLastUploadTexels()
{
    return LastUploadTexels().load();
}

void SynchronizeWaterDataCmd::Execute(Varn::GraphicsScene&)
{
    LastUploadTexels().store(0);
    if (!m_texture || !m_texture->texture || !m_heights)
        return;
    Ogre::Texture& texture = *m_texture->texture;
    const size_t width = texture.getWidth();
    const size_t height = texture.getHeight();
    // A copy smaller than the texture (a grid of another level) is not read past its end.
    if (width * height == 0 || m_heights->size() < width * height)
        return;
    try
    {
        const Ogre::PixelBox source(
            Ogre::Box(0, 0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1),
            Ogre::PF_FLOAT32_RGBA, const_cast<Varn::Math::Vector4<float>*>(m_heights->data()));
        texture.getBuffer(0, 0)->blitFromMemory(source);
        LastUploadTexels().store(width * height);
    }
    catch (const Ogre::Exception& error)
    {
        LogWaterRender(std::string("Error: the water upload failed: ") + error.getDescription(), __LINE__);
    }
}

void ShallowWaterResolver::QueueTextureCreation()
{
    ReleaseTexture();
    m_texture = std::make_shared<WaterTextureSlot>();
    m_texture->width = m_size.x;
    m_texture->height = m_size.y;
    std::shared_ptr<WaterTextureSlot> slot = m_texture;
    PostToRenderThread(m_world,
                       [slot](RenderingState&)
                       {
                           try
                           {
                               Ogre::ResourceGroupManager& groups =
                                   Ogre::ResourceGroupManager::getSingleton();
                               if (!groups.resourceGroupExists(WATER_GROUP))
                                   groups.createResourceGroup(WATER_GROUP, false);
                               slot->groupMade = true;
                               Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
                               if (textures.resourceExists(WATER_TEXTURE, WATER_GROUP))
                                   textures.remove(WATER_TEXTURE, WATER_GROUP);
                               slot->texture = textures.createManual(
                                   WATER_TEXTURE, WATER_GROUP, Ogre::TEX_TYPE_2D,
                                   static_cast<uint32_t>(slot->width), static_cast<uint32_t>(slot->height), 0,
                                   Ogre::PF_FLOAT32_RGBA, Ogre::TU_DYNAMIC_WRITE_ONLY_DISCARDABLE);
                           }
                           catch (const Ogre::Exception& error)
                           {
                               LogWaterRender(std::string("Error: the water texture cannot be made: ") +
                                                  error.getDescription(),
                                              __LINE__);
                           }
                       });
}

void ShallowWaterResolver::ReleaseTexture()
{
    if (!m_texture)
        return;
    std::shared_ptr<WaterTextureSlot> slot = std::move(m_texture);
    m_texture.reset();
    if (!m_initialised)
        return;
    PostToRenderThread(m_world,
                       [slot](RenderingState&)
                       {
                           slot->texture.reset();
                           if (!slot->groupMade)
                               return;
                           try
                           {
                               Ogre::ResourceGroupManager& groups =
                                   Ogre::ResourceGroupManager::getSingleton();
                               if (groups.resourceGroupExists(WATER_GROUP))
                                   groups.destroyResourceGroup(WATER_GROUP);
                           }
                           catch (const Ogre::Exception& error)
                           {
                               LogWaterRender(std::string("Error: ") + error.getDescription(), __LINE__);
                           }
                       });
}

void ShallowWaterResolver::SyncTexture()
{
    std::shared_ptr<const Varn::Vector<Varn::Math::Vector4<float>>> copy = FillStaging();
    if (Varn::GraphicsProxyManager* proxies =
            m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr)
        proxies->AppendCommand<SynchronizeWaterDataCmd>(m_texture, std::move(copy));
}

SynchronizeWaterDataCmd* ShallowWaterResolver::SyncTexture(Varn::GraphicsCommandBuffer* commands)
{
    std::shared_ptr<const Varn::Vector<Varn::Math::Vector4<float>>> copy = FillStaging();
    return commands != nullptr ? commands->Append<SynchronizeWaterDataCmd>(m_texture, std::move(copy))
                               : nullptr;
}

void ShallowWaterResolver::QueueRenderSetup()
{
    if (!IsInitialised())
        return;
    const float stepX = 1.0f / m_params.m_size.x;
    const float stepY = 1.0f / m_params.m_size.y;
    std::shared_ptr<WaterTextureSlot> slot = m_texture;
    PostToRenderThread(m_world,
                       [stepX, stepY, slot](RenderingState& rendering)
                       {
                           const float step[2] = {stepX, stepY};
                           LinkWaterFetchParams();
                           BindWaterData(rendering, slot ? slot->texture : Ogre::TexturePtr(), step);
                           CopyWaterFetchParams();
                       });
}

bool BindWaterData(RenderingState& rendering, const Ogre::TexturePtr& texture, const float (&gridStep)[2])
{
    bool fetchParams = false;
    // Without Ogre (a test) there are no parameter sets to look in.
    if (Ogre::GpuProgramManager* programs = Ogre::GpuProgramManager::getSingletonPtr())
    {
        try
        {
            const Ogre::GpuProgramManager::SharedParametersMap& shared =
                programs->getAvailableSharedParameters();
            const auto found = shared.find("water_fetch_params");
            if (found != shared.end() && found->second)
            {
                found->second->setNamedConstant("cGridStep", gridStep, 2);
                fetchParams = true;
            }
        }
        catch (const Ogre::Exception& error)
        {
            LogWaterRender(std::string("Error: ") + error.getDescription(), __LINE__);
        }
    }
    rendering.SetNamedTexture("water_data", texture);
    LogWaterRender(std::string("Water data bound as \"water_data\"") +
                       (fetchParams ? ", grid step set" : ", no \"water_fetch_params\""),
                   __LINE__);
    return fetchParams;
}
} // namespace Tarvik
