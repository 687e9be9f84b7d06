// labels: display
// The "manual_texture_array" texture source: its parameters, the array
// textures it makes for material scripts, and on a real GL render system (run
// under xvfb-run) the loader that copies ordinary textures into the slices of
// a 2D array texture, level by level.
#include <gtest/gtest.h>

#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/ogre/OgreManualTextureArray.h"

#include "support/HeadlessOgre.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"

#include <Ogre.h>
#include <OgreExternalTextureSourceManager.h>
#include <OgreHighLevelGpuProgramManager.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Names = std::vector<std::string>;
using Event = std::pair<std::string, std::string>;

const char* const SOURCE_FILE = "okal/varn/ogre/OgreManualTextureArray";
const char* const MIP_TEXT = "Textures for manual array have different number of mipmaps!";
const char* const WIDTH_TEXT = "Textures for manual array have different width size!";
const char* const HEIGHT_TEXT = "Textures for manual array have different height size!";
const char* const FORMAT_TEXT = "Textures for manual array have different format!";

using EnableLogs = VarnTest::ScopedEnableLogs;

// Failed checks are recorded and ignored, as a developer pressing "ignore".
class RecordChecks
{
public:
    struct Check
    {
        std::string message;
        std::string file;
    };

    RecordChecks() : m_previousDialog(Varn::show_crash_dialog)
    {
        s_checks.clear();
        Varn::show_crash_dialog = true;
        m_previousHook = Varn::DeveloperBox::SetTestHook(&Record);
    }
    ~RecordChecks()
    {
        Varn::DeveloperBox::SetTestHook(m_previousHook);
        Varn::show_crash_dialog = m_previousDialog;
    }

    static const std::vector<Check>& Checks() { return s_checks; }
    static size_t Count(const char* text)
    {
        return static_cast<size_t>(std::count_if(s_checks.begin(), s_checks.end(),
                                                 [&](const Check& check)
                                                 { return check.message.find(text) != std::string::npos; }));
    }

private:
    static int32_t Record(int32_t, const char* message, const char*, const char* file, int32_t)
    {
        s_checks.push_back({message != nullptr ? message : "", file != nullptr ? file : ""});
        return Varn::DeveloperBox::ANSWER_CONTINUE;
    }

    static std::vector<Check> s_checks;
    Varn::DeveloperBox::TestHook m_previousHook;
    bool m_previousDialog;
};

std::vector<RecordChecks::Check> RecordChecks::s_checks;

class RecordingListener : public Ogre::ManualTextureArrayListener
{
public:
    void textureArrayApplied(const Ogre::String& materialName, const Ogre::String& textureName) override
    {
        events.emplace_back(materialName, textureName);
    }
    std::vector<Event> events;
};

// ---------------------------------------------------------------------------
// The source's parameters (no render system needed).

TEST(ManualTextureArraySourceTest, InitialiseRegistersTheTwoParametersOnly)
{
    VarnTest::HeadlessOgre ogre;
    Ogre::OgreManualTextureArray source;
    EXPECT_EQ("OgreManualTextureArrayDictionary", source.getDictionaryStringName());
    EXPECT_EQ(nullptr, source.GetListener());

    EXPECT_TRUE(source.initialise());
    EXPECT_TRUE(source.initialise()) << "true every time";
    Names names;
    for (const Ogre::ParameterDef& def : source.getParameters())
        names.push_back(def.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((Names{"set_T_P_S", "textures"}), names);

    // The stock technique-pass-state command.
    EXPECT_TRUE(source.setParameter("set_T_P_S", "2 1 3"));
    int technique = -1;
    int pass = -1;
    int unit = -1;
    source.getTextureTecPassStateLevel(technique, pass, unit);
    EXPECT_EQ(2, technique);
    EXPECT_EQ(1, pass);
    EXPECT_EQ(3, unit);
    EXPECT_EQ("2 1 3", source.getParameter("set_T_P_S"));
    EXPECT_FALSE(source.setParameter("filename", "x.ogv")) << "the base parameters are not registered";
}

TEST(ManualTextureArraySourceTest, TexturesParameterSplitsAtCommasAndKeepsBlanks)
{
    VarnTest::HeadlessOgre ogre;
    Ogre::OgreManualTextureArray source;
    source.initialise();

    struct Case
    {
        const char* written;
        Names names;
        const char* read;
    };
    const Case cases[] = {
        {"a,,b", {"a", "b"}, "a,b,"},
        {"a, b", {"a", " b"}, "a, b,"},
        {",first,", {"first"}, "first,"},
        {"one", {"one"}, "one,"},
        {"x y,z", {"x y", "z"}, "x y,z,"},
        {",,", {}, ""},
        {"", {}, ""},
    };
    for (const Case& c : cases)
    {
        source.setParameter("textures", "old");
        EXPECT_TRUE(source.setParameter("textures", c.written));
        EXPECT_EQ(c.names, source.GetTextures()) << "written: \"" << c.written << "\"";
        EXPECT_EQ(c.read, source.getParameter("textures")) << "written: \"" << c.written << "\"";
    }
}

// ---------------------------------------------------------------------------
// On a GL render system.

struct Rgba
{
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
    bool operator==(const Rgba& other) const
    {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
};

std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// Every texture and every level of it has a colour of its own.
Rgba LevelColour(int32_t texture, uint32_t level)
{
    return Rgba{static_cast<uint8_t>(40 + 70 * texture), static_cast<uint8_t>(10 + 25 * level),
                static_cast<uint8_t>(230 - 60 * texture), 255};
}

class ManualTextureArrayTest : public testing::Test
{
protected:
    static constexpr uint32_t SIZE = 256;
    static constexpr uint32_t FULL_MIPS = 8; // below level 0 of a 256 x 256 texture

    void SetUp() override
    {
        ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "needs an X display: run under xvfb-run";
        m_ogre.reset(new VarnTest::StockGlOgre("arrays", Ogre::ColourValue(1, 0, 1)));
        m_root = m_ogre->Root();
        m_window = m_ogre->Window();
        m_scene = m_ogre->Scene();

        m_source = new Ogre::OgreManualTextureArray();
        Ogre::ExternalTextureSourceManager::getSingleton().setExternalTextureSource("manual_texture_array",
                                                                                    m_source);
        Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    }

    void TearDown() override
    {
        m_textures.clear();
        // The application destroys the source before the root.
        delete m_source;
        m_ogre.reset();
    }

    // An in-memory 2D texture whose every level has one colour.
    Ogre::TexturePtr MakeTexture(const std::string& name, int32_t index, uint32_t width, uint32_t height,
                                 uint32_t mipmaps, Ogre::PixelFormat format = Ogre::PF_BYTE_RGBA)
    {
        Ogre::Image image;
        image.create(format, width, height, 1, 1, mipmaps);
        for (uint32_t level = 0; level <= mipmaps; ++level)
        {
            const Rgba c = LevelColour(index, level);
            const Ogre::ColourValue colour(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
            Ogre::PixelBox box = image.getPixelBox(0, level);
            for (uint32_t y = 0; y < box.getHeight(); ++y)
            {
                for (uint32_t x = 0; x < box.getWidth(); ++x)
                    box.setColourAt(colour, x, y, 0);
            }
        }
        Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().loadImage(name, "General", image);
        m_textures.push_back(texture);
        return texture;
    }

    void MakeThreeTextures(const std::string& prefix)
    {
        for (int32_t i = 0; i < 3; ++i)
            MakeTexture(prefix + std::to_string(i), i, SIZE, SIZE, FULL_MIPS);
    }

    // A material with one texture unit in its first pass, as code makes one.
    static void MakeMaterial(const std::string& name)
    {
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name, "General");
        material->getTechnique(0)->getPass(0)->createTextureUnitState();
    }

    // What the material compiler does for a texture_source block.
    Ogre::TexturePtr Define(const std::string& material, const std::string& textures)
    {
        Ogre::ExternalTextureSourceManager::getSingleton().setCurrentPlugIn("manual_texture_array");
        m_source->setParameter("set_T_P_S", "0 0 0");
        m_source->setParameter("textures", textures);
        m_source->createDefinedTexture(material, "General");
        Ogre::TexturePtr array =
            Ogre::TextureManager::getSingleton().getByName(material + "_0_0_0", "General");
        if (array)
            m_textures.push_back(array);
        return array;
    }

    // Every texel of one slice at one level, read back from the array.
    static std::vector<Rgba> ReadSlice(const Ogre::TexturePtr& array, uint32_t slice, uint32_t level)
    {
        const Ogre::HardwarePixelBufferSharedPtr& buffer = array->getBuffer(0, level);
        const uint32_t width = buffer->getWidth();
        const uint32_t height = buffer->getHeight();
        std::vector<Rgba> texels(static_cast<size_t>(width) * height);
        Ogre::PixelBox target(width, height, 1, Ogre::PF_BYTE_RGBA, texels.data());
        buffer->blitToMemory(Ogre::Box(0, 0, slice, width, height, slice + 1), target);
        return texels;
    }

    // Whether every texel of the slice at the level has the colour.
    static ::testing::AssertionResult SliceHolds(const Ogre::TexturePtr& array, uint32_t slice,
                                                 uint32_t level, const Rgba& colour)
    {
        const std::vector<Rgba> texels = ReadSlice(array, slice, level);
        for (size_t i = 0; i < texels.size(); ++i)
        {
            if (!(texels[i] == colour))
                return ::testing::AssertionFailure() << "slice " << slice << " level " << level << " texel "
                                                     << i << " is " << texels[i] << ", expected " << colour;
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<VarnTest::StockGlOgre> m_ogre;
    Ogre::Root* m_root = nullptr;
    Ogre::RenderWindow* m_window = nullptr;
    Ogre::SceneManager* m_scene = nullptr;
    Ogre::OgreManualTextureArray* m_source = nullptr;
    std::vector<Ogre::TexturePtr> m_textures;
};

TEST_F(ManualTextureArrayTest, AMaterialScriptGetsTheArrayOfItsTextureUnit)
{
    RecordingListener listener;
    m_source->SetListener(&listener);
    const char* const script = R"(
material M
{
    technique
    {
        pass
        {
        }
        pass
        {
            texture_unit
            {
            }
            texture_unit
            {
            }
            texture_unit
            {
                texture_source manual_texture_array
                {
                    textures first.png,second.png,third.png
                }
            }
        }
    }
}
material Blanks
{
    technique
    {
        pass
        {
            texture_unit
            {
                texture_source manual_texture_array
                {
                    textures a.png, b.png
                }
            }
        }
    }
}
)";
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(const_cast<char*>(script), std::strlen(script)));
    Ogre::MaterialManager::getSingleton().parseScript(stream, "General");

    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("M", "General");
    ASSERT_TRUE(material);
    Ogre::TextureUnitState* unit = material->getTechnique(0)->getPass(1)->getTextureUnitState(2);
    EXPECT_EQ("M_0_1_2", unit->getTextureName());
    EXPECT_EQ(Ogre::TEX_TYPE_2D_ARRAY, unit->getTextureType());
    EXPECT_EQ("", material->getTechnique(0)->getPass(1)->getTextureUnitState(1)->getTextureName());

    Ogre::TexturePtr array = Ogre::TextureManager::getSingleton().getByName("M_0_1_2", "General");
    ASSERT_TRUE(array);
    m_textures.push_back(array);
    EXPECT_TRUE(array->isManuallyLoaded());
    EXPECT_EQ(Ogre::TEX_TYPE_2D_ARRAY, array->getTextureType());
    EXPECT_FALSE(array->isLoaded()) << "filled when Ogre loads it";
    ASSERT_NE(nullptr, m_source->GetLoader("M_0_1_2"));
    EXPECT_EQ((Names{"first.png", "second.png", "third.png"}), m_source->GetLoader("M_0_1_2")->GetTextures());

    // The compiler joins the values of a property with blanks.
    ASSERT_NE(nullptr, m_source->GetLoader("Blanks_0_0_0"));
    EXPECT_EQ((Names{"a.png", " b.png"}), m_source->GetLoader("Blanks_0_0_0")->GetTextures());

    EXPECT_EQ((std::vector<Event>{{"M", "M_0_1_2"}, {"Blanks", "Blanks_0_0_0"}}), listener.events);
    m_textures.push_back(Ogre::TextureManager::getSingleton().getByName("Blanks_0_0_0", "General"));
}

TEST_F(ManualTextureArrayTest, ThreeTexturesFillThreeSlicesAtEveryLevel)
{
    MakeThreeTextures("Slice");
    MakeMaterial("Arrays/Three");
    Ogre::TexturePtr array = Define("Arrays/Three", "Slice0,Slice1,Slice2");
    ASSERT_TRUE(array);

    EnableLogs logs(true);
    Ogre::TextureManager::getSingleton().setVerbose(true);
    const std::string before = VarnTest::LogText();
    RecordChecks checks;
    array->load();
    Ogre::TextureManager::getSingleton().setVerbose(false);
    EXPECT_TRUE(RecordChecks::Checks().empty());

    ASSERT_TRUE(array->isLoaded());
    EXPECT_EQ(Ogre::TEX_TYPE_2D_ARRAY, array->getTextureType());
    EXPECT_EQ(SIZE, array->getWidth());
    EXPECT_EQ(SIZE, array->getHeight());
    EXPECT_EQ(3u, array->getDepth());
    EXPECT_EQ(FULL_MIPS, array->getNumMipmaps());
    EXPECT_EQ(Ogre::TU_DEFAULT, array->getUsage());
    for (uint32_t slice = 0; slice < 3; ++slice)
    {
        for (uint32_t level = 0; level <= FULL_MIPS; ++level)
            EXPECT_TRUE(SliceHolds(array, slice, level, LevelColour(static_cast<int32_t>(slice), level)));
    }

    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos,
              log.find("Loading manual texture array: Arrays/Three_0_0_0( mipmaps count: 8)"));
    for (const char* name : {"Slice0", "Slice1", "Slice2"})
        EXPECT_NE(std::string::npos, log.find(std::string("Copying texture into array: ") + name)) << name;

    // The sources stay loaded as ordinary textures.
    Ogre::TexturePtr second = Ogre::TextureManager::getSingleton().getByName("Slice1", "General");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isLoaded());
    EXPECT_EQ(Ogre::TEX_TYPE_2D, second->getTextureType());

    // Unloaded and loaded again, the array is filled again.
    array->unload();
    const std::string quiet = VarnTest::LogText();
    array->load();
    EXPECT_TRUE(SliceHolds(array, 2, 3, LevelColour(2, 3)));
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(quiet).find("Copying texture into array"))
        << "the lines need a verbose texture manager";
}

TEST_F(ManualTextureArrayTest, AGlslProgramSamplesTheSlicesOfTheArray)
{
    MakeThreeTextures("Shade");
    Ogre::HighLevelGpuProgramManager& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
    Ogre::HighLevelGpuProgramPtr vertex =
        programs.createProgram("Arrays/VS", "General", "glsl", Ogre::GPT_VERTEX_PROGRAM);
    vertex->setSource("#version 330 core\n"
                      "in vec4 vertex;\n"
                      "void main() { gl_Position = vec4(vertex.xy, 0.0, 1.0); }\n");
    Ogre::HighLevelGpuProgramPtr fragment =
        programs.createProgram("Arrays/FS", "General", "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
    fragment->setSource("#version 330 core\n"
                        "uniform sampler2DArray layers;\n"
                        "uniform float slice;\n"
                        "uniform float lod;\n"
                        "out vec4 colour;\n"
                        "void main() { colour = textureLod(layers, vec3(0.5, 0.5, slice), lod); }\n");
    vertex.reset();
    fragment.reset();

    std::string script;
    const std::array<std::pair<const char*, const char*>, 3> materials = {
        {{"Arrays/Slice1Level0", "1 0"}, {"Arrays/Slice1Level3", "1 3"}, {"Arrays/Slice2Level5", "2 5"}}};
    for (const auto& material : materials)
    {
        const std::string values(material.second);
        const std::string slice = values.substr(0, 1);
        const std::string lod = values.substr(2);
        script += std::string("material ") + material.first + R"(
{
    technique
    {
        pass
        {
            depth_check off
            vertex_program_ref Arrays/VS
            {
            }
            fragment_program_ref Arrays/FS
            {
                param_named layers int 0
                param_named slice float )" +
                  slice + R"(
                param_named lod float )" +
                  lod + R"(
            }
            texture_unit
            {
                filtering point point point
                texture_source manual_texture_array
                {
                    textures Shade0,Shade1,Shade2
                }
            }
        }
    }
}
)";
    }
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(&script[0], script.size()));
    Ogre::MaterialManager::getSingleton().parseScript(stream, "General");

    Ogre::ManualObject* quad = m_scene->createManualObject();
    quad->begin(materials[0].first, Ogre::RenderOperation::OT_TRIANGLE_LIST, "General");
    for (const auto& corner : std::array<std::array<float, 2>, 4>{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}})
        quad->position(corner[0], corner[1], 0);
    quad->quad(0, 1, 2, 3);
    quad->end();
    quad->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
    m_scene->getRootSceneNode()->attachObject(quad);

    const std::array<Rgba, 3> expected = {LevelColour(1, 0), LevelColour(1, 3), LevelColour(2, 5)};
    for (size_t i = 0; i < materials.size(); ++i)
    {
        quad->setMaterialName(0, materials[i].first, "General");
        ASSERT_TRUE(m_root->renderOneFrame());
        uint8_t rgba[4] = {};
        Ogre::PixelBox target(1, 1, 1, Ogre::PF_BYTE_RGBA, rgba);
        m_window->copyContentsToMemory(Ogre::Box(32, 32, 33, 33), target);
        EXPECT_EQ(expected[i], (Rgba{rgba[0], rgba[1], rgba[2], rgba[3]})) << materials[i].first;
    }
    for (const auto& material : materials)
        m_textures.push_back(Ogre::TextureManager::getSingleton().getByName(
            std::string(material.first) + "_0_0_0", "General"));
}

// Textures that do not fit together are data: the array is refused with a
// log line and Ogre's exception, no failed check, and takes no GPU storage;
// the material's texture unit falls back to Ogre's warning texture.
TEST_F(ManualTextureArrayTest, MismatchedTexturesRefuseTheArrayWithALogLine)
{
    struct Case
    {
        const char* name;
        uint32_t width;
        uint32_t height;
        uint32_t mipmaps;
        Ogre::PixelFormat format;
        const char* reported;
    };
    const Case cases[] = {
        {"FewerMips", SIZE, SIZE, 2, Ogre::PF_BYTE_RGBA, MIP_TEXT},
        {"Narrower", SIZE / 2, SIZE, FULL_MIPS, Ogre::PF_BYTE_RGBA, WIDTH_TEXT},
        {"Wider", SIZE * 2, SIZE, FULL_MIPS + 1, Ogre::PF_BYTE_RGBA, WIDTH_TEXT},
        {"Taller", SIZE, SIZE * 2, FULL_MIPS + 1, Ogre::PF_BYTE_RGBA, HEIGHT_TEXT},
        {"Luminance", SIZE, SIZE, FULL_MIPS, Ogre::PF_L8, FORMAT_TEXT},
    };
    EnableLogs logs(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string prefix = std::string(c.name) + "/";
        MakeTexture(prefix + "0", 0, SIZE, SIZE, FULL_MIPS);
        Ogre::TexturePtr odd = MakeTexture(prefix + "1", 1, c.width, c.height, c.mipmaps, c.format);
        ASSERT_EQ(c.mipmaps, odd->getNumMipmaps());
        MakeTexture(prefix + "2", 2, SIZE, SIZE, FULL_MIPS);
        MakeMaterial(prefix + "Material");
        Ogre::TexturePtr array = Define(prefix + "Material", prefix + "0," + prefix + "1," + prefix + "2");
        ASSERT_TRUE(array);

        RecordChecks checks;
        const std::string before = VarnTest::LogText();
        EXPECT_THROW(array->load(), Ogre::Exception);
        EXPECT_TRUE(RecordChecks::Checks().empty());
        EXPECT_FALSE(array->isLoaded());
        const std::string logged = VarnTest::LogSince(before);
        const std::string expected = std::string(c.reported) + " Array " + prefix +
                                     "Material_0_0_0, texture " + prefix + "1 (slice 1) does not match " +
                                     prefix + "0";
        EXPECT_NE(std::string::npos, logged.find(std::string(SOURCE_FILE) + ":")) << logged;
        EXPECT_NE(std::string::npos, logged.find(expected)) << logged;

        // Loaded through its material, the unit catches the failure and
        // shows Ogre's warning texture.
        Ogre::MaterialPtr material =
            Ogre::MaterialManager::getSingleton().getByName(prefix + "Material", "General");
        ASSERT_TRUE(material);
        EXPECT_NO_THROW(material->load());
        Ogre::TextureUnitState* unit = material->getTechnique(0)->getPass(0)->getTextureUnitState(0);
        EXPECT_TRUE(unit->isTextureLoadFailing());
        EXPECT_FALSE(array->isLoaded());
        m_textures.clear();
        Ogre::MaterialManager::getSingleton().remove(material);
        Ogre::TextureManager::getSingleton().removeAll();
    }
}

// More mipmaps than the first texture are fine: the levels past the
// array's chain are left out.
TEST_F(ManualTextureArrayTest, ALongerMipChainFillsTheArraysLevels)
{
    MakeTexture("Longer/0", 0, SIZE, SIZE, 2);
    MakeTexture("Longer/1", 1, SIZE, SIZE, FULL_MIPS);
    MakeMaterial("Longer/Material");
    Ogre::TexturePtr array = Define("Longer/Material", "Longer/0,Longer/1");
    ASSERT_TRUE(array);
    RecordChecks checks;
    ASSERT_NO_THROW(array->load());
    EXPECT_TRUE(RecordChecks::Checks().empty());
    for (uint32_t level = 0; level <= 2; ++level)
    {
        EXPECT_TRUE(SliceHolds(array, 0, level, LevelColour(0, level)));
        EXPECT_TRUE(SliceHolds(array, 1, level, LevelColour(1, level)));
    }
}

TEST_F(ManualTextureArrayTest, AListedTextureThatCannotBeLoadedFailsTheLoad)
{
    MakeTexture("Present", 0, SIZE, SIZE, FULL_MIPS);
    MakeMaterial("Arrays/Missing");
    Ogre::TexturePtr array = Define("Arrays/Missing", "Present,Absent.png");
    ASSERT_TRUE(array);
    EXPECT_THROW(array->load(), Ogre::Exception);
    EXPECT_FALSE(array->isLoaded());
}

TEST_F(ManualTextureArrayTest, DestroyAdvancedTextureRemovesTheLoaderAndTheTexture)
{
    MakeThreeTextures("Gone");
    MakeMaterial("Arrays/Kept");
    MakeMaterial("Arrays/Gone");
    ASSERT_TRUE(Define("Arrays/Kept", "Gone0"));
    ASSERT_TRUE(Define("Arrays/Gone", "Gone0,Gone1"));
    m_textures.clear(); // the texture manager and the material hold them

    ASSERT_NE(nullptr, m_source->GetLoader("Arrays/Gone_0_0_0"));
    m_source->destroyAdvancedTexture("Arrays/Gone_0_0_0", "General");
    m_source->destroyAdvancedTexture("Arrays/Never_0_0_0", "General"); // unknown: nothing happens
    EXPECT_EQ(nullptr, m_source->GetLoader("Arrays/Gone_0_0_0"));
    EXPECT_FALSE(Ogre::TextureManager::getSingleton().getByName("Arrays/Gone_0_0_0", "General"));

    // The other array is left alone.
    ASSERT_NE(nullptr, m_source->GetLoader("Arrays/Kept_0_0_0"));
    EXPECT_EQ(Names{"Gone0"}, m_source->GetLoader("Arrays/Kept_0_0_0")->GetTextures());
    Ogre::TexturePtr kept = Ogre::TextureManager::getSingleton().getByName("Arrays/Kept_0_0_0", "General");
    ASSERT_TRUE(kept);
    kept->load();
    EXPECT_EQ(1u, kept->getDepth());
    EXPECT_TRUE(SliceHolds(kept, 0, 0, LevelColour(0, 0)));
}

TEST_F(ManualTextureArrayTest, AnArrayMadeAgainAfterItsTextureWentKeepsItsLoader)
{
    MakeThreeTextures("Again");
    MakeMaterial("Arrays/Again");
    ASSERT_TRUE(Define("Arrays/Again", "Again0,Again1"));
    Ogre::OgreManualTextureArrayLoader* loader = m_source->GetLoader("Arrays/Again_0_0_0");
    ASSERT_NE(nullptr, loader);

    // The texture leaves Ogre's manager behind the source's back (a resource
    // group cleared); the material is compiled again with another list.
    m_textures.clear();
    Ogre::TextureManager::getSingleton().remove("Arrays/Again_0_0_0", "General");
    Ogre::TexturePtr array = Define("Arrays/Again", "Again2");
    ASSERT_TRUE(array);
    EXPECT_EQ(loader, m_source->GetLoader("Arrays/Again_0_0_0")) << "the existing entry stays";
    array->load();
    EXPECT_EQ(2u, array->getDepth());
    EXPECT_TRUE(SliceHolds(array, 1, 0, LevelColour(1, 0)));
}
} // namespace
