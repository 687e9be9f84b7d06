#pragma once
// The definition of a whole GUI screen: a group whose children are the
// screen's top-level items, with its priority, navigation, navigation events
// and shortcuts. Read from the "GUI" block of a "*.gui" file, or made from a
// registered template by a "GUI_Instance" block; written back as either.
#include "varn/container/Map.h"
#include "varn/gui/GuiNavigation.h"
#include "varn/gui/definition/GuiGroupDef.h"

namespace Varn
{
class GuiRootGroupDef : public GuiGroupDef
{
public:
    // Events and shortcuts are held in key order, so that a screen is
    // written the same way every time.
    using EventMap = Map<UtfString, Map<GuiEvent, UtfString>>;
    using ShortcutMap = Map<GuiNavInput, UtfString>;

    explicit GuiRootGroupDef(const UtfString& name);
    GuiRootGroupDef(const GuiRootGroupDef& other) = default;

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CopyFrom(const GuiDef& other) override;
    // Reads a "GUI" block. False when "id", "width" or "height" is missing
    // or two items share a name (each logged).
    bool Load(const PTree& block) override;
    // Appends a "GUI" block, or a "GUI_Instance" block for a screen made
    // from a template.
    void Save(PTree& parent) const override;
    // A root is written only by Save.
    void SaveProperties(PTree& block) const override;

    // Logs each of "id", "width" and "height" that the block lacks; false
    // when one is missing.
    static bool CheckRequiredFields(const PTree& block);
    // Applies an instance block (its id, priority and overrides) to the
    // "GUI" block a template was written into.
    static void ApplyInstanceOverrides(PTree& guiBlock, const PTree& instanceBlock);

    const EventMap& GetEvents() const { return m_events; }
    const ShortcutMap& GetShortcuts() const { return m_shortcuts; }
    const GuiNavigation& GetNavigation() const { return m_navigation; }

    float m_priority;
    bool m_fullScreen;
    UtfString m_scene;
    ShortcutMap m_shortcuts;
    GuiNavigation m_navigation;
    EventMap m_events;
    UtfString m_prototypeName;

private:
    void LoadEvents(const PTree& events);
    void LoadShortcuts(const PTree& shortcuts);
    void SaveDefinition(PTree& parent) const;
    void SaveInstance(PTree& parent) const;
};
} // namespace Varn
