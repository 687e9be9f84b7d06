#include "tarvik/graphics/DebugOverlayInjector.h"

#include "varn/entity/Camera.h"
#include "varn/entity/World.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiItemDef.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace Tarvik
{
namespace
{
constexpr float OVERLAY_ROOT_SIZE = 1000.0f;
constexpr float OVERLAY_ITEM_MAX_SIZE = 1920.0f;
} // namespace

DebugOverlayInjector& DebugOverlayInjector::GetInstance()
{
    static DebugOverlayInjector instance;
    return instance;
}

DebugOverlayInjector::~DebugOverlayInjector()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_root = nullptr;
    m_scene.reset();
    m_itemDef.reset();
}

void DebugOverlayInjector::AddText(const Varn::Math::Vector2<float>& position, const Varn::UtfString& text,
                                   const float colour[4], Varn::UtfString& style)
{
    TextItem item;
    item.m_style = std::move(style);
    style.clear();
    std::copy(colour, colour + 4, item.m_colour);
    item.m_text = text;
    item.m_position[0] = position.x;
    item.m_position[1] = position.y;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.push_back(std::move(item));
}

void DebugOverlayInjector::AddLabel(const Varn::Math::Vector3<float>& worldPosition, const Varn::UtfString& text,
                                    const float colour[4], Varn::UtfString& style)
{
    LabelItem item;
    item.m_style = std::move(style);
    style.clear();
    std::copy(colour, colour + 4, item.m_colour);
    item.m_text = text;
    item.m_worldPosition[0] = worldPosition.x;
    item.m_worldPosition[1] = worldPosition.y;
    item.m_worldPosition[2] = worldPosition.z;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_labels.push_back(std::move(item));
}

void DebugOverlayInjector::AddText(float x, float y, const Varn::UtfString& text, const float colour[4])
{
    Varn::UtfString style;
    AddText(Varn::Math::Vector2<float>(x, y), text, colour, style);
}

void DebugOverlayInjector::AddLabel(const Varn::Math::Vector3<float>& worldPosition, const Varn::UtfString& text,
                                    const float colour[4])
{
    Varn::UtfString style;
    AddLabel(worldPosition, text, colour, style);
}

void DebugOverlayInjector::AddTextLines(float x, float y, float lineHeight, const Varn::UtfString& text,
                                        const float colour[4])
{
    const std::string all(text.c_str());
    size_t start = 0;
    while (start < all.size())
    {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        if (end > start)
        {
            AddText(x, y, Varn::UtfString(all.substr(start, end - start).c_str()), colour);
            y += lineHeight;
        }
        start = end + 1;
    }
}

void DebugOverlayInjector::Init()
{
    // The lock as well: the GUI frame that flushes and updates may be
    // written by another thread than the one that sets the overlay up.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_root = nullptr;
    m_scene.reset(new Varn::GuiScene(false));
    m_root = m_scene->CreateEmptyInstance("debug_screen",
                                          Varn::Math::Vector2<float>(OVERLAY_ROOT_SIZE, OVERLAY_ROOT_SIZE), 0.0f);
    if (m_root != nullptr)
        m_root->SetRefresh(2);
    if (!m_itemDef)
    {
        m_itemDef.reset(new Varn::GuiTextBoxDef("debug_overlay_item_def"));
        m_itemDef->m_translate = false;
        m_itemDef->m_maxSize[0] = OVERLAY_ITEM_MAX_SIZE;
        m_itemDef->m_maxSize[1] = OVERLAY_ITEM_MAX_SIZE;
        m_itemDef->SetStyleName("debug_white");
    }
}

void DebugOverlayInjector::Shutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_root = nullptr;
    m_scene.reset();
    m_itemDef.reset();
}

bool DebugOverlayInjector::IsInitialised() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_root != nullptr;
}

size_t DebugOverlayInjector::GetQueuedTextCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts.size();
}

size_t DebugOverlayInjector::GetQueuedLabelCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_labels.size();
}

void DebugOverlayInjector::CreateItem(const Varn::UtfString& style, const float colour[4],
                                      const Varn::UtfString& text, const Varn::Math::Vector2<float>* position,
                                      const Varn::Math::Vector2<float>* fraction)
{
    Varn::GuiItem* item = m_root->CreateAutoNamedItem(*m_itemDef, nullptr);
    auto* line = dynamic_cast<Varn::GuiTextLine*>(item);
    if (line == nullptr)
        return;
    line->SetColor(colour);
    line->RebuildGeometry();
    line->ApplyAlpha();
    line->SetText(text);
    if (position != nullptr)
    {
        line->SetPosition2D(*position);
        line->UpdateTransform();
    }
    if (fraction != nullptr)
        line->SetRelativePosition(*fraction);
    if (!style.empty())
        line->SetStyle(style);
}

void DebugOverlayInjector::Flush(Varn::World* world)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_root == nullptr || !m_itemDef)
        return;
    // The previous frame's items go at once.
    const size_t previous = m_root->GetChildList().size();
    for (size_t i = 0; i < previous && !m_root->GetChildList().empty(); ++i)
        m_root->RemoveChild(m_root->GetChildList().front());

    for (const TextItem& text : m_texts)
    {
        const Varn::Math::Vector2<float> position(text.m_position[0], text.m_position[1]);
        CreateItem(text.m_style, text.m_colour, text.m_text, &position, nullptr);
    }
    m_texts.clear();

    if (world == nullptr || m_labels.empty())
        return;
    if (Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager())
    {
        Varn::Vector<const Varn::CameraProxy*> cameras;
        proxies->GetCameraProxies(cameras);
        for (const Varn::CameraProxy* proxy : cameras)
        {
            if (proxy == nullptr || !proxy->IsActive())
                continue;
            Varn::IntrusivePtr<Varn::_Camera> camera = Varn::_Camera::MakeForWorld(*world, proxy->GetEntity());
            if (!camera)
                continue;
            for (const LabelItem& label : m_labels)
            {
                Varn::Math::Vector2<float> screen;
                const Varn::Math::Vector3<float> point(label.m_worldPosition[0], label.m_worldPosition[1],
                                                       label.m_worldPosition[2]);
                if (!camera->WorldToScreen(screen, point) || screen.x < 0.0f || screen.x > 1.0f ||
                    screen.y < 0.0f || screen.y > 1.0f)
                    continue;
                CreateItem(label.m_style, label.m_colour, label.m_text, nullptr, &screen);
            }
        }
    }
    m_labels.clear();
}

void DebugOverlayInjector::Update(float seconds, Varn::GuiSceneState& state,
                                  const Varn::Math::Vector2<float>& screenSize,
                                  const Varn::GuiMatrix4& screenTransform)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_root == nullptr || m_root->GetChildList().empty())
        return;
    m_root->SetSize(screenSize);
    m_scene->SetScreenSize(screenSize);
    m_scene->SetProjection(screenTransform);
    m_scene->Update(seconds, state);
}

void DebugOverlayInjector::WriteFrame(float seconds, Varn::GuiSceneState& state, const Varn::GuiScene& mainScene,
                                      Varn::World* world)
{
    Update(seconds, state, mainScene.GetScreenSize(), mainScene.GetProjection());
    Flush(world);
}
} // namespace Tarvik
