#include "varn/gui/GuiDatabase.h"

#include "varn/base/Errors.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/gui/script/cmd/GuiScriptCommands.h"

namespace Varn
{
namespace
{
GuiDatabase* g_guiDatabase = nullptr;

using DatabaseLock = std::lock_guard<std::recursive_mutex>;

SharedPtr<GuiDef> MakeDefinition(const UtfString& name, const UtfString& type)
{
    if (type == "image")
        return MakeShared<GuiImageDef>(name);
    if (type == "movie")
        return MakeShared<GuiMovieDef>(name);
    if (type == "bar")
        return MakeShared<GuiBarDef>(name);
    if (type == "text_line")
        return MakeShared<GuiTextLineDef>(name);
    if (type == "text_box")
        return MakeShared<GuiTextBoxDef>(name);
    if (type == "group")
        return MakeShared<GuiGroupDef>(name);
    if (type == "root_group")
        return MakeShared<GuiRootGroupDef>(name);
    if (type == "quad")
        return MakeShared<GuiQuadDef>(name);
    if (type == "polyline")
        return MakeShared<GuiPolylineDef>(name);
    if (type == "polyline_no_texture")
        return MakeShared<GuiPolylineNoTextureDef>(name);
    if (type == "solid_ring")
        return MakeShared<GuiSolidRingDef>(name);
    if (type == "circle_bar")
        return MakeShared<GuiCircleBarDef>(name);
    return SharedPtr<GuiDef>();
}
} // namespace

const UtfString GuiDatabase::INVALID_STREAM = "ERROR:InvalidStream";

void GuiDatabase::CreateInstance()
{
    if (g_guiDatabase == nullptr)
        g_guiDatabase = new GuiDatabase();
}

void GuiDatabase::DestroyInstance()
{
    delete g_guiDatabase;
    g_guiDatabase = nullptr;
}

GuiDatabase* GuiDatabase::Instance()
{
    return g_guiDatabase;
}

GuiDatabase::GuiDatabase() : m_commandRegistry(MakeShared<GuiScriptCommandFactories>())
{
    const SharedPtr<GuiScriptCommandFactory> anim = MakeShared<GuiScriptCommandAnimFactory>();
    m_commandRegistry->Register("gui_play_anim", anim);
    m_commandRegistry->Register("gui_play_stop", anim);
    m_commandRegistry->Register("wait", MakeShared<GuiScriptCommandWaitFactory>());
    m_commandRegistry->Register("sound_play", MakeShared<GuiScriptCommandSoundPlayFactory>());
    m_commandRegistry->Register("set_visible", MakeShared<GuiScriptCommandSetVisibleFactory>());
    m_commandRegistry->Register("play_movie", MakeShared<GuiScriptCommandPlayMovieFactory>());
}

GuiDatabase::~GuiDatabase()
{
    m_commandRegistry.Reset();
    m_styles.clear();
    m_definitions.clear();
}

UtfString GuiDatabase::LoadFromStream(SeekableStream& stream)
{
    PTree tree;
    PTreeReaderKvp(tree).Read(stream);
    return ParseDefinitions(tree);
}

UtfString GuiDatabase::ParseDefinitions(const PTree& tree)
{
    DatabaseLock lock(m_lock);
    if (const PTree* block = tree.FindChild("GUI"))
        return ParseGuiBlock(*block);
    if (const PTree* block = tree.FindChild("GUI_Instance"))
        return ParseInstanceBlock(*block);
    GuiUtils::LogOptional("Warning: Unable to parse GUI data", VARN_SOURCE, __LINE__);
    return INVALID_STREAM;
}

UtfString GuiDatabase::ParseGuiBlock(const PTree& block)
{
    return RegisterRoot(block, UtfString());
}

UtfString GuiDatabase::RegisterRoot(const PTree& block, const UtfString& prototypeName)
{
    if (!GuiRootGroupDef::CheckRequiredFields(block))
        return UtfString();
    SharedPtr<GuiRootGroupDef> root = CreateRootDefinition(block.GetValue("id", ""));
    root->Load(block);
    if (!prototypeName.empty())
        root->m_prototypeName = prototypeName;
    return root->GetName();
}

UtfString GuiDatabase::ParseInstanceBlock(const PTree& block)
{
    const UtfString templateId = block.GetValue("template_id", "");
    // The template comes from data: one that is not registered is an error
    // of the data set, and nothing is registered for the instance.
    const auto found = m_definitions.find(templateId);
    if (found == m_definitions.end())
    {
        GuiUtils::LogOptional("Unable to find gui definition by name: " + templateId, VARN_SOURCE, __LINE__);
        return UtfString();
    }
    PTree written;
    found->second->Save(written);
    PTree& gui = written.GetOrAddChild("GUI");
    GuiRootGroupDef::ApplyInstanceOverrides(gui, block);
    return RegisterRoot(gui, templateId);
}

SharedPtr<GuiRootGroupDef> GuiDatabase::CreateRootDefinition(const UtfString& name)
{
    DatabaseLock lock(m_lock);
    SharedPtr<GuiDef>& slot = m_definitions[name];
    if (slot)
    {
        GuiUtils::LogOptional("Error: Gui definition name is already taken.", VARN_SOURCE, __LINE__);
        return MakeShared<GuiRootGroupDef>("error");
    }
    SharedPtr<GuiRootGroupDef> root = MakeShared<GuiRootGroupDef>(name);
    slot = root;
    return root;
}

SharedPtr<GuiDef> GuiDatabase::CreateDefinition(const UtfString& name, const UtfString& type)
{
    DatabaseLock lock(m_lock);
    const bool taken = m_definitions.find(name) != m_definitions.end();
    if (taken)
    {
        GuiUtils::LogOptional("Error: Gui definition name is already taken: " + name, VARN_SOURCE, __LINE__);
        GuiUtils::LogOptional("Warning: It will not be stored in GuiDatabase! #memLeak", VARN_SOURCE,
                              __LINE__);
    }
    SharedPtr<GuiDef> definition = MakeDefinition(taken ? UtfString("error") : name, type);
    if (definition && !taken)
        m_definitions[name] = definition;
    return definition;
}

GuiDef* GuiDatabase::GetDefinition(const UtfString& name)
{
    DatabaseLock lock(m_lock);
    const auto found = m_definitions.find(name);
    if (found != m_definitions.end())
        return found->second.get();
    GuiUtils::LogOptional("Unable to find gui definition by name: " + name, VARN_SOURCE, __LINE__);
    VARN_CHECK(!"Unable to find gui definition");
    static const SharedPtr<GuiImageDef> placeholder = MakeShared<GuiImageDef>("error");
    return placeholder.get();
}

bool GuiDatabase::HasDefinition(const UtfString& name) const
{
    DatabaseLock lock(m_lock);
    return m_definitions.find(name) != m_definitions.end();
}

void GuiDatabase::LogMissingStyle(const UtfString& name) const
{
    GuiUtils::LogOptional("Style with name " + name + "doesn't exist", VARN_SOURCE, __LINE__);
}

IntrusivePtr<GuiTextStyleDef> GuiDatabase::GetTextStyle(const UtfString& name) const
{
    DatabaseLock lock(m_lock);
    const auto found = m_styles.find(name);
    if (found != m_styles.end())
        return found->second;
    LogMissingStyle(name);
    return IntrusivePtr<GuiTextStyleDef>();
}

IntrusivePtr<GuiTextStyleDef> GuiDatabase::CopyTextStyle(const UtfString& name) const
{
    DatabaseLock lock(m_lock);
    const auto found = m_styles.find(name);
    if (found != m_styles.end())
        return GuiTextStyleDef::Clone(*found->second);
    LogMissingStyle(name);
    return IntrusivePtr<GuiTextStyleDef>();
}

IntrusivePtr<GuiTextStyleDef> GuiDatabase::CreateTextStyle(const UtfString& name) const
{
    DatabaseLock lock(m_lock);
    if (m_styles.find(name) != m_styles.end())
    {
        GuiUtils::LogOptional("Style with name " + name + " already exist!", VARN_SOURCE, __LINE__);
        return IntrusivePtr<GuiTextStyleDef>();
    }
    return IntrusivePtr<GuiTextStyleDef>(new GuiTextStyleDef());
}

void GuiDatabase::SetTextStyle(const UtfString& name, const IntrusivePtr<GuiTextStyleDef>& style)
{
    DatabaseLock lock(m_lock);
    m_styles[name] = style;
}

void GuiDatabase::LoadStylesFromStream(SeekableStream& stream)
{
    PTree tree;
    PTreeReaderKvp(tree).Read(stream);
    DatabaseLock lock(m_lock);
    for (const PTree::Child& block : tree)
    {
        IntrusivePtr<GuiTextStyleDef> style(new GuiTextStyleDef());
        style->Load(block.second);
        m_styles[block.first] = style;
    }
}

SharedPtr<GuiScriptCommandFactories> GuiDatabase::GetScriptCommandRegistry() const
{
    DatabaseLock lock(m_lock);
    return m_commandRegistry;
}
} // namespace Varn
