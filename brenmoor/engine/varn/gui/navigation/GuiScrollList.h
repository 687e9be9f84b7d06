#pragma once
// Scroll lists: four-state nodes that hold a navigation machine of their
// own, over the items of their "mask.content_group". Selecting the list
// hands the input to the inner machine; a selection move along the list's
// axis scrolls the content so that the selected item sits in the middle of
// the mask, clamped at both ends. "buttons" lists are filled by screens
// (SetItems) from names and an item template, "custom" lists carry their
// navigation in the GUI file, "auto" lists are tickers whose content runs
// through the mask without end. Optional scroll buttons step the view, and
// a "vertical_scroll_bar" with a thumb shows and drags it.
#include "varn/gui/navigation/GuiNavNode.h"
#include "varn/gui/navigation/GuiScrollButtons.h"

#include <utility>

namespace Varn
{
class GuiGroupDef;
class GuiScrollListDef;
class GuiTransformationAnimationDef;

class GuiScrollList : public GuiNavStateNode, public GuiNavMachineOwner
{
public:
    // An item template: the node kind of the items made from it (0 to 5)
    // and their group definition.
    using Template = std::pair<int32_t, const GuiGroupDef*>;

    GuiScrollList(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine, GuiGroup& mask,
                  GuiGroup& content);
    ~GuiScrollList() override;
    // The node kind's factory: a group without "mask" or without its
    // "content_group" is an error of the GUI data, logged, and gives no node.
    static SharedPtr<GuiNavNode> Create(const GuiNavNodeDef& definition, GuiGroup& item,
                                        GuiNavMachine& machine);

    bool OnInput(GuiInputCode code, const GuiInputDevice& device) override;
    bool OnPointer(const Math::Vector2<float>& position, const GuiTransformList& view) override;
    bool OnWheel(int16_t delta, const GuiTransformList& view) override;
    void RefreshState() override;
    bool HitTest(const Math::Vector2<float>& position, const GuiTransformList& view) const override;
    bool SetSelected(bool selected) override;
    bool IsCurrentStateDefined(bool forSelection) const override;

    // Fills a "buttons" list: one item a name (consecutive duplicates are
    // made once), labelled by the label at the name's position, from the
    // template at its position when there is one a name, else the first.
    void SetItems(const Vector<UtfString>& names, const Vector<UtfString>& labels,
                  const Vector<Template>& templates);
    void SetItems(const Vector<UtfString>& names, const Vector<UtfString>& labels,
                  const Template& buttonTemplate);
    void SetItems(const Vector<UtfString>& names, const Template& buttonTemplate);
    // Items shown at once ("items_number") and the gap between them, for
    // the next SetItems.
    void SetItemsPerView(int32_t count) { m_itemsNumber = count; }
    void SetSpacing(float spacing) { m_spacing = spacing; }
    // A list that a screen builds inside another list has no settings of
    // its own in the GUI file: the screen gives them before it fills it.
    void SetListType(int32_t listType) { m_listType = listType; }
    void SetHorizontal(bool horizontal) { m_horizontal = horizontal; }
    void SetLoop(bool loop) { m_loop = loop; }
    int32_t GetItemsPerView() const { return m_itemsNumber; }
    float GetSpacing() const { return m_spacing; }
    // Also greys the scroll buttons out or back in; false when unchanged or refused.
    bool SetEnabled(bool enabled);

    // The view centred on an inner node (no selection change).
    void ScrollTo(const UtfString& itemPath);
    // The view centred on the inner selection.
    void ScrollToSelection();
    // Moves the view one item along the axis; false when it cannot.
    bool StepView(GuiInputCode direction);
    // The view at a fraction of the content (vertical lists only).
    void ScrollToRatio(const Math::Vector2<float>& ratio);

    GuiNavMachine* GetListMachine() const { return m_listMachine.get(); }
    GuiGroup& GetMaskGroup() const { return *m_maskGroup; }
    GuiGroup& GetContentGroup() const { return *m_contentGroup; }
    const Vector<UtfString>& GetItemNames() const { return m_itemNames; }
    const UtfString& GetFocusItem() const { return m_focusItem; }
    int32_t GetListType() const { return m_listType; }
    bool IsHorizontal() const { return m_horizontal; }
    GuiButtonNode* GetPrevButton() const { return m_scrollBar.m_prevButton; }
    GuiButtonNode* GetNextButton() const { return m_scrollBar.m_nextButton; }

    // Screens may change these before they fill the list.
    int32_t m_itemsNumber;
    float m_spacing;

    class ScrollBar : public GuiScrollButtons
    {
    public:
        explicit ScrollBar(GuiScrollList& list);
        // Next steps the view Down or Right, previous Up or Left.
        bool OnScrollButton(bool next) override;
        // The thumb ("bar") sized to the visible share of the content; the
        // bar is shown only while the content does not fit.
        void Setup(GuiItem* barItem, const Math::Vector2<float>& maskSize,
                   const Math::Vector2<float>& contentSize);
        // Moves the thumb to a share of the bar's height.
        void SetThumb(const Math::Vector2<float>& ratio);
        // The buttons' hover highlight and the point on the bar.
        bool PointerTest(const Math::Vector2<float>& position, const GuiTransformList& view);
        // True when a tap over a button stepped the list.
        bool Tap(const GuiInputDevice& device);

        GuiScrollList* m_list;
        bool m_overBar;
        Math::Vector2<float> m_grabPoint;
        GuiItem* m_barItem;
    };

private:
    // The list's axis as an index (0 x, 1 y) and its inputs.
    int Axis() const { return m_horizontal ? 0 : 1; }
    GuiInputCode NextInput() const;
    GuiInputCode PrevInput() const;
    bool IsAlongAxis(GuiInputCode code) const;
    // The content offset along the axis that centres a span [p, p + s].
    float ViewOffset(float p, float s) const;
    // Puts the content at the offset along the axis, at once or by animation.
    void PlaceContent(float offset, bool animate);
    void BuildTicker();
    void BuildItems(const Vector<UtfString>& names, const Vector<size_t>& labelIndices,
                    const Vector<UtfString>& labels, const Vector<Template>& templates);
    GuiButtonEventListener* GetButtonListener() const;

    int32_t m_listType;
    int32_t m_framesNumber;
    bool m_horizontal;
    bool m_loop;
    bool m_linearAnimation;
    float m_buttonDelay;
    SharedPtr<GuiNavMachine> m_listMachine;
    GuiGroup* m_maskGroup;
    GuiGroup* m_contentGroup;
    SharedPtr<GuiTransformationAnimationDef> m_autoScrollAnim;
    SharedPtr<GuiTransformationAnimationDef> m_scrollAnim;
    Vector<UtfString> m_itemNames;
    ScrollBar m_scrollBar;
    UtfString m_focusItem;
    mutable GuiNavNode* m_hoveredItem;
    Math::Vector2<float> m_contentOrigin;
    Math::Vector2<float> m_firstItemPosition;
    Math::Vector2<float> m_viewFocus;
};
} // namespace Varn
