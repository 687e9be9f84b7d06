#include "varn/gui/GuiManager.h"

#include "varn/base/Errors.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/definition/GuiRootGroupDef.h"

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
        g_manager->m_inputQueue.reset();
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
    // Kinds whose items this build does not make yet: the manager reports it.
    return GuiItemPtr();
}

GuiManager::GuiManager() : m_inputQueue(new GuiInputQueue())
{
    const SharedPtr<GuiFactory> common = MakeShared<GuiCommonItemFactory>();
    for (const char* type : {"image", "movie", "text_line", "text_box", "bar", "quad", "solid_ring",
                             "polyline", "polyline_no_texture", "circle_bar", "group", "root_group"})
        RegisterItemFactory(type, common);
}

GuiManager::~GuiManager()
{
    m_inputQueue.reset();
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

void GuiManager::UpdatePopups(float dt)
{
    if (PopupManager* popups = GetPopupManager())
        popups->Tick(dt);
}

bool GuiManager::AreCursorsVisible() const
{
    return m_cursors.AreCursorsVisible();
}

void GuiManager::ShowCursors()
{
    m_cursors.ShowCursors();
}

void GuiManager::HideCursors()
{
    m_cursors.HideCursors();
}

void GuiManager::UpdateCursors(float x, float y)
{
    m_cursors.Update(x, y);
}

void GuiManager::GetCursorPosition(float& x, float& y) const
{
    m_cursors.GetPosition(x, y);
}

void GuiManager::UpdateInput(float dt)
{
    if (m_inputQueue)
        m_inputQueue->Update(dt);
}
} // namespace Varn
