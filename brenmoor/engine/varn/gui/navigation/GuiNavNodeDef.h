#pragma once
// Navigation node definitions: one per entry of a navigation block's
// "nodes", of the type its value names. A definition keeps the keys of its
// entry so that it writes them back as read; the navigation machine reads
// the type-specific keys from them.
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/data/PTreeValues.h"
#include "varn/gui/GuiNavigation.h"
#include "varn/gui/script/GuiScriptDef.h"

#include <cstdint>

namespace Varn
{
constexpr int32_t GUI_NAV_NODE_COUNT = 6;

class GuiNavNodeDef
{
public:
    enum Type : uint8_t
    {
        BUTTON = 0,
        SCROLL_LIST = 1,
        SLIDER = 2,
        TAB = 3,
        TAB_HEADER = 4,
        EXIT = 5,
        TYPE_COUNT = 6
    };

    GuiNavNodeDef(uint8_t type, const UtfString& name, const PTree& tree);
    GuiNavNodeDef(const GuiNavNodeDef& other) = default;
    virtual ~GuiNavNodeDef() = default;
    // A copy of the same class; nodes keep their own.
    virtual SharedPtr<GuiNavNodeDef> Clone() const = 0;

    // The definition of the tree's type name ("button" ... "exit"), or null.
    static SharedPtr<GuiNavNodeDef> Create(const UtfString& name, const PTree& tree);
    // Exact comparison with each type name in order.
    static bool ParseType(const UtfString& text, uint8_t& out);
    static const UtfString& TypeName(uint8_t type);

    // Sets the tree's value to the type name, then writes the node's keys.
    virtual void Save(PTree& tree) const;

    int32_t GetType() const { return m_type; }
    const UtfString& GetName() const { return m_name; }
    bool GetDefaultEffects() const { return m_defaultEffects; }
    const GuiScriptDefMap& GetScripts() const { return *m_scripts; }
    // The entry's other keys, as read.
    const PTree& GetProperties() const { return m_properties; }

protected:
    uint8_t m_type;
    UtfString m_name;
    bool m_defaultEffects;
    IntrusivePtr<GuiScriptDefMap> m_scripts;
    PTree m_properties;
};

class GuiButtonDef : public GuiNavNodeDef
{
public:
    GuiButtonDef(const UtfString& name, const PTree& tree);
    SharedPtr<GuiNavNodeDef> Clone() const override;
    const UtfString& GetPopupGuiId() const { return m_popupGuiId; }
    const UtfString& GetPopupConfirmationNode() const { return m_popupConfirmationNode; }

protected:
    GuiButtonDef(uint8_t type, const UtfString& name, const PTree& tree);

private:
    UtfString m_popupGuiId;
    UtfString m_popupConfirmationNode;
};

// The base of the two node kinds that hold a navigation of their own in
// their "navigation" child.
class GuiNestedNavNodeDef : public GuiNavNodeDef
{
public:
    GuiNestedNavNodeDef(uint8_t type, const UtfString& name, const PTree& tree);
    void Save(PTree& tree) const override;
    const GuiNavigation& GetNavigation() const { return m_navigation; }

private:
    GuiNavigation m_navigation;
    bool m_hasNavigation;
};

class GuiScrollListDef : public GuiNestedNavNodeDef
{
public:
    // "auto" tickers, "buttons" lists that screens fill, "custom" lists with
    // their navigation in the file.
    enum ListType : int32_t
    {
        LIST_AUTO = 0,
        LIST_BUTTONS = 1,
        LIST_CUSTOM = 2
    };

    GuiScrollListDef(const UtfString& name, const PTree& tree);
    SharedPtr<GuiNavNodeDef> Clone() const override;
    void Save(PTree& tree) const override;
    static const UtfString& ListTypeName(int32_t type);

    bool m_horizontal;
    bool m_loop;
    bool m_linearAnimation;
    // Kept and written back; the list does not read it.
    bool m_autoScroll;
    float m_spacing;
    int32_t m_itemsNumber;
    int32_t m_framesNumber;
    float m_buttonDelay;
    int32_t m_listType;
};

class GuiSliderNodeDef : public GuiNavNodeDef
{
public:
    GuiSliderNodeDef(const UtfString& name, const PTree& tree);
    SharedPtr<GuiNavNodeDef> Clone() const override;
    void Save(PTree& tree) const override;

    bool m_horizontal;
    float m_min;
    float m_max;
    // The step of one direction input.
    float m_change;
    // The value the slider starts at.
    float m_default;
};

// One sub-tab of a tab: its name and the navigation of its group.
struct GuiSubTabDef
{
    UtfString m_name;
    GuiNavigation m_navigation;
};

// A tab: its "buttons" block holds the header buttons' navigation, its
// "subtabs" block one child valued "subtab" per sub-tab. Both blocks are
// written back as read.
class GuiTabDef : public GuiNestedNavNodeDef
{
public:
    // Sub-tabs by the id of their name, compared as signed numbers.
    using SubTabDefs = Map<int32_t, GuiSubTabDef>;

    GuiTabDef(const UtfString& name, const PTree& tree);
    SharedPtr<GuiNavNodeDef> Clone() const override;

    const GuiNavigation& GetHeaderNavigation() const { return m_headerNavigation; }
    const SubTabDefs& GetSubTabDefs() const { return m_subTabDefs; }

private:
    GuiNavigation m_headerNavigation;
    SubTabDefs m_subTabDefs;
};

class GuiTabHeaderDef : public GuiButtonDef
{
public:
    GuiTabHeaderDef(const UtfString& name, const PTree& tree);
    SharedPtr<GuiNavNodeDef> Clone() const override;
    void Save(PTree& tree) const override;
    // "ERROR_MISSING_NODE" when the block names none.
    const UtfString& GetSubTab() const { return m_subTab; }

private:
    UtfString m_subTab;
};

class GuiExitNodeDef : public GuiNavNodeDef
{
public:
    GuiExitNodeDef(const UtfString& name, const PTree& tree);
    SharedPtr<GuiNavNodeDef> Clone() const override;
};
} // namespace Varn
