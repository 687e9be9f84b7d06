// labels: unit
// The profiler overlay over the sample layout: which sections the table
// lists and in what order, the bars in const mode, the refresh interval,
// the plot's colours and scale, and the plot rebuilt in a new scene.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OverlaySupport.h"
#include "support/LogCapture.h"
#include "varn/app/config/Config.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/overlay/ProfilerGui.h"
#include "varn/perf/Profiler.h"

namespace
{
using namespace Varn;

// Name texts of the sections; the overlay orders its records by their
// addresses, so these ascend in array order.
const char NAMES[4][8] = {"gamma", "alpha", "beta", "delta"};

class ProfilerGuiTest : public VarnTest::OverlayTestBase
{
protected:
    void SetUp() override
    {
        OverlayTestBase::SetUp();
        ASSERT_EQ(UtfString(ProfilerGui::GUI_NAME), LoadScreen("engine/graph_performance_1.gui"));
        m_config = Config::Acquire();
        m_config->Clear();
        m_gui.reset(new ProfilerGui());
        m_gui->SetScene(m_scene.get());
        m_gui->Show();
    }
    void TearDown() override
    {
        m_gui.reset();
        m_config = nullptr;
        Config::Release();
        OverlayTestBase::TearDown();
    }

    // A collector record as the profiler leaves it after calls calls, the
    // last one of value.
    static ProfileSection Section(const char* name, int32_t type, int32_t categories, float value,
                                  float calls)
    {
        ProfileSection section(reinterpret_cast<uint64_t>(name), type, categories);
        section.last = value;
        section.calls = calls;
        return section;
    }
    void Frame(float dt)
    {
        ProfilerCollectPlugin nothing;
        m_gui->Update(dt, nothing);
    }
    std::vector<std::string> RowNames() const
    {
        std::vector<std::string> names;
        for (const ProfilerGui::Row& row : m_gui->GetRows())
            names.push_back(row.name);
        return names;
    }

    IntrusivePtr<Config> m_config;
    std::unique_ptr<ProfilerGui> m_gui;
    int m_calls[3] = {1, 1, 1};
};

TEST_F(ProfilerGuiTest, TheMaskAndTheTypeChooseTheListedSections)
{
    m_config->Set("profiler_mask", "0");
    m_gui->AddSample(Section(NAMES[0], ProfileSection::TYPE_SECTION, 1, 0.002f, 1));
    m_gui->AddSample(Section(NAMES[1], ProfileSection::TYPE_VALUE, 2, 7.0f, 1));
    Frame(1.0f);
    EXPECT_EQ(0u, m_gui->GetMask());
    EXPECT_TRUE(m_gui->GetRows().empty()) << "mask 0 lists nothing";

    m_config->Set("profiler_mask", "3");
    m_gui->AddSample(Section(NAMES[0], ProfileSection::TYPE_SECTION, 1, 0.004f, 3));
    m_gui->AddSample(Section(NAMES[1], ProfileSection::TYPE_VALUE, 2, 9.0f, 2));
    // A record whose calls did not move brings no sample.
    m_gui->AddSample(Section(NAMES[1], ProfileSection::TYPE_VALUE, 2, 99.0f, 2));
    Frame(1.0f);
    EXPECT_EQ(std::vector<std::string>{"gamma"}, RowNames()) << "type 0: timed sections only";
    ASSERT_EQ(1u, m_gui->GetRows().size());
    EXPECT_FLOAT_EQ(0.004f, m_gui->GetRows()[0].average) << "the samples went with the last refresh";

    // Type 1 lists the reported values; type 2 counts the hits.
    m_config->Set("profiler_type", "1");
    m_gui->AddSample(Section(NAMES[1], ProfileSection::TYPE_VALUE, 2, 11.0f, 3));
    Frame(1.0f);
    ASSERT_EQ(std::vector<std::string>{"alpha"}, RowNames());
    EXPECT_FLOAT_EQ(11.0f, m_gui->GetRows()[0].maximum);
    m_config->Set("profiler_type", "2");
    m_gui->AddSample(Section(NAMES[0], ProfileSection::TYPE_SECTION, 1, 0.004f, 8));
    Frame(1.0f);
    ASSERT_EQ(std::vector<std::string>{"gamma"}, RowNames());
    EXPECT_FLOAT_EQ(5.0f, m_gui->GetRows()[0].average) << "8 calls after 3";
    const ProfilerGui::DisplayRow& shown = m_gui->GetDisplayRows().front();
    EXPECT_EQ("      5       5       5", std::string(shown.numbers->GetContent().c_str()));
    EXPECT_FALSE(shown.minimum->IsVisible());
    EXPECT_EQ(0.0f, shown.bar->m_scale.x);
}

TEST_F(ProfilerGuiTest, SortsAreStableAndInvalidWordsKeepTheOrder)
{
    // gamma and beta tie on the average and on the maximum.
    const float samples[3][2] = {{0.002f, 0.003f}, {0.001f, 0.005f}, {0.002f, 0.003f}};
    const auto feed = [&]()
    {
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 3; ++i)
                m_gui->AddSample(Section(NAMES[i], 0, 1, samples[i][round], float(m_calls[i]++)));
    };
    feed();
    Frame(1.0f);
    EXPECT_EQ((std::vector<std::string>{"alpha", "gamma", "beta"}), RowNames()) << "avg, largest first";

    m_config->Set("profiler_sort", "max");
    feed();
    Frame(1.0f);
    EXPECT_EQ((std::vector<std::string>{"alpha", "gamma", "beta"}), RowNames()) << "ties keep their order";

    m_config->Set("profiler_sort", "name");
    feed();
    Frame(1.0f);
    EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "gamma"}), RowNames());

    LogCapture logs;
    m_config->Set("profiler_sort", "sideways");
    feed();
    Frame(1.0f);
    EXPECT_NE(std::string::npos, logs.Take().find("Invalid value: sideways"));
    EXPECT_EQ(ProfilerGui::SORT_NAME, m_gui->GetSortOrder());
}

TEST_F(ProfilerGuiTest, ConstModeFillsHalfABarAtHalfTheScale)
{
    m_config->Set("profiler_scale_mode", "const");
    m_config->Set("profiler_scale_max", "30");
    m_gui->AddSample(Section(NAMES[0], 0, 1, 0.015f, 1));
    m_gui->AddSample(Section(NAMES[1], 0, 1, 0.010f, 1));
    Frame(1.0f);
    GuiGroup* grid = dynamic_cast<GuiGroup*>(m_gui->GetGroup()->GetItem("grid"));
    ASSERT_NE(nullptr, grid);
    EXPECT_TRUE(grid->IsVisible());
    EXPECT_EQ("30ms", TextOf(grid, "legend_max_1"));
    ASSERT_GE(m_gui->GetDisplayRows().size(), 2u);
    const ProfilerGui::DisplayRow& first = m_gui->GetDisplayRows()[0];
    EXPECT_EQ("gamma", std::string(first.name->GetContent().c_str()));
    EXPECT_FLOAT_EQ(0.5f, first.bar->m_scale.x);
    EXPECT_EQ("15.0 15.0 15.0", std::string(first.numbers->GetContent().c_str()));
    EXPECT_TRUE(first.maximum->IsVisible());
    EXPECT_FLOAT_EQ(first.bar->GetOffset().x + first.bar->GetSize().x * 0.5f, first.maximum->GetOffset().x);
    EXPECT_FLOAT_EQ(first.bar->GetOffset().y, first.maximum->GetOffset().y);
    // Rows the table does not fill are blank.
    const ProfilerGui::DisplayRow& third = m_gui->GetDisplayRows()[2];
    EXPECT_TRUE(third.name->GetContent().empty());
    EXPECT_FALSE(third.maximum->IsVisible());

    // Auto mode: the largest maximum fills a bar, and the grid goes.
    m_config->Set("profiler_scale_mode", "auto");
    m_gui->AddSample(Section(NAMES[0], 0, 1, 0.015f, 2));
    m_gui->AddSample(Section(NAMES[1], 0, 1, 0.010f, 2));
    Frame(1.0f);
    EXPECT_FALSE(grid->IsVisible());
    EXPECT_FLOAT_EQ(1.0f, first.bar->m_scale.x);
    EXPECT_FLOAT_EQ(0.010f / 0.015f, m_gui->GetDisplayRows()[1].bar->m_scale.x);
}

TEST_F(ProfilerGuiTest, TheTableChangesOncePerInterval)
{
    m_config->Set("profiler_interval", "0.5");
    float calls = 1.0f;
    std::vector<float> averages;
    for (int frame = 1; frame <= 4; ++frame)
    {
        m_gui->AddSample(Section(NAMES[0], 0, 1, 0.001f * float(frame), calls++));
        Frame(0.25f);
        averages.push_back(m_gui->GetRows().empty() ? 0.0f : m_gui->GetRows()[0].average * 1000.0f);
    }
    ASSERT_EQ(4u, averages.size());
    EXPECT_FLOAT_EQ(0.0f, averages[0]);
    EXPECT_FLOAT_EQ(1.5f, averages[1]);
    EXPECT_FLOAT_EQ(1.5f, averages[2]) << "between refreshes the table stays";
    EXPECT_FLOAT_EQ(3.5f, averages[3]);
}

TEST_F(ProfilerGuiTest, PlotLinesTakeThePaletteInTurnAndAZeroPlotLiesAtTheBottom)
{
    m_config->Set("profiler_plot", "p1 p2 p3 p4 p5 p6 p7");
    Frame(0.0f);
    GuiItem* background = m_gui->GetGroup()->GetItem("plot_bg");
    ASSERT_NE(nullptr, background);
    for (int i = 0; i < 7; ++i)
    {
        const std::string name = "p" + std::to_string(i + 1);
        GuiPolylineNoTexture* line = m_gui->GetPlotLine(name);
        ASSERT_NE(nullptr, line) << name;
        const float* expected = ProfilerGui::PALETTE[i % 6];
        EXPECT_EQ((std::vector<float>{expected[0], expected[1], expected[2]}),
                  (std::vector<float>{line->GetColor()[0], line->GetColor()[1], line->GetColor()[2]}))
            << name;
        EXPECT_GT(line->GetZOrder(), background->GetZOrder() + 0.099f);
        GuiItem* legend = m_gui->GetGroup()->GetItem((name + "_label").c_str());
        ASSERT_NE(nullptr, legend);
        EXPECT_EQ(line->GetColor()[0], legend->GetColor()[0]);
        EXPECT_FLOAT_EQ(background->GetOffset().y + 22.0f * float(i), legend->GetOffset().y);
    }
    EXPECT_EQ(m_gui->GetPlotLine("p1")->GetColor()[1], m_gui->GetPlotLine("p7")->GetColor()[1]);

    // Only zeros: the plot maximum is 0 and every point lies at the bottom.
    static const char zero[] = "zero";
    m_config->Set("profiler_plot", "zero");
    Frame(0.1f);
    EXPECT_EQ(nullptr, m_gui->GetPlotLine("p1"));
    EXPECT_EQ(nullptr, m_gui->GetGroup()->GetItem("p1_label")) << "the old lines went";
    for (int i = 1; i <= 3; ++i)
    {
        m_gui->AddSample(Section(zero, 0, 1, 0.0f, float(i)));
        Frame(0.1f);
    }
    GuiPolylineNoTexture* line = m_gui->GetPlotLine("zero");
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(0.0f, m_gui->GetPlotMaximum());
    ASSERT_EQ(5u, line->m_points.size()) << "a flat start and three samples";
    const float height = background->GetSize().y;
    for (const auto& point : line->m_points)
        EXPECT_EQ(height, point.y);
    EXPECT_EQ(std::floor(background->GetSize().x) - 1.0f, line->m_points.back().x);
    EXPECT_EQ("0.0ms", TextOf(m_gui->GetGroup(), "grid_max"));

    // A sample of 2.4 ms scales the plot to 3 ms.
    m_gui->AddSample(Section(zero, 0, 1, 0.0024f, 4.0f));
    Frame(0.1f);
    EXPECT_EQ(3.0f, m_gui->GetPlotMaximum());
    EXPECT_EQ("3.0ms", TextOf(m_gui->GetGroup(), "grid_max"));
    EXPECT_EQ("1.5ms", TextOf(m_gui->GetGroup(), "grid_mid"));
    EXPECT_NEAR(height - height * 0.8f, line->m_points.back().y, 1e-3f);
}

TEST_F(ProfilerGuiTest, ANewSceneGetsItsOwnPlotAndTheOldOneIsLeftAlone)
{
    m_config->Set("profiler_plot", "p1");
    Frame(0.1f);
    GuiGroup* first = m_gui->GetGroup();
    ASSERT_NE(nullptr, first->GetItem("p1"));

    GuiScene other(false);
    m_gui->SetScene(&other);
    Frame(0.1f);
    ASSERT_NE(nullptr, m_gui->GetPlotLine("p1"));
    EXPECT_TRUE(other.GetInstance(ProfilerGui::GUI_NAME)->HasItem("p1"));
    EXPECT_GT(m_gui->GetDisplayRows().size(), 0u);
    // A new plot replaces the lines of the new scene only.
    m_config->Set("profiler_plot", "p2");
    Frame(0.1f);
    EXPECT_TRUE(other.GetInstance(ProfilerGui::GUI_NAME)->HasItem("p2"));
    EXPECT_FALSE(other.GetInstance(ProfilerGui::GUI_NAME)->HasItem("p1"));
    EXPECT_TRUE(first->HasItem("p1"));
    m_gui->SetScene(nullptr);
    EXPECT_FALSE(m_gui->IsShown());
}
} // namespace

namespace
{
// A panel whose plot starts less than one row below the first row: room
// for no row at all.
const char* const CRAMPED =
    "GUI\n{\n\tid \"engine/gui/graph_performance_1\"\n\twidth \"400\"\n\theight \"300\"\n\tlayout\n\t{\n"
    "\t\tmin_1\n\t\t{\n\t\t\ttype \"quad\"\n\t\t\toffset_y \"100\"\n\t\t\tsize_x \"2\"\n\t\t\tsize_y "
    "\"20\"\n\t\t}\n"
    "\t\tmax_1\n\t\t{\n\t\t\ttype \"quad\"\n\t\t\toffset_y \"100\"\n\t\t\tsize_x \"2\"\n\t\t\tsize_y "
    "\"20\"\n\t\t}\n"
    "\t\timage_1\n\t\t{\n\t\t\ttype \"quad\"\n\t\t\toffset_y \"100\"\n\t\t\tsize_x \"50\"\n\t\t\tsize_y "
    "\"20\"\n\t\t}\n"
    "\t\tlabel_1\n\t\t{\n\t\t\ttype \"text_line\"\n\t\t\toffset_y \"100\"\n\t\t}\n"
    "\t\tvalue_1\n\t\t{\n\t\t\ttype \"text_line\"\n\t\t\toffset_y \"100\"\n\t\t}\n"
    "\t\tplot_bg\n\t\t{\n\t\t\ttype \"quad\"\n\t\t\toffset_y \"124\"\n\t\t\tsize_x \"300\"\n\t\t\tsize_y "
    "\"100\"\n\t\t}\n"
    "\t}\n}\n";

class ProfilerLayoutTest : public VarnTest::OverlayTestBase
{
};

TEST_F(ProfilerLayoutTest, APlotLessThanARowBelowTheFirstRowLeavesNoRows)
{
    MemoryStream stream;
    VarnTest::FillStream(stream, CRAMPED);
    ASSERT_EQ(UtfString(ProfilerGui::GUI_NAME), GuiDatabase::Instance()->LoadFromStream(stream));
    ProfilerGui gui;
    gui.SetScene(m_scene.get());
    gui.Show();
    gui.AddSample(ProfileSection(reinterpret_cast<uint64_t>(NAMES[0]), 0, 1));
    ProfilerCollectPlugin nothing;
    gui.Update(1.0f, nothing);
    EXPECT_TRUE(gui.GetDisplayRows().empty());
    // The templates themselves are gone from the panel.
    EXPECT_EQ(nullptr, gui.GetGroup()->GetItem("image_1"));
    EXPECT_EQ(nullptr, gui.GetGroup()->GetItem("min_1"));
    EXPECT_NE(nullptr, gui.GetGroup()->GetItem("plot_bg"));
}
} // namespace
