#include "support/SampleScene.h"

#include <Ogre.h>
#include <zlib.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <vector>

namespace VarnTest
{
namespace
{
const char* const GROUP = "Sample";
const char* const CUBE_NODE = "SampleCube";
} // namespace

SampleScene::~SampleScene()
{
    Destroy();
}

bool SampleScene::Create(Ogre::Root& root, Ogre::RenderWindow& window, const std::string& dataDir,
                         std::string& error)
{
    Destroy();
    m_root = &root;
    m_window = &window;
    try
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(GROUP);
        m_groupCreated = true;
        groups.addResourceLocation(dataDir + "/models", "FileSystem", GROUP);
        groups.addResourceLocation(dataDir + "/materials", "FileSystem", GROUP);
        groups.initialiseResourceGroup(GROUP);
        groups.loadResourceGroup(GROUP);

        m_scene = root.createSceneManager();
        m_scene->setAmbientLight(Ogre::ColourValue(0.18f, 0.18f, 0.18f));
        Ogre::Light* light = m_scene->createLight("SampleLight");
        light->setType(Ogre::Light::LT_POINT);
        light->setDiffuseColour(Ogre::ColourValue::White);
        m_scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(2.5f, 4.0f, 3.0f))->attachObject(light);

        Ogre::Camera* camera = m_scene->createCamera("SampleCamera");
        camera->setNearClipDistance(0.05f);
        camera->setFarClipDistance(100.0f);
        camera->setAutoAspectRatio(true);
        Ogre::SceneNode* cameraNode = m_scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 1.4f, 3));
        cameraNode->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
        cameraNode->attachObject(camera);

        Ogre::Entity* cube = m_scene->createEntity("SampleCube", "sample_cube.mesh", GROUP);
        Ogre::SceneNode* cubeNode = m_scene->getRootSceneNode()->createChildSceneNode(CUBE_NODE);
        cubeNode->attachObject(cube);
        cubeNode->yaw(Ogre::Degree(35));
        cubeNode->pitch(Ogre::Degree(20));

        Ogre::MeshManager::getSingleton().createPlane("SampleGround", GROUP,
                                                      Ogre::Plane(Ogre::Vector3::UNIT_Y, -0.8f), 20, 20, 1, 1,
                                                      true, 1, 1, 1, Ogre::Vector3::UNIT_Z);
        Ogre::Entity* ground = m_scene->createEntity("SampleGroundEntity", "SampleGround", GROUP);
        ground->setMaterialName("Sample/LitGreen", GROUP);
        m_scene->getRootSceneNode()->createChildSceneNode()->attachObject(ground);

        Ogre::Viewport* viewport = window.addViewport(camera);
        viewport->setBackgroundColour(
            Ogre::ColourValue(BACKGROUND_RED / 255.0f, BACKGROUND_GREEN / 255.0f, BACKGROUND_BLUE / 255.0f));
        return true;
    }
    catch (const std::exception& failure)
    {
        error = failure.what();
        Destroy();
        return false;
    }
}

void SampleScene::Destroy()
{
    if (m_root == nullptr)
        return;
    if (m_window != nullptr)
        m_window->removeAllViewports();
    if (m_scene != nullptr)
        m_root->destroySceneManager(m_scene);
    m_scene = nullptr;
    if (m_groupCreated)
        Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup(GROUP);
    m_groupCreated = false;
    m_root = nullptr;
    m_window = nullptr;
}

void SampleScene::Spin(float radians)
{
    if (m_scene != nullptr)
        m_scene->getSceneNode(CUBE_NODE)->yaw(Ogre::Radian(radians), Ogre::Node::TS_WORLD);
}
namespace
{
void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    AppendBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    AppendBigEndian(out, static_cast<uint32_t>(crc));
}
} // namespace

bool SaveWindowPng(Ogre::RenderWindow& window, const std::string& path)
{
    const uint32_t width = window.getWidth();
    const uint32_t height = window.getHeight();
    // Each row starts with its filter byte (0: none).
    std::vector<uint8_t> rows(static_cast<size_t>(height) * (1 + 3 * width));
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGB, pixels.data());
    window.copyContentsToMemory(Ogre::Box(0, 0, width, height), box, Ogre::RenderTarget::FB_BACK);
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* row = rows.data() + static_cast<size_t>(y) * (1 + 3 * width);
        row[0] = 0;
        std::copy_n(pixels.data() + static_cast<size_t>(y) * 3 * width, 3 * width, row + 1);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<uint8_t> header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no filter set, no interlace
    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    AppendChunk(file, "IHDR", header);
    AppendChunk(file, "IDAT", packed);
    AppendChunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}
} // namespace VarnTest
