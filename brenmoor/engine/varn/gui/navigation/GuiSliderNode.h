#pragma once
// Sliders: four-state nodes that edit a float between a minimum and a
// maximum. Directions along the slider step the value by its change, the
// pointer points at a value on the "bar" item and a tap takes it, and the
// optional scroll buttons step it. The bar shows the value as two segments
// [r, 1 - r]; the listener hears of every bar update.
#include "varn/gui/navigation/GuiNavNode.h"
#include "varn/gui/navigation/GuiScrollButtons.h"

namespace Varn
{
class GuiBar;
class GuiSliderNode;

// What a slider tells screen code; the accept and enable hooks of the
// button listener are never called by a slider.
class GuiSliderEventListener : public GuiButtonEventListener
{
public:
    // After every bar update.
    virtual void OnValueChanged(GuiSliderNode& slider) { (void)slider; }
};

class GuiSliderNode : public GuiNavStateNode
{
public:
    GuiSliderNode(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine);
    // The node kind's factory for the navigation machine.
    static SharedPtr<GuiNavNode> Create(const GuiNavNodeDef& definition, GuiGroup& item,
                                        GuiNavMachine& machine);

    bool OnInput(GuiInputCode code, const GuiInputDevice& device) override;
    bool OnPointer(const Math::Vector2<float>& position, const GuiTransformList& view) override;
    void RefreshState() override;
    bool HitTest(const Math::Vector2<float>& position, const GuiTransformList& view) const override;
    bool SetSelected(bool selected) override;
    bool IsCurrentStateDefined(bool forSelection) const override;

    // Clamped to the range, with a log line when out of it.
    void SetValue(float value);
    // The bounds; the value follows a bound that passes it.
    void SetMin(float value);
    void SetMax(float value);
    // The step of one direction input, and whether Left and Right (rather
    // than Up and Down) step it; for sliders that screens build at run time.
    void SetChange(float change) { m_change = change; }
    void SetHorizontal(bool horizontal) { m_horizontal = horizontal; }
    // Shows the value, tells the listener, and takes the value as the one
    // under the pointer.
    void UpdateBar();

    float GetValue() const { return m_value; }
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }
    float GetChange() const { return m_change; }
    float GetPointerValue() const { return m_pointerValue; }
    bool IsHorizontal() const { return m_horizontal; }
    GuiBar* GetBar() const { return m_bar; }

    class ScrollBar : public GuiScrollButtons
    {
    public:
        explicit ScrollBar(GuiSliderNode& slider) : m_list(&slider) {}
        // Next steps Down (vertical) or Right (horizontal), previous Up or
        // Left, as the keyboard's input to the slider.
        bool OnScrollButton(bool next) override;

        GuiSliderNode* m_list;
    };

private:
    GuiSliderEventListener* GetSliderListener() const;
    GuiInputCode StepInput(bool next) const;

    GuiBar* m_bar;
    bool m_horizontal;
    float m_min;
    float m_max;
    float m_change;
    float m_value;
    float m_pointerValue;
    ScrollBar m_scrollBar;
};
} // namespace Varn
