// labels: unit
// Textures of material scripts in versioned map folders, as Ogre compiles
// the scripts of a resource group with the game's resource listener in
// place: which texture each texture unit ends up with, and that the engine's
// listener (and the compiler's earlier one) still see every event.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/NullTextureManager.h"
#include "support/TestEnv.h"

#include "tarvik/app/VersionedMapMaterialConverter.h"
#include "varn/app/config/Config.h"
#include "varn/graphics/material/MaterialLoader.h"

#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreScriptCompiler.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const GROUP = "Maps";

// A material whose texture units take their textures from aliases, one unit
// per alias, in alias order.
std::string AliasedMaterial(const std::string& name, const std::map<std::string, std::string>& aliases)
{
    std::string text = "material " + name + "\n{\n";
    for (const auto& alias : aliases)
        text += "    set_texture_alias " + alias.first + " " + alias.second + "\n";
    text += "    technique\n    {\n        pass\n        {\n";
    for (const auto& alias : aliases)
        text += "            texture_unit\n            {\n                texture_alias " + alias.first +
                "\n            }\n";
    return text + "        }\n    }\n}\n";
}

// The compiler's listener before the game's: records the events passed on.
class EventRecorder : public Ogre::ScriptCompilerListener
{
public:
    bool handleEvent(Ogre::ScriptCompiler*, Ogre::ScriptCompilerEvent* event, void*) override
    {
        types.push_back(event->mType);
        return false;
    }
    std::vector<Ogre::String> types;
};

class MapMaterialConverterTest : public testing::Test
{
protected:
    MapMaterialConverterTest()
        : m_config(Varn::Config::Acquire()), m_textures(new VarnTest::NullTextureManager()),
          m_dir(VarnTest::MakeTempDir("map_materials"))
    {
        Ogre::ScriptCompilerManager::getSingleton().setListener(&m_earlier);
        m_converter.reset(new Tarvik::VersionedMapMaterialConverter(new Varn::MaterialLoader(nullptr)));
    }
    ~MapMaterialConverterTest() override
    {
        m_converter.reset();
        Ogre::ScriptCompilerManager::getSingleton().setListener(nullptr);
        if (Ogre::ResourceGroupManager::getSingleton().resourceGroupExists(GROUP))
            Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup(GROUP);
        Ogre::MaterialManager::getSingleton().removeAll();
        m_textures.reset();
        Varn::Config::Release();
    }

    void Write(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(VarnTest::WriteFile(m_dir + "/" + name, bytes)) << name;
    }

    // A group's location, then its initialisation, which compiles its
    // scripts.
    void Mount()
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(GROUP);
        groups.addResourceLocation(m_dir, "FileSystem", GROUP, true);
        groups.initialiseResourceGroup(GROUP);
    }

    // The textures of the material's texture units, in unit order.
    static std::vector<std::string> Textures(const std::string& material)
    {
        std::vector<std::string> names;
        Ogre::MaterialPtr ogre = Ogre::MaterialManager::getSingleton().getByName(material, GROUP);
        if (!ogre || ogre->getNumTechniques() == 0)
            return {"<no material " + material + ">"};
        for (const Ogre::TextureUnitState* unit : ogre->getTechnique(0)->getPass(0)->getTextureUnitStates())
            names.push_back(unit->getTextureName());
        return names;
    }

    VarnTest::HeadlessOgre m_ogre;
    Varn::IntrusivePtr<Varn::Config> m_config;
    std::unique_ptr<VarnTest::NullTextureManager> m_textures;
    EventRecorder m_earlier;
    std::unique_ptr<Tarvik::VersionedMapMaterialConverter> m_converter;
    std::string m_dir;
};

TEST_F(MapMaterialConverterTest, TexturesUnderMapsMoveToTheScriptsVersionedFolder)
{
    const std::map<std::string, std::string> desert = {{"diffuse", "maps/desert/sand.dds"},
                                                       {"glow", "effects/fire.dds"}};
    struct Case
    {
        const char* file;
        const char* material;
        std::map<std::string, std::string> aliases;
        std::vector<std::string> textures;
    };
    const std::vector<Case> cases = {
        {"maps_2/desert/desert.material",
         "Versioned",
         desert,
         {"maps_2/desert/sand.dds", "effects/fire.dds"}},
        {"maps/desert/desert.material", "Unversioned", desert, {"maps/desert/sand.dds", "effects/fire.dds"}},
        // A "\" in the script's name counts as "/".
        {"maps_2\\back.material", "Backslashed", {{"diffuse", "maps/a.dds"}}, {"maps_2/a.dds"}},
        {"maps_14/x/y.material", "TwoDigits", {{"diffuse", "maps/a.dds"}}, {"maps_14/a.dds"}},
        // No texture under "maps": nothing changes.
        {"maps_2/plain.material", "Plain", {{"diffuse", "textures/a.dds"}}, {"textures/a.dds"}},
        // Whole names: a folder merely beginning with "maps" is neither the
        // maps folder nor a versioned one.
        {"maps_3/level.material", "Maps2Texture", {{"diffuse", "maps2/x.dds"}}, {"maps2/x.dds"}},
        {"mapsfoo.material", "NotInAFolder", {{"diffuse", "maps/a.dds"}}, {"maps/a.dds"}},
        {"maps_x/level.material", "NotANumber", {{"diffuse", "maps/a.dds"}}, {"maps/a.dds"}},
        {"maps_/level.material", "NoNumber", {{"diffuse", "maps/a.dds"}}, {"maps/a.dds"}},
        {"levels/maps_2/level.material", "Deeper", {{"diffuse", "maps/a.dds"}}, {"maps/a.dds"}},
    };
    for (const Case& c : cases)
        Write(c.file, AliasedMaterial(c.material, c.aliases));
    Mount();
    for (const Case& c : cases)
        EXPECT_EQ(c.textures, Textures(c.material)) << c.file;
}

TEST_F(MapMaterialConverterTest, OgreStillRaisesTheAliasEventAndTheListenersBehindSeeIt)
{
    // The engine's listener acts on it with an atlas switch off: a material
    // of PNG textures is preloaded with its loader.
    m_config->Set("particle_atlases", "0");
    m_converter.reset();
    m_converter.reset(new Tarvik::VersionedMapMaterialConverter(new Varn::MaterialLoader(nullptr)));
    Write("maps_2/png.material", AliasedMaterial("Png", {{"diffuse", "maps/a.png"}}));
    Write("maps_2/dds.material", AliasedMaterial("Dds", {{"diffuse", "maps/a.dds"}}));
    Mount();

    EXPECT_EQ((std::vector<std::string>{"maps_2/a.png"}), Textures("Png"));
    size_t aliasEvents = 0;
    for (const Ogre::String& type : m_earlier.types)
        aliasEvents += type == "preApplyTextureAliases" ? 1 : 0;
    // One per material, passed on after the engine's listener saw it (it
    // preloads the PNG material only).
    EXPECT_EQ(2u, aliasEvents);
    EXPECT_EQ(1u, m_converter->GetPreloadList().size());
}
} // namespace
