#include "support/SampleScene.h"

#include <Ogre.h>

#include <exception>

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
} // namespace VarnTest
