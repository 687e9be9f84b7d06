#pragma once
// The GUI materials of the sample data for tests on a GL Ogre root: the
// data's material directory as a resource location, and the engine's
// material manager on a load worker whose GPU thread is the calling one.
#include <gtest/gtest.h>

#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <string>

#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/graphics/material/Material.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace VarnTest
{
class GuiDataMaterials
{
public:
    explicit GuiDataMaterials(Ogre::Root& root)
    {
        // The atlas is a PNG, as in the game.
        root.loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(std::string(VARN_TEST_DATA_DIR) + "/../../data/data/materials",
                                   "FileSystem", Ogre::RGN_DEFAULT);
        groups.initialiseAllResourceGroups();
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        m_worker->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());
        Varn::MaterialManager::CreateInstance(m_worker);
    }
    ~GuiDataMaterials()
    {
        Varn::MaterialManager::DestroyInstance();
        m_worker = nullptr;
    }
    GuiDataMaterials(const GuiDataMaterials&) = delete;
    GuiDataMaterials& operator=(const GuiDataMaterials&) = delete;

    // The engine material of that name, loaded on this (the render) thread.
    Varn::IntrusivePtr<Varn::Material> Load(const char* name)
    {
        Varn::IntrusivePtr<Varn::Material> material = Varn::MaterialManager::GetInstance()->Create(name);
        if (!material)
            return material;
        material->GetManager()->LoadAsync(Varn::IntrusivePtr<Varn::Resource>(material.get()));
        EXPECT_TRUE(Eventually(
            [&]
            {
                ProcessGpuTasks();
                return material->IsLoaded();
            }))
            << name;
        return material;
    }

    // Runs the GPU halves of the loads that wait for the render thread.
    void ProcessGpuTasks() { m_worker->ProcessGpuTasks(); }
    // For other resource managers that load on the same (render) thread.
    const Varn::IntrusivePtr<Varn::ResourceLoadWorker>& Worker() const { return m_worker; }

private:
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
};
} // namespace VarnTest
