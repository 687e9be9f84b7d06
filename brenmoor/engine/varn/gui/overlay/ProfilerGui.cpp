#include "varn/gui/overlay/ProfilerGui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <boost/lexical_cast/try_lexical_convert.hpp>

#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/math/Random.h"
#include "varn/perf/Profiler.h"

namespace Varn
{
const float ProfilerGui::PALETTE[ProfilerGui::PALETTE_SIZE][3] = {
    {0.6f, 0.6f, 0.6f}, {0.8f, 0.8f, 0.0f}, {0.8f, 0.0f, 0.8f},
    {0.2f, 0.7f, 0.7f}, {0.3f, 0.3f, 0.3f}, {0.0f, 0.0f, 1.0f},
};

namespace
{
struct Key
{
    const char* name;
    const char* defaultValue;
};
const Key KEYS[] = {
    {"profiler_type", "0"},          {"profiler_mask", "4294967295"}, {"profiler_sort", "avg"},
    {"profiler_interval", "1"},      {"profiler_plot", ""},           {"profiler_scale_max", "30"},
    {"profiler_scale_mode", "auto"},
};

// Rows of the table lie this far apart beyond their height.
constexpr float ROW_GAP = 5.0f;
constexpr float PROFILER_EPSILON = std::numeric_limits<float>::epsilon();
constexpr size_t RESERVED_SAMPLES = 512;
constexpr float PLOT_LINE_WIDTH = 2.0f;

template <class T>
bool Parse(const UtfString& value, T& out)
{
    return boost::conversion::try_lexical_convert(std::string(value.data(), value.size()), out);
}

void LogInvalid(const UtfString& value)
{
    if (enable_logs)
        Log(("Invalid value: " + value).c_str(), VARN_SOURCE, __LINE__);
}

UtfString Format(const char* format, float a)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, double(a));
    return UtfString(text);
}

UtfString Format3(const char* format, float a, float b, float c)
{
    char text[96];
    std::snprintf(text, sizeof(text), format, double(a), double(b), double(c));
    return UtfString(text);
}

void SetText(GuiTextLine* item, const UtfString& text)
{
    if (item != nullptr)
        item->SetText(text);
}

void SetHorizontalScale(GuiItem* item, float scale)
{
    if (item == nullptr || std::fabs(item->m_scale.x - scale) <= PROFILER_EPSILON)
        return;
    item->m_scale.x = scale;
    item->UpdateTransform();
}

void SetVisible(GuiItem* item, bool visible)
{
    if (item != nullptr && item->IsVisible() != visible)
        item->SetVisible(visible);
}

const GuiDef* ChildDef(const UtfString& name)
{
    GuiDatabase* database = GuiDatabase::Instance();
    if (database == nullptr || !database->HasDefinition(ProfilerGui::GUI_NAME))
        return nullptr;
    const auto* root = dynamic_cast<const GuiGroupDef*>(database->GetDefinition(ProfilerGui::GUI_NAME));
    return root != nullptr ? root->GetChildDef(name) : nullptr;
}

// The height of a definition drawn at a size (quads and groups).
float DefinitionHeight(const GuiDef& definition)
{
    if (const auto* quad = dynamic_cast<const GuiQuadDef*>(&definition))
        return quad->m_size[1];
    if (const auto* group = dynamic_cast<const GuiGroupDef*>(&definition))
        return group->m_size[1];
    return 0.0f;
}

UtfString Numbered(const char* format, int n)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, n);
    return UtfString(name);
}
} // namespace

ProfilerGui::ProfilerGui()
    : m_sinceRefresh(0.0f), m_mask(0xFFFFFFFFu), m_type(0), m_interval(1.0f), m_sortOrder(SORT_AVERAGE),
      m_scaleMode(SCALE_AUTO), m_plotBackground(nullptr), m_gridMax(nullptr), m_gridMid(nullptr),
      m_plotMaximum(0.0f), m_scaleMax(30.0f), m_grid(nullptr), m_layoutPending(false)
{
}

ProfilerGui::~ProfilerGui()
{
    // The callbacks refer to this overlay.
    if (IsShown())
    {
        if (Config* config = Config::Instance())
        {
            for (uint64_t handle : m_keyCallbacks)
                config->UnregisterCallback(handle);
        }
    }
}

void ProfilerGui::OnShow()
{
    if (m_layoutPending)
        BuildLayout();
    Config* config = Config::Instance();
    if (config == nullptr)
        return;
    for (const Key& key : KEYS)
    {
        const std::string name = key.name;
        // A change may come from any thread and under the configuration's
        // callback lock: it waits for the next Update.
        m_keyCallbacks.push_back(config->RegisterCallback(key.name,
                                                          [this, name](const UtfString& value)
                                                          {
                                                              std::lock_guard<std::mutex> lock(m_pendingLock);
                                                              m_pending.emplace_back(name, value);
                                                          }));
    }
    for (const Key& key : KEYS)
    {
        UtfString value;
        config->GetString(key.name, value, UtfString(key.defaultValue));
        Apply(key.name, value);
    }
}

void ProfilerGui::OnHide()
{
    if (Config* config = Config::Instance())
    {
        for (uint64_t handle : m_keyCallbacks)
            config->UnregisterCallback(handle);
    }
    m_keyCallbacks.clear();
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pending.clear();
    }
    for (auto& entry : m_plot)
        entry.second.samples.clear();
}

void ProfilerGui::ApplyPending()
{
    std::vector<std::pair<std::string, UtfString>> pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        pending.swap(m_pending);
    }
    for (const auto& change : pending)
        Apply(change.first, change.second);
}

void ProfilerGui::Apply(const std::string& key, const UtfString& value)
{
    if (key == "profiler_type")
    {
        uint16_t type = 0;
        if (Parse(value, type))
            m_type = static_cast<uint8_t>(type);
        else
            LogInvalid(value);
    }
    else if (key == "profiler_mask")
    {
        uint32_t mask = 0;
        if (Parse(value, mask))
            m_mask = mask;
        else
            LogInvalid(value);
    }
    else if (key == "profiler_sort")
    {
        if (value == "avg")
            m_sortOrder = SORT_AVERAGE;
        else if (value == "max")
            m_sortOrder = SORT_MAXIMUM;
        else if (value == "name")
            m_sortOrder = SORT_NAME;
        else
            LogInvalid(value);
    }
    else if (key == "profiler_interval")
    {
        float interval = 0.0f;
        if (Parse(value, interval))
            m_interval = interval;
        else
            LogInvalid(value);
    }
    else if (key == "profiler_plot")
    {
        SetPlot(value);
    }
    else if (key == "profiler_scale_max")
    {
        float scaleMax = 0.0f;
        if (Parse(value, scaleMax))
            SetScaleMax(scaleMax);
        else
            LogInvalid(value);
    }
    else if (key == "profiler_scale_mode")
    {
        if (value == "const")
            SetScaleMode(SCALE_CONST);
        else if (value == "auto")
            SetScaleMode(SCALE_AUTO);
        else
            LogInvalid(value);
    }
}

void ProfilerGui::SetScaleMax(float value)
{
    m_scaleMax = value;
    if (GuiGroup* grid = dynamic_cast<GuiGroup*>(m_grid))
        SetText(dynamic_cast<GuiTextLine*>(grid->FindChild(IdString("legend_max_1"))),
                Format("%.0fms", value));
}

void ProfilerGui::SetScaleMode(ScaleMode mode)
{
    m_scaleMode = mode;
    SetVisible(m_grid, mode == SCALE_CONST);
}

GuiPolylineNoTexture* ProfilerGui::GetPlotLine(const std::string& name) const
{
    const auto found = m_plot.find(name);
    return found != m_plot.end() ? found->second.line : nullptr;
}

void ProfilerGui::DestroyPlot()
{
    GuiGroup* group = GetGroup();
    if (group != nullptr)
    {
        for (const auto& entry : m_plot)
        {
            if (entry.second.line != nullptr)
                group->RemoveItem(entry.second.line->GetName());
        }
        for (GuiItem* legend : m_legends)
            group->RemoveItem(legend->GetName());
    }
    m_plot.clear();
    m_legends.clear();
}

void ProfilerGui::SetPlot(const UtfString& names)
{
    m_plotNames = names;
    DestroyPlot();
    GuiGroup* group = GetGroup();
    if (group == nullptr || m_plotBackground == nullptr)
        return;
    const GuiDef* legendDef = ChildDef("plot_legend");
    const Math::Vector2<float> origin = m_plotBackground->GetOffset();
    Random::Engine& random = Random::GetEngine();

    const std::string text(names.data(), names.size());
    size_t index = 0;
    for (size_t start = 0; start <= text.size();)
    {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string name = text.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        const float* colour = PALETTE[index % PALETTE_SIZE];

        GuiPolylineNoTextureDef lineDef{UtfString(name.c_str())};
        lineDef.m_offset[0] = origin.x;
        lineDef.m_offset[1] = origin.y;
        lineDef.m_zOrder = m_plotBackground->GetZOrder() + 0.1f + 0.9f * Math::RandomUnitFloat(random);
        std::copy(colour, colour + 3, lineDef.m_color);
        lineDef.m_color[3] = 1.0f;
        // Drawn as triangles: a line two units wide stays visible when the
        // panel is scaled down.
        lineDef.m_width = PLOT_LINE_WIDTH;
        auto* line =
            dynamic_cast<GuiPolylineNoTexture*>(group->CreateItem(lineDef, UtfString(name.c_str()), nullptr));
        if (line != nullptr)
            m_plot[name] = PlotLine{line, {}};

        if (legendDef != nullptr)
        {
            GuiItem* legend = group->CreateItem(*legendDef, UtfString((name + "_label").c_str()), nullptr);
            if (auto* legendText = dynamic_cast<GuiTextLine*>(legend))
            {
                legendText->SetText(UtfString(name.c_str()));
                legendText->SetPosition2D(origin +
                                          Math::Vector2<float>(2.0f, 22.0f * static_cast<float>(index)));
                const float rgba[4] = {colour[0], colour[1], colour[2], 1.0f};
                legendText->SetColor(rgba);
                legendText->RebuildGeometry();
            }
            if (legend != nullptr)
                m_legends.push_back(legend);
        }
        ++index;
    }
}

void ProfilerGui::BuildRows(const UtfString& bar, const UtfString& label, const UtfString& value, int count,
                            float step)
{
    GuiGroup* group = GetGroup();
    const GuiDef* defs[5] = {ChildDef(bar), ChildDef("min_1"), ChildDef("max_1"), ChildDef(label),
                             ChildDef(value)};
    for (const GuiDef* def : defs)
    {
        if (def == nullptr)
            return;
    }
    for (int row = 0; row < count; ++row)
    {
        GuiItem* items[5];
        for (int i = 0; i < 5; ++i)
        {
            items[i] = group->CreateAutoNamedItem(*defs[i], nullptr);
            if (items[i] != nullptr)
                items[i]->SetPosition2D(Math::Vector2<float>(
                    defs[i]->m_offset[0], defs[i]->m_offset[1] + step * static_cast<float>(row)));
        }
        m_display.push_back(DisplayRow{items[0], items[1], items[2], dynamic_cast<GuiTextLine*>(items[3]),
                                       dynamic_cast<GuiTextLine*>(items[4])});
        FillDisplayRow(m_display.back(), nullptr, 0.0f);
    }
}

GuiGroup* ProfilerGui::CreateGui(GuiScene& scene)
{
    GuiGroup* group = CreateInstance(scene, GUI_NAME, GUI_NAME);
    if (group == nullptr)
        return nullptr;
    for (int n = 1; group->FindChild(IdString(Numbered("image_%d", n))) != nullptr; ++n)
    {
        for (const char* format : {"image_%d", "min_%d", "max_%d", "label_%d", "value_%d"})
        {
            const UtfString name = Numbered(format, n);
            if (group->FindChild(IdString(name)) != nullptr)
                group->RemoveItem(name);
        }
    }
    return group;
}

void ProfilerGui::OnSceneChange(GuiScene* scene)
{
    // What was made in the old scene stays there: the scene may be gone.
    m_display.clear();
    m_plot.clear();
    m_legends.clear();
    m_plotBackground = nullptr;
    m_gridMax = nullptr;
    m_gridMid = nullptr;
    m_grid = nullptr;
    m_layoutPending = scene != nullptr;
}

void ProfilerGui::BuildLayout()
{
    m_layoutPending = false;
    GuiGroup* group = GetGroup();
    if (group == nullptr)
        return;
    const GuiDef* minimum = ChildDef("min_1");
    const GuiDef* plot = ChildDef("plot_bg");
    if (minimum != nullptr && plot != nullptr)
    {
        const float height = DefinitionHeight(*minimum);
        const float step = height + ROW_GAP;
        const float rows = std::floor((plot->m_offset[1] - minimum->m_offset[1]) / step);
        const int count = rows > 0.0f && std::isfinite(rows) ? static_cast<int>(rows) : 0;
        BuildRows("image_1", "label_1", "value_1", count, step);
        BuildRows("image_2", "label_2", "value_2", count, step);
    }
    m_grid = group->FindChild(IdString("grid"));
    m_plotBackground = group->FindChild(IdString("plot_bg"));
    m_gridMax = dynamic_cast<GuiTextLine*>(group->FindChild(IdString("grid_max")));
    m_gridMid = dynamic_cast<GuiTextLine*>(group->FindChild(IdString("grid_mid")));
    // The settings outlive the scene; the plot is made anew in this one.
    SetScaleMax(m_scaleMax);
    SetScaleMode(m_scaleMode);
    SetPlot(m_plotNames);
}

void ProfilerGui::Update(float dt, ProfilerCollectPlugin& collector)
{
    if (GetScene() == nullptr || !IsShown())
        return;
    if (m_layoutPending)
        BuildLayout();
    ApplyPending();
    collector.ForEachSample([this](const ProfileSection& section) { AddSample(section); });
    RedrawPlot();
    m_sinceRefresh += dt;
    if (m_sinceRefresh >= m_interval)
    {
        m_sinceRefresh = 0.0f;
        RefreshTable();
    }
}

void ProfilerGui::AddSample(const ProfileSection& section)
{
    // The collector keeps running totals: a record whose call count did not
    // move since the last visit has no new sample, and the last call's
    // value is the new one.
    const char* name = reinterpret_cast<const char*>(section.id);
    auto found = m_statistics.find(name);
    if (found == m_statistics.end())
    {
        Statistics statistics{name, {}, {}, 0.0f, 0.0f, 0, 0};
        statistics.values.reserve(RESERVED_SAMPLES);
        statistics.hits.reserve(RESERVED_SAMPLES);
        found = m_statistics.emplace(name, std::move(statistics)).first;
    }
    Statistics& statistics = found->second;
    const float stamp = section.calls;
    if (stamp == statistics.lastStamp)
        return;
    statistics.values.push_back(section.last);
    statistics.hits.push_back(section.calls - statistics.lastHits);
    statistics.lastStamp = stamp;
    statistics.lastHits = section.calls;
    statistics.categories = static_cast<uint32_t>(section.kind);
    statistics.kind = static_cast<uint8_t>(section.type);
    const auto plotted = m_plot.find(name);
    if (plotted != m_plot.end())
        plotted->second.samples.push_back(section.last);
}

void ProfilerGui::RedrawPlot()
{
    float largest = 0.0f;
    for (const auto& entry : m_plot)
    {
        for (float sample : entry.second.samples)
            largest = std::max(largest, sample);
    }
    const float maximum = std::ceil(largest * 1000.0f);
    m_plotMaximum = maximum;
    SetText(m_gridMax, Format("%.1fms", maximum));
    SetText(m_gridMid, Format("%.1fms", maximum / 2.0f));
    if (m_plotBackground == nullptr)
        return;
    const float height = m_plotBackground->GetSize().y;
    const float widthPoints = std::floor(m_plotBackground->GetSize().x);
    const size_t width = widthPoints > 0.0f ? static_cast<size_t>(widthPoints) : 0;
    for (auto& entry : m_plot)
    {
        std::vector<float>& samples = entry.second.samples;
        if (samples.size() > width)
            samples.erase(samples.begin(),
                          samples.begin() + static_cast<std::ptrdiff_t>(samples.size() - width));
        GuiPolylineNoTexture* line = entry.second.line;
        if (line == nullptr)
            continue;
        const float n = static_cast<float>(samples.size());
        const float w = static_cast<float>(width);
        line->m_points.clear();
        if (samples.size() < width)
        {
            line->m_points.push_back(Math::Vector2<float>(0.0f, height));
            line->m_points.push_back(Math::Vector2<float>(w - n, height));
        }
        for (size_t k = 0; k < samples.size(); ++k)
        {
            // An all-zero plot has no scale: it lies at the bottom.
            const float y = maximum > 0.0f ? height - height * samples[k] / (maximum / 1000.0f) : height;
            line->m_points.push_back(Math::Vector2<float>(w - n + static_cast<float>(k), y));
        }
        line->RebuildGeometry();
        // A line made without points had no bounds to be placed by.
        line->UpdateTransform();
        line->RequestRefresh();
    }
}

void ProfilerGui::RefreshTable()
{
    m_rows.clear();
    // Type 1 lists the reported values; types 0 and 2 the timed sections.
    const uint8_t kind = (m_type & ~uint8_t(2)) != 0 ? 1 : 0;
    for (auto& entry : m_statistics)
    {
        Statistics& statistics = entry.second;
        if ((statistics.categories & m_mask) == 0 || statistics.kind != kind)
            continue;
        const std::vector<float>& samples =
            m_type == 2 && !statistics.hits.empty() ? statistics.hits : statistics.values;
        if (samples.empty())
            continue;
        float sum = 0.0f;
        float minimum = samples.front();
        float maximum = samples.front();
        for (float sample : samples)
        {
            sum += sample;
            minimum = std::min(minimum, sample);
            maximum = std::max(maximum, sample);
        }
        m_rows.push_back(Row{statistics.name, sum / static_cast<float>(samples.size()), minimum, maximum});
    }
    switch (m_sortOrder)
    {
    case SORT_AVERAGE:
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const Row& a, const Row& b) { return a.average > b.average; });
        break;
    case SORT_MAXIMUM:
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const Row& a, const Row& b) { return a.maximum > b.maximum; });
        break;
    case SORT_NAME:
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const Row& a, const Row& b) { return std::strcmp(a.name, b.name) < 0; });
        break;
    }
    for (auto& entry : m_statistics)
    {
        entry.second.values.clear();
        entry.second.hits.clear();
    }

    float factor = 0.0f;
    if (m_scaleMode == SCALE_AUTO)
    {
        float largest = 0.0f;
        for (const Row& row : m_rows)
            largest = std::max(largest, row.maximum);
        factor = largest > 0.0f ? 1.0f / largest : 0.0f;
    }
    else
    {
        factor = m_scaleMax > 0.0f ? 1000.0f / m_scaleMax : 0.0f;
    }
    for (size_t i = 0; i < m_display.size(); ++i)
        FillDisplayRow(m_display[i], i < m_rows.size() ? &m_rows[i] : nullptr, factor);
}

void ProfilerGui::FillDisplayRow(DisplayRow& display, const Row* row, float factor)
{
    if (row == nullptr)
    {
        SetText(display.name, UtfString());
        SetText(display.numbers, UtfString());
        SetHorizontalScale(display.bar, 0.0f);
        SetVisible(display.minimum, false);
        SetVisible(display.maximum, false);
        return;
    }
    SetText(display.name, UtfString(row->name));
    if (m_type == 0)
    {
        SetText(display.numbers, Format3("%4.1f %4.1f %4.1f", row->average * 1000.0f, row->minimum * 1000.0f,
                                         row->maximum * 1000.0f));
        SetHorizontalScale(display.bar, row->average * factor);
        if (display.bar != nullptr)
        {
            const Math::Vector2<float> origin = display.bar->GetOffset();
            const float width = display.bar->GetSize().x;
            if (display.minimum != nullptr)
                display.minimum->SetPosition2D(origin +
                                               Math::Vector2<float>(width * row->minimum * factor, 0.0f));
            if (display.maximum != nullptr)
                display.maximum->SetPosition2D(origin +
                                               Math::Vector2<float>(width * row->maximum * factor, 0.0f));
        }
        SetVisible(display.minimum, true);
        SetVisible(display.maximum, true);
    }
    else
    {
        SetText(display.numbers, Format3("%7.0f %7.0f %7.0f", row->average, row->minimum, row->maximum));
        SetHorizontalScale(display.bar, 0.0f);
        SetVisible(display.minimum, false);
        SetVisible(display.maximum, false);
    }
}
} // namespace Varn
