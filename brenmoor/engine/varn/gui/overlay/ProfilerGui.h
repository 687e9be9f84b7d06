#pragma once
// The profiler's sections live over the game: a table of sections with a
// bar and their average, minimum and maximum over the last interval, and a
// line plot of chosen sections over time. Seven configuration keys steer it
// while it is shown ("profiler_type", "profiler_mask", "profiler_sort",
// "profiler_interval", "profiler_plot", "profiler_scale_max",
// "profiler_scale_mode"); its layout is the GUI "engine/gui/graph_performance_1".
//
// The overlay lives on the thread of its scene. Changes of the keys may
// come from any thread: they are taken over at the next Update.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "varn/UtfString.h"
#include "varn/gui/overlay/Overlay.h"

namespace Varn
{
class GuiItem;
class GuiPolylineNoTexture;
class GuiTextLine;
class ProfilerCollectPlugin;
struct ProfileSection;

class ProfilerGui : public Overlay
{
public:
    static constexpr const char* GUI_NAME = "engine/gui/graph_performance_1";
    // The palette of plot lines and legends, by the name's index modulo 6.
    static constexpr int PALETTE_SIZE = 6;
    static const float PALETTE[PALETTE_SIZE][3];

    enum SortOrder : uint8_t
    {
        SORT_AVERAGE = 0,
        SORT_MAXIMUM = 1,
        SORT_NAME = 2
    };
    enum ScaleMode : uint8_t
    {
        SCALE_AUTO = 0,
        SCALE_CONST = 1
    };

    // One line of the table: the section and its three numbers.
    struct Row
    {
        const char* name;
        float average;
        float minimum;
        float maximum;
    };

    // The items of one shown row: bar, minimum and maximum markers, name
    // and numbers.
    struct DisplayRow
    {
        GuiItem* bar;
        GuiItem* minimum;
        GuiItem* maximum;
        GuiTextLine* name;
        GuiTextLine* numbers;
    };

    ProfilerGui();
    ~ProfilerGui() override;

    // Once per frame with the frame's seconds: collects the sections'
    // new samples, redraws the plot and, once per interval, rebuilds the
    // table. Nothing while hidden or without a scene.
    void Update(float dt, ProfilerCollectPlugin& collector);

    // Takes one record of the collector: a record seen before whose call
    // count has not moved brings no new sample. Update does this for every
    // record.
    void AddSample(const ProfileSection& section);

    // The settings (the keys' values as last taken over).
    uint8_t GetType() const { return m_type; }
    uint32_t GetMask() const { return m_mask; }
    SortOrder GetSortOrder() const { return m_sortOrder; }
    float GetInterval() const { return m_interval; }
    ScaleMode GetScaleMode() const { return m_scaleMode; }
    float GetScaleMax() const { return m_scaleMax; }
    const std::vector<Row>& GetRows() const { return m_rows; }
    const std::vector<DisplayRow>& GetDisplayRows() const { return m_display; }
    // The plot's maximum in milliseconds, as last drawn.
    float GetPlotMaximum() const { return m_plotMaximum; }
    // The points of a section's plot line; null when it has none.
    GuiPolylineNoTexture* GetPlotLine(const std::string& name) const;

protected:
    void OnShow() override;
    void OnHide() override;
    GuiGroup* CreateGui(GuiScene& scene) override;
    void OnSceneChange(GuiScene* scene) override;

private:
    struct Statistics
    {
        const char* name;
        std::vector<float> values;
        std::vector<float> hits;
        float lastStamp;
        float lastHits;
        uint32_t categories;
        uint8_t kind;
    };
    struct PlotLine
    {
        GuiPolylineNoTexture* line;
        std::vector<float> samples;
    };

    // The key's value: taken over now on the overlay's thread.
    void Apply(const std::string& key, const UtfString& value);
    void ApplyPending();
    void SetScaleMax(float value);
    void SetScaleMode(ScaleMode mode);
    void SetPlot(const UtfString& names);
    void DestroyPlot();
    void RedrawPlot();
    void RefreshTable();
    void FillDisplayRow(DisplayRow& display, const Row* row, float factor);
    // The table rows, the grid and the plot in the scene's new panel.
    void BuildLayout();
    void BuildRows(const UtfString& bar, const UtfString& label, const UtfString& value, int count,
                   float step);

    // Ordered by the address of the section's name text.
    std::map<const char*, Statistics> m_statistics;
    float m_sinceRefresh;
    uint32_t m_mask;
    uint8_t m_type;
    float m_interval;
    SortOrder m_sortOrder;
    ScaleMode m_scaleMode;
    std::vector<Row> m_rows;
    std::vector<DisplayRow> m_display;
    GuiItem* m_plotBackground;
    GuiTextLine* m_gridMax;
    GuiTextLine* m_gridMid;
    std::unordered_map<std::string, PlotLine> m_plot;
    std::vector<GuiItem*> m_legends;
    // The plot's names, kept to rebuild the plot in a new scene.
    UtfString m_plotNames;
    float m_plotMaximum;
    float m_scaleMax;
    GuiItem* m_grid;
    // Set by a scene change: the panel's layout is built at the next use.
    bool m_layoutPending;

    // Values of the keys changed since the last Update, in order.
    // The watchers of the overlay's keys while it is shown.
    std::vector<uint64_t> m_keyCallbacks;
    std::mutex m_pendingLock;
    std::vector<std::pair<std::string, UtfString>> m_pending;
};
} // namespace Varn
