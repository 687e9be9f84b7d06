// labels: unit
// The graphics options at start-up: texture mip skip, and a "video_mode"
// the monitor can show (over a fake list of monitors and modes).
#include <gtest/gtest.h>

#include "tarvik/app/GraphicsOptions.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "varn/app/config/Config.h"

#include <string>
#include <vector>

namespace
{
using Tarvik::DisplayModeSource;

class FakeDisplays : public DisplayModeSource
{
public:
    int32_t FindOutput(const Varn::UtfString& monitor) override
    {
        askedMonitor = monitor;
        return hasOutput ? 0 : -1;
    }
    int32_t GetModeList(int32_t, Varn::Vector<Varn::ScreenMode>& out, uint32_t capacity) override
    {
        out.clear();
        if (modes.size() > capacity)
            return RESULT_MORE_DATA;
        if (listFails)
            return RESULT_FAILED;
        for (const auto& size : modes)
        {
            Varn::ScreenMode mode;
            mode.width = static_cast<int32_t>(size.first);
            mode.height = static_cast<int32_t>(size.second);
            mode.bytesPerPixel = 4;
            out.push_back(mode);
        }
        return 0;
    }
    int32_t GetOutputName(int32_t, Varn::UtfString& name) override
    {
        name = "DP-1";
        return 0;
    }
    bool GetCurrentResolution(const Varn::UtfString& name, uint32_t& width, uint32_t& height) override
    {
        askedResolutionOf = name;
        width = 2560;
        height = 1440;
        return desktopKnown;
    }

    bool hasOutput = true;
    bool listFails = false;
    bool desktopKnown = true;
    std::vector<std::pair<uint32_t, uint32_t>> modes = {{1920, 1080}, {1280, 720}, {800, 600}};
    Varn::UtfString askedMonitor = "(not asked)";
    Varn::UtfString askedResolutionOf = "(not asked)";
};

std::string VideoModeAfterSetup(const char* videoMode, FakeDisplays& displays, Varn::Config& config)
{
    if (videoMode != nullptr)
        config.Set("video_mode", videoMode);
    Tarvik::SetupGraphicsOptions(config, displays);
    Varn::UtfString value;
    config.GetString("video_mode", value, Varn::UtfString("(none)"));
    return value.c_str();
}

TEST(GraphicsOptions, VideoModeMustBeAModeTheMonitorLists)
{
    const struct
    {
        const char* videoMode;
        const char* result;
    } cases[] = {
        {"1280x720:32", "1280x720:32"},
        // The bit depth is not compared.
        {"1280x720:16", "1280x720:16"},
        // Not listed, two parts, the desktop marker, no value: the desktop resolution.
        {"1366x768:32", "2560x1440:32"},
        {"1280x720", "2560x1440:32"},
        {"-1", "2560x1440:32"},
        {nullptr, "2560x1440:32"},
        {"garbage", "2560x1440:32"},
    };
    for (const auto& test : cases)
    {
        FakeDisplays displays;
        Varn::Config config;
        EXPECT_EQ(test.result, VideoModeAfterSetup(test.videoMode, displays, config))
            << (test.videoMode ? test.videoMode : "(none)");
        // The monitor is recorded by its device name, and its resolution asked by it.
        Varn::UtfString monitor;
        config.GetString("monitor", monitor, Varn::UtfString());
        EXPECT_EQ("DP-1", monitor);
        if (std::string(test.result) == "2560x1440:32")
        {
            EXPECT_EQ("DP-1", displays.askedResolutionOf);
        }
    }
}

TEST(GraphicsOptions, FailedDisplayQueriesFallBack)
{
    {
        // A failed mode list lists nothing: every mode is replaced.
        FakeDisplays displays;
        displays.listFails = true;
        Varn::Config config;
        EXPECT_EQ("2560x1440:32", VideoModeAfterSetup("1280x720:32", displays, config));
    }
    {
        // More modes than there is room for count as a failed list.
        FakeDisplays displays;
        displays.modes.assign(DisplayModeSource::MAX_MODES + 1, {1280, 720});
        Varn::Config config;
        EXPECT_EQ("2560x1440:32", VideoModeAfterSetup("1280x720:32", displays, config));
    }
    {
        // The desktop resolution unknown: 1920 x 1080.
        FakeDisplays displays;
        displays.desktopKnown = false;
        Varn::Config config;
        EXPECT_EQ("1920x1080:32", VideoModeAfterSetup("-1", displays, config));
    }
    {
        // No monitor found: the mode is not tested, the monitor not recorded;
        // the desktop marker still asks the primary display.
        FakeDisplays displays;
        displays.hasOutput = false;
        Varn::Config config;
        config.Set("monitor", "HDMI");
        EXPECT_EQ("1366x768:32", VideoModeAfterSetup("1366x768:32", displays, config));
        EXPECT_EQ("HDMI", displays.askedMonitor);
        Varn::UtfString monitor;
        config.GetString("monitor", monitor, Varn::UtfString());
        EXPECT_EQ("HDMI", monitor);
        EXPECT_EQ("2560x1440:32", VideoModeAfterSetup("-1", displays, config));
        EXPECT_EQ("", displays.askedResolutionOf);
    }
}

TEST(GraphicsOptions, TextureQualityGivesTheMipSkip)
{
    const struct
    {
        const char* quality;
        const char* mipLevel;
        uint64_t skip;
    } cases[] = {{"low", nullptr, 2}, {"medium", nullptr, 1}, {"high", nullptr, 0}, {nullptr, nullptr, 0},
                 {"custom", "2", 2},  {"custom", nullptr, 0}, {"low", "5", 2},      {"Custom", "3", 0}};
    for (const auto& test : cases)
    {
        FakeDisplays displays;
        Varn::Config config;
        if (test.quality != nullptr)
            config.Set("r_textures_quality", test.quality);
        if (test.mipLevel != nullptr)
            config.Set("r_mipmap_level", test.mipLevel);
        Tarvik::g_textureMipSkip = 99;
        Tarvik::SetupGraphicsOptions(config, displays);
        EXPECT_EQ(test.skip, Tarvik::g_textureMipSkip)
            << (test.quality ? test.quality : "(none)") << " " << (test.mipLevel ? test.mipLevel : "(none)");
    }
}

TEST(GraphicsOptions, TextureFilteringGivesTheAnisotropy)
{
    const struct
    {
        const char* filtering;
        uint32_t anisotropy;
    } cases[] = {{"x2", 2}, {"x8", 8}, {nullptr, 16}, {"custom", 16}};
    for (const auto& test : cases)
    {
        FakeDisplays displays;
        Varn::Config config;
        if (test.filtering != nullptr)
            config.Set("r_textures_filtering", test.filtering);
        Tarvik::SetupGraphicsOptions(config, displays);
        EXPECT_EQ(test.anisotropy, Tarvik::GetTextureAnisotropy())
            << (test.filtering ? test.filtering : "(none)");
    }
}

TEST(GraphicsOptions, ParseVideoModeNeedsThreeParts)
{
    Varn::Config config;
    EXPECT_FALSE(Tarvik::ParseVideoMode(config));
    config.Set("video_mode", "1280x720:32");
    const auto size = Tarvik::ParseVideoMode(config);
    ASSERT_TRUE(size);
    EXPECT_FLOAT_EQ(1280.0f, size->x);
    EXPECT_FLOAT_EQ(720.0f, size->y);
    config.Set("video_mode", "1280x720");
    EXPECT_FALSE(Tarvik::ParseVideoMode(config));
}

TEST(GraphicsOptions, CheckDisplayResultIsTrueForNonNegativeResults)
{
    EXPECT_TRUE(Tarvik::CheckDisplayResult(0, "Op"));
    EXPECT_TRUE(Tarvik::CheckDisplayResult(1, "Op"));
    EXPECT_FALSE(Tarvik::CheckDisplayResult(DisplayModeSource::RESULT_FAILED, "Op"));
}
} // namespace
