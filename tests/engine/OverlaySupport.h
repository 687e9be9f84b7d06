#pragma once
// What the overlay tests share: a fresh GUI database holding the sample
// data's styles and the overlay screens of data/data/gui, and a scene of the
// design size to attach overlays to.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GuiSupport.h"
#include "support/TestEnv.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextLine.h"

namespace VarnTest
{
inline std::string SampleGuiPath(const std::string& name)
{
    return std::string(VARN_TEST_DATA_DIR) + "/../../data/data/gui/" + name;
}

class OverlayTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Varn::GuiDatabase::CreateInstance();
        Varn::GuiManager::CreateInstance();
        Varn::MemoryStream styles;
        FillStream(styles, ReadFile(SampleGuiPath("styles.kvp")));
        Varn::GuiDatabase::Instance()->LoadStylesFromStream(styles);
        m_scene.reset(new Varn::GuiScene(false));
        m_scene->SetScreenSize(Varn::Math::Vector2<float>(1920.0f, 1080.0f));
    }
    void TearDown() override
    {
        m_scene.reset();
        Varn::GuiManager::DestroyInstance();
        Varn::GuiDatabase::DestroyInstance();
    }

    // Loads a screen of data/gui; its id.
    Varn::UtfString LoadScreen(const std::string& file)
    {
        Varn::MemoryStream stream;
        FillStream(stream, ReadFile(SampleGuiPath(file)));
        const Varn::UtfString id = Varn::GuiDatabase::Instance()->LoadFromStream(stream);
        EXPECT_FALSE(id.empty()) << file;
        return id;
    }

    static std::string TextOf(Varn::GuiGroup* group, const char* path)
    {
        Varn::GuiItem* item = group != nullptr ? group->GetItem(path) : nullptr;
        auto* text = dynamic_cast<Varn::GuiTextLine*>(item);
        EXPECT_NE(text, nullptr) << path;
        return text != nullptr ? text->GetContent().c_str() : "";
    }

    std::unique_ptr<Varn::GuiScene> m_scene;
};
} // namespace VarnTest
