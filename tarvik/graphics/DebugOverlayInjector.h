#pragma once
// Debug texts over the frame: any game thread queues texts at a screen
// position (AddText) or labels at a world point (AddLabel), each with a
// colour and an optional text style; the thread that writes the GUI frame
// turns what was queued into text items of an overlay GUI scene of its own
// (Flush) and writes that scene's render data into the same GUI state as the
// main GUI (Update), so the texts show on top of the frame until the next
// flush replaces them. One mutex guards the queues and the overlay scene.
// Meant for a few debug lines: every flush rebuilds all items.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace Varn
{
class GuiGroup;
class GuiScene;
class GuiSceneState;
class GuiTextBoxDef;
class World;
struct GuiMatrix4;
} // namespace Varn

namespace Tarvik
{
class DebugOverlayInjector
{
public:
    struct TextItem
    {
        Varn::UtfString m_style;
        float m_colour[4];
        Varn::UtfString m_text;
        float m_position[2];
    };
    struct LabelItem
    {
        Varn::UtfString m_style;
        float m_colour[4];
        Varn::UtfString m_text;
        float m_worldPosition[3];
    };

    // Made on first use; any thread.
    static DebugOverlayInjector& GetInstance();

    // Any thread. The style is taken over (the caller's string is left
    // empty); empty: the definition's style "debug_white".
    void AddText(const Varn::Math::Vector2<float>& position, const Varn::UtfString& text, const float colour[4],
                 Varn::UtfString& style);
    void AddLabel(const Varn::Math::Vector3<float>& worldPosition, const Varn::UtfString& text,
                  const float colour[4], Varn::UtfString& style);
    // One text per non-empty line of text, the first at (x, y), each next
    // lineHeight lower.
    void AddTextLines(float x, float y, float lineHeight, const Varn::UtfString& text, const float colour[4]);
    // Convenience forms without a style.
    void AddText(float x, float y, const Varn::UtfString& text, const float colour[4]);
    void AddLabel(const Varn::Math::Vector3<float>& worldPosition, const Varn::UtfString& text,
                  const float colour[4]);

    // Builds the overlay scene (again, when it exists) and, once, the item
    // definition. Until then only queuing works.
    void Init();
    // Replaces the previous items by those queued since: texts at their
    // positions, labels where each active camera of the world sees their
    // point (one item per camera that sees it). Without a world the labels
    // stay queued for a flush with one.
    void Flush(Varn::World* world);
    // Writes the overlay's render data into the state, sized and placed like
    // the main GUI scene. Nothing while there are no items.
    void Update(float seconds, Varn::GuiSceneState& state, const Varn::Math::Vector2<float>& screenSize,
                const Varn::GuiMatrix4& screenTransform);
    // A GUI frame's share: Update sized and placed like the main scene, then
    // Flush for the world (or none).
    void WriteFrame(float seconds, Varn::GuiSceneState& state, const Varn::GuiScene& mainScene, Varn::World* world);
    // Destroys the overlay scene and the definition; queuing goes on.
    void Shutdown();

    bool IsInitialised() const;
    size_t GetQueuedTextCount() const;
    size_t GetQueuedLabelCount() const;
    // The overlay's root "debug_screen" (null before Init); for tests.
    Varn::GuiGroup* GetRoot() const { return m_root; }

    ~DebugOverlayInjector();

private:
    DebugOverlayInjector() = default;
    void CreateItem(const Varn::UtfString& style, const float colour[4], const Varn::UtfString& text,
                    const Varn::Math::Vector2<float>* position, const Varn::Math::Vector2<float>* fraction);

    std::unique_ptr<Varn::GuiTextBoxDef> m_itemDef;
    std::unique_ptr<Varn::GuiScene> m_scene;
    Varn::GuiGroup* m_root = nullptr;
    Varn::Vector<TextItem> m_texts;
    Varn::Vector<LabelItem> m_labels;
    mutable std::mutex m_mutex;
};
} // namespace Tarvik
