#pragma once
// What the tests that draw through the queue visitors share: the data's
// deferred programs and materials as resource groups, loads whose render
// half runs on this (the render) thread, and pictures read back from a
// target and saved under the build directory.
#include <Ogre.h>

#include <boost/thread/future.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestPaths.h"
#include "varn/graphics/renderer/GBufferTechniqueGenerator.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/resource/ResourceManager.h"

namespace VarnTest
{
// Loads the PNG codec (once per process), then makes the G-buffer program
// group from the data's deferred programs and the default group from the
// data's materials and the given folders, and initialises both.
inline void AddVisitorResources(Ogre::Root& root, const std::vector<std::string>& folders)
{
    try
    {
        root.loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
    }
    catch (const Ogre::Exception&)
    {
        // Loaded already by an earlier test of the process.
    }
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string data = VARN_TEST_DATA_DIR "/../../data/data";
    if (!groups.resourceGroupExists(Varn::GBUFFER_RESOURCE_GROUP))
        groups.createResourceGroup(Varn::GBUFFER_RESOURCE_GROUP, false);
    groups.addResourceLocation(data + "/materials/deferred", "FileSystem", Varn::GBUFFER_RESOURCE_GROUP);
    groups.initialiseResourceGroup(Varn::GBUFFER_RESOURCE_GROUP);
    groups.addResourceLocation(data + "/materials", "FileSystem", Ogre::RGN_DEFAULT);
    for (const std::string& folder : folders)
        groups.addResourceLocation(folder, "FileSystem", Ogre::RGN_DEFAULT);
    groups.initialiseResourceGroup(Ogre::RGN_DEFAULT);
}

// Loads the resource with its manager's loader; the render halves the
// worker queues run here, as at a frame's end.
inline void LoadAtFrameEnd(Varn::ResourceLoadWorker& worker,
                           const Varn::IntrusivePtr<Varn::Resource>& resource)
{
    Varn::ResourceManager* manager = resource->GetManager();
    Varn::ResourceLoadWorker::Future future =
        worker.RequestLoad(resource, manager->GetLoader(), Varn::ResourceLoadWorker::PRIORITY_BACKGROUND);
    while (!future.is_ready())
    {
        worker.ProcessGpuTasks();
        future.wait_for(boost::chrono::milliseconds(1));
    }
    ASSERT_EQ(Varn::ResourceState::Loaded, future.get()) << resource->GetName();
}

// The target's size x size pixels as RGBA, top row first, also saved as
// <build>/tests/<folder>/<picture>.png.
inline std::vector<uint8_t> ReadBackRgba(Ogre::RenderTarget& target, unsigned size, const std::string& folder,
                                         const std::string& picture)
{
    std::vector<uint8_t> rgba(size * size * 4);
    Ogre::PixelBox box(size, size, 1, Ogre::PF_BYTE_RGBA, rgba.data());
    target.copyContentsToMemory(Ogre::Box(0, 0, size, size), box, Ogre::RenderTarget::FB_AUTO);
    const std::string path = std::string(VARN_TEST_BINARY_DIR "/") + folder;
    std::system(("mkdir -p " + path).c_str());
    Ogre::Image image;
    image.loadDynamicImage(rgba.data(), size, size, 1, Ogre::PF_BYTE_RGBA);
    image.save(path + "/" + picture + ".png");
    return rgba;
}
} // namespace VarnTest
