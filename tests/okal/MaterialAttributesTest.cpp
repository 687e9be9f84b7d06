// The engine's material-script attributes compiled by Ogre's script compiler:
// a fixture that states every attribute gives the expected material, pass and
// texture-unit values, one without them keeps the defaults, and every bad
// form logs its exact "Compiler error:" line and changes nothing.
#include <gtest/gtest.h>

#include "varn/ogre/material/MaterialAttributes.h"

#include "support/HeadlessOgre.h"
#include "support/NullTextureManager.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <OgreDataStream.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const FIXTURE = "engine_attributes.material";

class ErrorLines : public Ogre::LogListener
{
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                       bool&) override
    {
        if (message.rfind("Compiler error:", 0) == 0)
            lines.push_back(message);
    }
    std::vector<std::string> lines;
};

class MaterialAttributesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_textures.reset(new VarnTest::NullTextureManager());
        m_translators.reset(new Varn::EngineMaterialTranslators());
        Ogre::LogManager::getSingleton().getDefaultLog()->addListener(&m_errors);
    }
    void TearDown() override
    {
        Ogre::LogManager::getSingleton().getDefaultLog()->removeListener(&m_errors);
        Ogre::MaterialManager::getSingleton().removeAll();
        m_translators.reset();
        m_textures.reset();
    }

    void Compile(const std::string& text)
    {
        Ogre::DataStreamPtr stream(
            new Ogre::MemoryDataStream(FIXTURE, const_cast<char*>(text.data()), text.size()));
        Varn::EngineMaterialTranslators::ParseScript(stream, Ogre::RGN_DEFAULT);
    }

    static Ogre::MaterialPtr Material(const char* name)
    {
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT);
        EXPECT_TRUE(material) << name;
        return material;
    }
    static Ogre::Pass& FirstPass(const char* name) { return *Material(name)->getTechnique(0)->getPass(0); }

    VarnTest::HeadlessOgre m_ogre;
    std::unique_ptr<VarnTest::NullTextureManager> m_textures;
    std::unique_ptr<Varn::EngineMaterialTranslators> m_translators;
    ErrorLines m_errors;
};

std::string Fixture()
{
    return VarnTest::ReadFile(VARN_TEST_DATA_DIR "/materials/engine_attributes.material");
}

// The 1-based number of the fixture line that reads exactly text.
int LineOf(const std::string& fixture, const std::string& text)
{
    std::istringstream in(fixture);
    std::string line;
    int number = 0;
    int found = 0;
    while (std::getline(in, line))
    {
        ++number;
        if (line == text)
        {
            EXPECT_EQ(found, 0) << "fixture line not unique: " << text;
            found = number;
        }
    }
    EXPECT_NE(found, 0) << "fixture line missing: " << text;
    return found;
}

void ExpectColour(const Ogre::ColourValue& colour, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(colour.r, r);
    EXPECT_FLOAT_EQ(colour.g, g);
    EXPECT_FLOAT_EQ(colour.b, b);
    EXPECT_FLOAT_EQ(colour.a, a);
}
} // namespace

TEST_F(MaterialAttributesTest, EveryAttributeCompilesToItsValue)
{
    Compile(Fixture());
    const Ogre::MaterialPtr all = Material("Engine/All");
    const Varn::MaterialValues material = Varn::GetMaterialValues(*all);
    EXPECT_TRUE(material.gbuffer);
    EXPECT_TRUE(material.particle);
    EXPECT_EQ(material.renderGroup, 60);
    EXPECT_TRUE(material.renderGroupSet);

    Ogre::Pass& pass = FirstPass("Engine/All");
    const Varn::PassValues values = Varn::GetPassValues(pass);
    ExpectColour(values.outlineColour, 1, 0, 0, 1);
    ExpectColour(values.dissolveColour, 0, 1, 0, 0.5f);
    EXPECT_FLOAT_EQ(values.glow, 2.5f);
    EXPECT_FLOAT_EQ(values.shadowOcclusion, 0.25f);

    // The animated alias: 8 frames from the base name, 2 seconds in all.
    ASSERT_EQ(pass.getNumTextureUnitStates(), 4u);
    const Ogre::TextureUnitState& animated = *pass.getTextureUnitState(0);
    EXPECT_EQ(animated.getNumFrames(), 8u);
    EXPECT_FLOAT_EQ(animated.getAnimationDuration(), 2.0f);
    EXPECT_EQ(animated.getFrameTextureName(0), "fire_0.");
    const Ogre::TextureUnitState& plain = *pass.getTextureUnitState(1);
    EXPECT_EQ(plain.getNumFrames(), 1u);
    EXPECT_EQ(plain.getTextureName(), "rock.png");
    const Ogre::TextureUnitState& still = *pass.getTextureUnitState(2);
    EXPECT_EQ(still.getNumFrames(), 1u);
    EXPECT_EQ(still.getTextureName(), "stone.png");

    const Varn::TextureUnitValues shared = Varn::GetTextureUnitValues(*pass.getTextureUnitState(3));
    EXPECT_EQ(shared.contentType, Varn::CONTENT_SHARED);
    EXPECT_EQ(shared.sharedTextureName, "scene_depth");
    EXPECT_EQ(shared.bindingType, Varn::BINDING_GEOMETRY);
    EXPECT_EQ(Varn::GetTextureUnitValues(plain).contentType, Varn::CONTENT_NAMED);
    EXPECT_EQ(Varn::GetTextureUnitValues(plain).bindingType, Varn::BINDING_FRAGMENT);

    const Varn::MaterialValues hidden = Varn::GetMaterialValues(*Material("Engine/Hidden"));
    EXPECT_EQ(hidden.renderGroup, 255);
    EXPECT_TRUE(hidden.renderGroupSet);
    EXPECT_FALSE(hidden.gbuffer);
}

TEST_F(MaterialAttributesTest, MaterialsWithoutTheAttributesKeepTheDefaults)
{
    Compile(Fixture());
    const Varn::MaterialValues material = Varn::GetMaterialValues(*Material("Engine/Defaults"));
    EXPECT_EQ(material.renderGroup, 50);
    EXPECT_FALSE(material.renderGroupSet);
    EXPECT_FALSE(material.gbuffer);
    EXPECT_FALSE(material.particle);
    const Varn::PassValues pass = Varn::GetPassValues(FirstPass("Engine/Defaults"));
    ExpectColour(pass.outlineColour, 0, 0, 0, 1);
    ExpectColour(pass.dissolveColour, 0, 0, 0, 1);
    EXPECT_FLOAT_EQ(pass.glow, 1.0f);
    EXPECT_FLOAT_EQ(pass.shadowOcclusion, 1.0f);
}

TEST_F(MaterialAttributesTest, BadFormsLogTheirCompilerErrorsAndChangeNothing)
{
    const std::string fixture = Fixture();
    Compile(fixture);

    const Varn::MaterialValues material = Varn::GetMaterialValues(*Material("Engine/Bad"));
    EXPECT_TRUE(material.gbuffer);
    EXPECT_FALSE(material.particle); // "particle" is not the compiled attribute's name
    EXPECT_EQ(material.renderGroup, 70);
    const Ogre::Pass& pass = FirstPass("Engine/Bad");
    const Varn::PassValues values = Varn::GetPassValues(pass);
    EXPECT_FLOAT_EQ(values.glow, 3.0f);
    ExpectColour(values.outlineColour, 0, 0, 1, 1);
    ExpectColour(values.dissolveColour, 0, 0, 0, 1);
    EXPECT_FLOAT_EQ(values.shadowOcclusion, 1.0f);
    const Varn::TextureUnitValues unit = Varn::GetTextureUnitValues(*pass.getTextureUnitState(0));
    EXPECT_EQ(unit.contentType, Varn::CONTENT_NAMED);
    EXPECT_EQ(unit.bindingType, Varn::BINDING_VERTEX);

    const std::string booleans = "\"true\", \"false\", \"yes\", \"no\", \"on\", or \"off\"";
    struct Expected
    {
        const char* line;
        const char* description;
        std::string message;
    } expected[] = {
        {"    gbuffer maybe", "invalid parameters", "gbuffer argument must be " + booleans},
        {"    gbuffer", "string expected", ""},
        {"    gbuffer yes no", "fewer parameters expected", "gbuffer only supports 1 argument"},
        {"    render_group 1 2", "fewer parameters expected", "render_group only supports 1 argument"},
        {"    render_group abc", "invalid parameters", "render_group argument must be an unsigned int8 type"},
        {"    set_texture_alias", "string expected", ""},
        {"    set_texture_alias a b c d e f", "fewer parameters expected",
         "set_texture_alias only supports 2 or 4 arguments"},
        {"    set_texture_alias lonely", "invalid parameters",
         "set_texture_alias must have 2 string argument"},
        {"            glow", "number expected", ""},
        {"            glow 1 2", "fewer parameters expected", "glow must have at most 1 argument"},
        {"            glow bright", "invalid parameters", "glow requires 1 value argument"},
        {"            outline 1 0", "invalid parameters", "outline requires 3 or 4 colour arguments"},
        {"            outline 1 0 zero", "invalid parameters", "outline requires 3 or 4 colour arguments"},
        {"            outline 1 0 0 0 1", "fewer parameters expected",
         "outline must have at most 4 arguments"},
        {"            dissolve", "number expected", ""},
        {"            shadow_occlusion 0.5 0.5", "fewer parameters expected",
         "shadow_occlusion must have at most 1 argument"},
        // Ogre itself would read past the single value.
        {"            separate_scene_blend one", "fewer parameters expected",
         "separate_scene_blend must have 2 or 4 arguments"},
        {"                content_type shared", "invalid parameters",
         "content_type shared must have an additional 1 parameters"},
        {"                content_type fancy", "invalid parameters",
         "fancy is not a valid content type (must be \"named\" or \"shadow\" or \"compositor\")"},
        {"                content_type", "number expected", ""},
        {"                binding_type compute", "invalid parameters",
         "compute is not a valid binding type (must be \"vertex\" or \"fragment\")"},
        {"                binding_type", "number expected", ""},
        {"                binding_type vertex fragment", "fewer parameters expected",
         "binding_type must have at most 1 argument"},
        {"    particle true", "unknown error", "token \"particle\" is not recognized"},
    };
    std::vector<std::string> wanted;
    for (const Expected& e : expected)
    {
        std::string line = std::string("Compiler error: ") + e.description + " in " + FIXTURE + "(" +
                           std::to_string(LineOf(fixture, e.line)) + ")";
        if (!e.message.empty())
            line += ": " + e.message;
        wanted.push_back(line);
    }
    std::vector<std::string> logged = m_errors.lines;
    std::sort(wanted.begin(), wanted.end());
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, wanted);
}

TEST_F(MaterialAttributesTest, RenderGroupKeepsTheLowEightBits)
{
    struct Case
    {
        const char* value;
        int group;
    } cases[] = {{"300", 300 & 0xFF}, {"0", 0}, {"-1", 255}};
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::string name = "Engine/Group" + std::to_string(index++);
        Compile("material " + name + "\n{\n    render_group " + c.value + "\n}\n");
        const Varn::MaterialValues values = Varn::GetMaterialValues(*Material(name.c_str()));
        EXPECT_EQ(values.renderGroup, c.group);
        EXPECT_TRUE(values.renderGroupSet);
    }
    EXPECT_TRUE(m_errors.lines.empty()) << m_errors.lines.front();
}

TEST_F(MaterialAttributesTest, ASecondMaterialOfTheSameNameIsACompilerError)
{
    Compile(
        "material Engine/Twice\n{\n    render_group 60\n}\nmaterial Engine/Twice\n{\n    render_group 70\n}\n"
        "material Engine/After\n{\n    gbuffer on\n}\n");
    ASSERT_EQ(m_errors.lines.size(), 1u);
    EXPECT_EQ(m_errors.lines[0].rfind(
                  "Compiler error: object allocation error in engine_attributes.material(5): ", 0),
              0u)
        << m_errors.lines[0];
    EXPECT_EQ(Varn::GetMaterialValues(*Material("Engine/Twice")).renderGroup, 60);
    EXPECT_TRUE(Varn::GetMaterialValues(*Material("Engine/After")).gbuffer);
}

TEST_F(MaterialAttributesTest, AnUnmatchedBraceOrAStrayEmitterRefusesTheWholeFile)
{
    // Unbalanced blocks with a variable in them once sent Ogre's compiler
    // through a dangling parent link, an emitter outside a particle system
    // through a missing one; the file is refused with one line.
    struct Case
    {
        const char* text;
        const char* line;
    } cases[] = {
        {"material Engine/Open\n{\n    technique\n    {\n        pass $p\n}\n",
         "Compiler error: unknown error in engine_attributes.material(2): '{' is never closed"},
        {"material Engine/After { gbuffer on }\nmaterial Engine/Open { technique { pass $p}}}\n",
         "Compiler error: unknown error in engine_attributes.material(2): '{' is never closed"},
        {"material Engine/After { gbuffer on }\nemitter Point\n{\n}\n",
         "Compiler error: unknown error in engine_attributes.material(2): 'emitter' outside a particle "
         "system"},
        {"material Engine/After { gbuffer on }\nparticle_system Engine/Open { emitter Point { emitter Box { "
         "} } }\n",
         "Compiler error: unknown error in engine_attributes.material(2): 'emitter' outside a particle "
         "system"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_errors.lines.clear();
        Compile(c.text);
        EXPECT_EQ(m_errors.lines, std::vector<std::string>{c.line});
        EXPECT_FALSE(Ogre::MaterialManager::getSingleton().getByName("Engine/Open", Ogre::RGN_DEFAULT));
        EXPECT_FALSE(Ogre::MaterialManager::getSingleton().getByName("Engine/After", Ogre::RGN_DEFAULT));
    }
}

TEST_F(MaterialAttributesTest, InheritedAndCopiedMaterialsKeepTheValues)
{
    Compile(Fixture() + "\nmaterial Engine/Child : Engine/All\n{\n    render_group 61\n}\n");
    const Ogre::MaterialPtr child = Material("Engine/Child");
    EXPECT_TRUE(Varn::GetMaterialValues(*child).gbuffer);
    EXPECT_EQ(Varn::GetMaterialValues(*child).renderGroup, 61);
    EXPECT_FLOAT_EQ(Varn::GetPassValues(*child->getTechnique(0)->getPass(0)).glow, 2.5f);

    const Ogre::MaterialPtr copy = Material("Engine/All")->clone("Engine/AllCopy");
    Varn::CopyMaterialValues(*Material("Engine/All"), *copy);
    EXPECT_EQ(Varn::GetMaterialValues(*copy).renderGroup, 60);
    const Ogre::Pass& pass = *copy->getTechnique(0)->getPass(0);
    const Varn::PassValues values = Varn::GetPassValues(pass);
    EXPECT_FLOAT_EQ(values.glow, 2.5f);
    ExpectColour(values.outlineColour, 1, 0, 0, 1);
    EXPECT_EQ(Varn::GetTextureUnitValues(*pass.getTextureUnitState(3)).sharedTextureName, "scene_depth");
}

TEST_F(MaterialAttributesTest, ValuesOfRemovedMaterialsGoWithThemAndHeldOnesStay)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    Compile("material Engine/Held { gbuffer on\n render_group 70 }\n");
    // Removed from the manager but still held: its values stay.
    const Ogre::MaterialPtr held = Material("Engine/Held");
    materials.remove(held);
    const size_t before = Varn::GetMaterialValuesCount();
    // Scripts compiled and removed over and over, as a long run of the
    // material fuzzer does, some removed one by one and some all at once.
    for (int round = 0; round < 40; ++round)
    {
        std::string text;
        for (int i = 0; i < 25; ++i)
            text += "material Engine/Churn" + std::to_string(i) + " { particle_generator on }\n";
        Compile(text);
        ASSERT_TRUE(Varn::GetMaterialValues(*Material("Engine/Churn7")).particle);
        if (round % 2 == 0)
        {
            materials.removeAll();
        }
        else
        {
            for (int i = 0; i < 25; ++i)
                materials.remove("Engine/Churn" + std::to_string(i), Ogre::RGN_DEFAULT);
        }
    }
    // 1,000 materials came and went: at most a sweep's worth stays.
    EXPECT_LT(Varn::GetMaterialValuesCount(), before + 200);
    const Varn::MaterialValues values = Varn::GetMaterialValues(*held);
    EXPECT_TRUE(values.gbuffer);
    EXPECT_EQ(values.renderGroup, 70);
}

TEST(EndScriptText, EndsOnALineBreakOutsideAnyComment)
{
    struct Case
    {
        const char* text;
        const char* ended;
    } cases[] = {
        {"", "\n"},
        {"import a", "import a\n"},
        {"material m {}\n", "material m {}\n\n"},
        {"a /* open", "a /* open*/\n"},
        {"a /* closed */ b", "a /* closed */ b\n"},
        {"a // line /* not a block", "a // line /* not a block\n"},
        {"a \"/* quoted\" b", "a \"/* quoted\" b\n"},
        {"a\n/*\n", "a\n/*\n*/\n"},
        {"x/*y", "x/*y\n"}, // a word goes on over a slash: no comment
        {"a{/* open", "a{/* open*/\n"},
        {"a /*/ b", "a /*/ b\n"},
        // Ogre's lexer stops at a closing brace with none open, and at a
        // quote never closed: an import target it ends on gets its break.
        {"import a }", "import a\n }\n"},
        {"import \"a\" }", "import \"a\"\n }\n"},
        {"import a b}", "import a\n b}\n"},
        {"import a \"b", "import a\n \"b\n"},
        {"import a:}", "import a:}\n"},
        {"a { } } b {", "a { } } b {\n"},
        {"import a \"}\" { // }\n}", "import a \"}\" { // }\n}\n"},
        {"import a /* } */ b", "import a /* } */ b\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Varn::EndScriptText(c.text), c.ended) << c.text;
}
