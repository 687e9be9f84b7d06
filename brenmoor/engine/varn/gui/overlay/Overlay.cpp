#include "varn/gui/overlay/Overlay.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiUtils.h"

namespace Varn
{
Overlay::Overlay() : m_group(nullptr), m_shown(false), m_scene(nullptr) {}

Overlay::~Overlay() = default;

void Overlay::SetScene(GuiScene* scene)
{
    if (scene == m_scene)
        return;
    OnSceneChange(scene);
    if (scene != nullptr)
    {
        m_group = CreateGui(*scene);
        if (m_group == nullptr)
        {
            // Without its GUI the overlay still keeps its state; it has
            // nothing to draw in this scene.
            Log("m_group", VARN_SOURCE, __LINE__);
        }
        else
        {
            m_group->SetRefresh(GuiItem::REFRESH_ALWAYS);
            m_group->SetVisible(m_shown);
        }
    }
    else
    {
        m_group = nullptr;
        if (m_shown)
        {
            OnHide();
            m_shown = false;
        }
    }
    m_scene = scene;
}

void Overlay::Show()
{
    if (m_group != nullptr)
        m_group->SetVisible(true);
    if (!m_shown)
    {
        OnShow();
        m_shown = true;
    }
}

void Overlay::Hide()
{
    if (m_group != nullptr)
        m_group->SetVisible(false);
    if (m_shown)
    {
        OnHide();
        m_shown = false;
    }
}

void Overlay::OnShow() {}

void Overlay::OnHide() {}

void Overlay::OnSceneChange(GuiScene*) {}

GuiGroup* Overlay::CreateInstance(GuiScene& scene, const UtfString& definition, const UtfString& instanceName)
{
    GuiDatabase* database = GuiDatabase::Instance();
    if (database == nullptr || !database->HasDefinition(definition))
    {
        // The GUI data is outside input: a missing screen leaves the
        // overlay without a panel rather than stopping the program.
        Log(("Unable to find gui definition by name: " + definition).c_str(), VARN_SOURCE, __LINE__);
        return nullptr;
    }
    // An overlay that comes back to a scene it was built in before finds
    // its old panel there.
    if (scene.HasInstance(instanceName))
        scene.RemoveInstance(IdString(instanceName));
    return scene.CreateInstance(*database->GetDefinition(definition), instanceName, nullptr);
}
} // namespace Varn
