#include "varn/gui/GuiManager.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/GuiMovie.h"
#include "varn/gui/GuiSolidRing.h"
#include "varn/gui/GuiTextBox.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/gui/script/cmd/GuiScriptCommands.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreException.h>
#include <OgreGpuProgramManager.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>

namespace Varn
{
namespace
{
GuiManager* g_manager = nullptr;
}

void GuiManager::CreateInstance()
{
    if (g_manager != nullptr)
        return;
    GuiDatabase::CreateInstance();
    Dictionary::CreateInstance();
    g_manager = new GuiManager();
}

void GuiManager::DestroyInstance()
{
    if (g_manager != nullptr)
    {
        g_manager->m_navStack.SetInputQueue(nullptr);
        g_manager->m_inputQueue.reset();
    }
    Dictionary::DestroyInstance();
    GuiDatabase::DestroyInstance();
    delete g_manager;
    g_manager = nullptr;
}

GuiManager* GuiManager::Instance()
{
    return g_manager;
}

SharedPtr<GuiDef> GuiCommonItemFactory::CreateDefinition(const UtfString& name, const PTree& node)
{
    const UtfString type = node.GetValue("type", UtfString());
    SharedPtr<GuiDef> definition;
    if (type == "image")
        definition = MakeShared<GuiImageDef>(name);
    else if (type == "movie")
        definition = MakeShared<GuiMovieDef>(name);
    else if (type == "text_line")
        definition = MakeShared<GuiTextLineDef>(name);
    else if (type == "text_box")
        definition = MakeShared<GuiTextBoxDef>(name);
    else if (type == "bar")
        definition = MakeShared<GuiBarDef>(name);
    else if (type == "quad")
        definition = MakeShared<GuiQuadDef>(name);
    else if (type == "polyline")
        definition = MakeShared<GuiPolylineDef>(name);
    else if (type == "polyline_no_texture")
        definition = MakeShared<GuiPolylineNoTextureDef>(name);
    else if (type == "solid_ring")
        definition = MakeShared<GuiSolidRingDef>(name);
    else if (type == "group")
        definition = MakeShared<GuiGroupDef>(name);
    else if (type == "circle_bar")
        definition = MakeShared<GuiCircleBarDef>(name);
    else
    {
        // The type comes from a data file: a logged error, no definition.
        GuiUtils::LogOptional("Incorrect factory was used! (type \"" + type + "\")", VARN_SOURCE, __LINE__);
        return SharedPtr<GuiDef>();
    }
    if (definition)
        definition->Load(node);
    return definition;
}

GuiItemPtr GuiCommonItemFactory::CreateItem(const GuiDef& definition, const UtfString& name, GuiScene* scene)
{
    const UtfString& type = definition.GetType();
    if (type == "group")
        return MakeUnique<GuiGroup>(definition, name, scene);
    if (type == "root_group")
        return MakeUnique<GuiRootGroup>(definition, name, scene);
    if (type == "image")
        return MakeUnique<GuiImage>(definition, name, scene);
    if (type == "quad")
        return MakeUnique<GuiQuad>(definition, name, scene);
    if (type == "polyline")
        return MakeUnique<GuiPolyline>(definition, name, scene);
    if (type == "polyline_no_texture")
        return MakeUnique<GuiPolylineNoTexture>(definition, name, scene);
    if (type == "text_line")
        return MakeUnique<GuiTextLine>(definition, name, scene);
    if (type == "text_box")
        return MakeUnique<GuiTextBox>(definition, name, scene);
    if (type == "bar")
        return MakeUnique<GuiBar>(definition, name, scene);
    if (type == "circle_bar")
        return MakeUnique<GuiCircleBar>(definition, name, scene);
    if (type == "solid_ring")
        return MakeUnique<GuiSolidRing>(definition, name, scene);
    if (type == "movie")
        return MakeUnique<GuiMovie>(definition, name, scene);
    // Kinds whose items this build does not make yet: the manager reports it.
    return GuiItemPtr();
}

GuiManager::GuiManager() : m_inputQueue(new GuiInputQueue(InputContextWin32::Instance(), &m_navStack))
{
    m_navStack.SetInputQueue(m_inputQueue.get());
    const SharedPtr<GuiFactory> common = MakeShared<GuiCommonItemFactory>();
    for (const char* type : {"image", "movie", "text_line", "text_box", "bar", "quad", "solid_ring",
                             "polyline", "polyline_no_texture", "circle_bar", "group", "root_group"})
        RegisterItemFactory(type, common);
    LoadDefaultEffects();
}

void GuiManager::LoadDefaultEffects()
{
    GuiDatabase* database = GuiDatabase::Instance();
    m_commandRegistry = database != nullptr ? database->GetScriptCommandRegistry().get() : nullptr;
    const Config* config = Config::Instance();
    if (m_commandRegistry == nullptr || config == nullptr)
        return;
    const IdString soundPlay("sound_play");
    GuiScriptCommandFactory* factory = m_commandRegistry->Find(soundPlay);
    if (factory == nullptr)
        return;
    for (GuiEvent event = 0; event < GUI_EVENT_COUNT; ++event)
    {
        UtfString sound;
        config->GetString(GuiEventName(event) + "Effect", sound, UtfString());
        if (sound.empty())
            continue;
        IntrusivePtr<GuiScriptCommandDef> definition = factory->CreateDef(soundPlay);
        auto* play = dynamic_cast<GuiScriptCommandSoundPlayDef*>(definition.get());
        if (play == nullptr)
            continue;
        play->m_sound = IdString(sound);
        m_defaultEffects[event] = definition;
    }
}

void GuiManager::PlayDefaultEffect(GuiEvent event, GuiItem& item) const
{
    const IntrusivePtr<GuiScriptCommandDef> effect = GetDefaultEffect(event);
    GuiScriptCommandFactory* factory =
        effect && m_commandRegistry != nullptr ? m_commandRegistry->Find(effect->GetName()) : nullptr;
    if (factory == nullptr)
        return;
    if (std::unique_ptr<GuiScriptCommand> command = factory->CreateCommand(*effect, &item))
        command->Step(0.0f);
}

void GuiManager::LoadStyles(const UtfString& groupName)
{
    GuiDatabase* database = GuiDatabase::Instance();
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (database == nullptr || groups == nullptr)
        return;
    static const char* const STYLES = "gui/styles.kvp";
    Ogre::DataStreamPtr stream;
    try
    {
        const bool inGroup = groups->resourceGroupExists(groupName.c_str()) &&
                             groups->resourceExists(groupName.c_str(), STYLES);
        if (inGroup)
            stream = groups->openResource(STYLES, groupName.c_str(), nullptr, false);
        else if (groups->resourceExistsInAnyGroup(STYLES))
            stream = groups->openResource(STYLES, Ogre::RGN_AUTODETECT, nullptr, false);
    }
    catch (const Ogre::Exception& e)
    {
        Log((UtfString("GUI Error: unable to open gui/styles.kvp: ") + e.getDescription().c_str()).c_str(),
            VARN_SOURCE, __LINE__);
        return;
    }
    if (!stream)
        return;
    OgreDataStream styles(stream);
    database->LoadStylesFromStream(styles);
}

void GuiManager::GetFontPrograms(const UtfString& fontName, UtfString& vertex, UtfString& fragment)
{
    const size_t size = fontName.size();
    const bool distanceField = size >= 2 && fontName[size - 2] == 'd' && fontName[size - 1] == 'f';
    vertex = distanceField ? "gui_text_vp" : "gui_vp";
    fragment = distanceField ? "gui_text_fp" : "gui_fp";
}

bool GuiManager::ApplyFontPrograms(Ogre::Material& material, const UtfString& fontName)
{
    UtfString vertex, fragment;
    GetFontPrograms(fontName, vertex, fragment);
    // Programs exist only once a render system is up.
    if (Ogre::GpuProgramManager::getSingletonPtr() == nullptr)
    {
        Log(("GUI Error: font material " + material.getName() + ": no render system for GPU programs")
                .c_str(),
            VARN_SOURCE, __LINE__);
        return false;
    }
    try
    {
        for (Ogre::Technique* technique : material.getTechniques())
            for (Ogre::Pass* pass : technique->getPasses())
            {
                pass->setDepthCheckEnabled(false);
                pass->setLightingEnabled(false);
            }
        Ogre::Technique* technique = material.getNumTechniques() > 0 ? material.getTechnique(0) : nullptr;
        Ogre::Pass* pass =
            technique != nullptr && technique->getNumPasses() > 0 ? technique->getPass(0) : nullptr;
        if (pass == nullptr)
        {
            Log(("GUI Error: font material " + material.getName() + " has no pass").c_str(), VARN_SOURCE,
                __LINE__);
            return false;
        }
        pass->setVertexProgram(vertex.c_str(), true);
        pass->setFragmentProgram(fragment.c_str(), true);
    }
    catch (const Ogre::Exception& e)
    {
        Log(("GUI Error: font material " + material.getName() + ": " + e.getDescription()).c_str(),
            VARN_SOURCE, __LINE__);
        return false;
    }
    MaterialValues values = GetMaterialValues(material);
    values.renderGroup = 200;
    values.renderGroupSet = true;
    SetMaterialValues(material, values);
    return true;
}

void GuiManager::LoadShaders(const IntrusivePtr<Font>& font)
{
    MaterialManager* materials = MaterialManager::GetInstance();
    if (!font || materials == nullptr)
        return;
    const UtfString& name = font->GetMaterialName();
    IntrusivePtr<Material> material = materials->FindMaterial(IdString(name).GetValue());
    if (material && material->IsLoaded())
        return;
    material = materials->Create(name);
    if (!material)
        return;
    const Ogre::MaterialPtr& ogreMaterial = material->GetOgreResource();
    if (ogreMaterial)
        ApplyFontPrograms(*ogreMaterial, font->GetName());
    materials->LoadAsync(IntrusivePtr<Resource>(material.get()));
}

IntrusivePtr<GuiScriptCommandDef> GuiManager::GetDefaultEffect(GuiEvent event) const
{
    auto it = m_defaultEffects.find(event);
    return it != m_defaultEffects.end() ? it->second : IntrusivePtr<GuiScriptCommandDef>();
}

GuiManager::~GuiManager()
{
    m_navStack.SetInputQueue(nullptr);
    m_inputQueue.reset();
    m_defaultEffects.clear();
    m_factories.clear();
}

void GuiManager::RegisterItemFactory(const UtfString& typeName, SharedPtr<GuiFactory> factory)
{
    if (m_factories.find(typeName) != m_factories.end())
        GuiUtils::LogOptional("Warning: ItemFactory for '" + typeName + "' is already registered",
                              VARN_SOURCE, __LINE__);
    m_factories[typeName] = std::move(factory);
}

GuiItemPtr GuiManager::CreateItem(const GuiDef& definition, const UtfString& name, GuiScene* scene)
{
    const UtfString& type = definition.GetType();
    auto it = m_factories.find(type);
    if (it == m_factories.end() || !it->second)
    {
        GuiUtils::LogOptional("GUI Error: Could not find proper GuiItem factory for item '" + type + "'!",
                              VARN_SOURCE, __LINE__);
        return GuiItemPtr();
    }
    GuiItemPtr item = it->second->CreateItem(definition, name, scene);
    if (!item)
        GuiUtils::LogOptional("GUI Error: Could not create " + type + " item: " + name, VARN_SOURCE,
                              __LINE__);
    return item;
}

void GuiManager::SetPopupManager(PopupManager* popupManager)
{
    m_popupManager.store(popupManager, std::memory_order_release);
}

PopupManager* GuiManager::GetPopupManager() const
{
    return m_popupManager.load(std::memory_order_acquire);
}

PopupDesc GuiManager::ShowPopup(const char* templateGui, const char* contentGui, bool flag)
{
    PopupManager* popups = GetPopupManager();
    if (popups == nullptr)
    {
        // A popup asked for before the rendering state is up has nowhere to
        // go: the caller gets a request that was never shown.
        Log((UtfString("GUI Error: no popup manager for popup ") +
             (templateGui != nullptr ? templateGui : ""))
                .c_str(),
            VARN_SOURCE, __LINE__);
        return PopupDesc();
    }
    return popups->ShowPopup(templateGui != nullptr ? templateGui : "",
                             contentGui != nullptr ? contentGui : "", flag);
}

void GuiManager::ClosePopup(int32_t popupId)
{
    if (PopupManager* popups = GetPopupManager())
        popups->ClosePopup(popupId);
}

void GuiManager::ReleasePopupFocus(int32_t popupId)
{
    if (PopupManager* popups = GetPopupManager())
        popups->ReleasePopupFocus(popupId);
}

void GuiManager::UpdatePopups(float dt)
{
    if (PopupManager* popups = GetPopupManager())
        popups->Tick(dt);
}

int32_t GuiManager::RegisterCursor(float priority, const UtfString& name)
{
    return m_cursors.Register(priority, name);
}

void GuiManager::ShowCursor(int32_t id)
{
    m_cursors.Show(id);
}

void GuiManager::HideCursor(int32_t id)
{
    m_cursors.Hide(id);
}

void GuiManager::ReleaseCursor(int32_t id)
{
    m_cursors.Release(id);
}

void GuiManager::AttachCursors(GuiScene* scene, const UtfString& definitionName)
{
    m_cursors.Attach(scene, definitionName);
}

bool GuiManager::AreCursorsVisible() const
{
    return m_cursors.IsVisible();
}

void GuiManager::ShowCursors()
{
    m_cursors.ShowAll();
}

void GuiManager::HideCursors()
{
    m_cursors.HideAll();
}

void GuiManager::UpdateCursors(const Math::Vector2<float>& pointer)
{
    m_cursors.ProcessCommands();
    m_cursors.UpdatePositions(pointer);
}

void GuiManager::UpdateInput(float dt)
{
    if (m_inputQueue)
        m_inputQueue->Update(dt);
}
} // namespace Varn
