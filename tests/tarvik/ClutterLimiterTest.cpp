// labels: unit
// The clutter limiter: limits read from the ammunition limits text, the
// difficulty's factor, the weakness of a player after a death with its ramp
// and its steps down, and the debug switch.
#include <gtest/gtest.h>

#include "tarvik/gameplay/ClutterLimiter.h"

#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/app/console/Console.h"
#include "varn/base/MemoryStream.h"

#include <cfloat>
#include <cmath>
#include <string>

namespace
{
using Tarvik::ClutterLimiter;

uint32_t Tag(const char* name)
{
    return Varn::IdString(name).GetValue();
}

bool Load(ClutterLimiter& limiter, const std::string& text)
{
    Varn::MemoryStream stream;
    if (!text.empty())
        stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    return limiter.LoadConfig(stream);
}

// Three levels: no shots for 2, 4 and 6 seconds, then up to 0.8, 0.5 and
// 0.2 over one second; a level down every 5 seconds.
const char* const LEVELS = "ammo_limits\n{\n\tshells 10\n}\n"
                           "weakness_parameters\n{\n"
                           "\tbullet_disabled_timer_lvl1 2\n\tbullet_maximum_lvl1 0.8\n"
                           "\tbullet_disabled_timer_lvl2 4\n\tbullet_maximum_lvl2 0.5\n"
                           "\tbullet_disabled_timer_lvl3 6\n\tbullet_maximum_lvl3 0.2\n"
                           "\tdeath_cooldown 5\n\tinterpolator_timer 1\n}\n";

TEST(ClutterLimiterTest, TheConfigurationReadsLimitsNumberedLevelsAndSkipsWhatNamesNoLevel)
{
    ClutterLimiter limiter;
    ASSERT_TRUE(Load(limiter, "ammo_limits\n{\n\tshells 10\n\tbolts 2.5\n\tjunk x\n}\n"
                              "weakness_parameters\n{\n"
                              "\tbullet_disabled_timer_lvl2 3\n\tbullet_maximum_lvl2 0.5\n"
                              "\tbullet_disabled_timer_lvl 9\n\tbullet_maximum_lvl0 7\n"
                              "\tbullet_maximum_lvlx 7\n\tother_lvl1 7\n"
                              "\tdeath_cooldown 4\n\tinterpolator_timer 1.5\n}\n"));
    EXPECT_EQ(10.0f, limiter.GetAmmoLimit(Tag("shells")));
    EXPECT_EQ(2.5f, limiter.GetAmmoLimit(Tag("bolts")));
    EXPECT_EQ(FLT_MAX, limiter.GetAmmoLimit(Tag("junk"))) << "a value that is not a number";
    // Level 2 alone: level 1 is there with zeros, the unnumbered keys are skipped.
    ASSERT_EQ(2u, limiter.GetWeaknessLevels().size());
    EXPECT_EQ(0.0f, limiter.GetWeaknessLevels()[0].bullet_disabled_timer);
    EXPECT_EQ(0.0f, limiter.GetWeaknessLevels()[0].bullet_maximum);
    EXPECT_EQ(3.0f, limiter.GetWeaknessLevels()[1].bullet_disabled_timer);
    EXPECT_EQ(0.5f, limiter.GetWeaknessLevels()[1].bullet_maximum);
    EXPECT_EQ(1, limiter.GetHighestLevel());
    EXPECT_EQ(4.0f, limiter.GetDeathCooldown());
    EXPECT_EQ(1.5f, limiter.GetInterpolationTime());

    // Without the file's sections nothing is limited and no level exists.
    ClutterLimiter empty;
    EXPECT_TRUE(Load(empty, ""));
    EXPECT_EQ(FLT_MAX, empty.GetAmmoLimit(Tag("shells")));
    EXPECT_TRUE(empty.GetWeaknessLevels().empty());
    EXPECT_EQ(0, empty.GetHighestLevel());
    EXPECT_EQ(0.0f, empty.GetInterpolationTime());
}

TEST(ClutterLimiterTest, ALimitTimesTheGlobalFactorMustStayAboveTheTotal)
{
    ClutterLimiter limiter;
    ASSERT_TRUE(Load(limiter, LEVELS));
    const int anna = 1;
    const int bert = 2;
    EXPECT_EQ(1.0f, limiter.GetGlobalLimitFactor()) << "until a difficulty sets it";
    struct Case
    {
        float factor;
        const char* tag;
        float total;
        bool fires;
    };
    const Case cases[] = {
        {1.0f, "shells", 9.5f, true},    {1.0f, "shells", 10.0f, false}, {0.5f, "shells", 4.9f, true},
        {0.5f, "shells", 5.0f, false},   {0.0f, "shells", 0.0f, false},  {1.0f, "rockets", 1e30f, true},
        {0.5f, "rockets", 1e30f, true},
    };
    for (const Case& c : cases)
    {
        limiter.SetGlobalLimitFactor(c.factor);
        limiter.SetTotal(&anna, Tag(c.tag), c.total);
        EXPECT_EQ(c.fires, limiter.CanFire(&anna, Tag(c.tag))) << c.tag << " " << c.total << " x" << c.factor;
        EXPECT_EQ(c.factor > 0.0f, limiter.CanFire(&bert, Tag(c.tag))) << "bert counted nothing";
    }
    limiter.SetGlobalLimitFactor(1.0f);
    limiter.SetTotal(&anna, Tag("shells"), 20.0f);
    EXPECT_EQ(20.0f, limiter.GetTotal(&anna, Tag("shells")));
    limiter.ResetTotals();
    EXPECT_EQ(0.0f, limiter.GetTotal(&anna, Tag("shells")));
    EXPECT_TRUE(limiter.CanFire(&anna, Tag("shells")));
}

TEST(ClutterLimiterTest, ADeathStopsShotsForTheDisabledTimeThenRampsAndStepsDown)
{
    ClutterLimiter limiter;
    ASSERT_TRUE(Load(limiter, LEVELS));
    const int anna = 1;
    const int bert = 2;
    EXPECT_EQ(1.0f, limiter.GetScaler(&anna)) << "a player who never died";

    limiter.RaiseWeakness(&anna, 1);
    EXPECT_EQ(1, limiter.FindWeakness(&anna)->m_level);
    EXPECT_EQ(0.0f, limiter.GetScaler(&anna));
    EXPECT_FALSE(limiter.CanFire(&anna, Tag("shells"))) << "nothing counted, but no shots yet";
    EXPECT_TRUE(limiter.CanFire(&bert, Tag("shells")));
    EXPECT_EQ(nullptr, limiter.FindWeakness(&bert));
    EXPECT_FALSE(limiter.CanFire(&anna, Tag("rockets"))) << "a scaler of 0 holds even an unlimited tag";

    // Level index 1: no shots for 4 s, then up to 0.5 over 1 s.
    struct Sample
    {
        float until;
        float scaler;
    };
    const Sample ramp[] = {{3.9f, 0.0f}, {4.0f, 0.0f}, {4.5f, 0.25f}, {5.0f, 0.5f}};
    float now = 0.0f;
    for (const Sample& s : ramp)
    {
        limiter.Update(s.until - now);
        now = s.until;
        EXPECT_NEAR(s.scaler, limiter.GetScaler(&anna), 1e-4f) << "at " << now;
    }
    EXPECT_NEAR(5000000.0, static_cast<double>(limiter.GetClock()), 2.0) << "microseconds";

    // Past the death cooldown one level down: from 0.5 to level 0's 0.8 over 1 s.
    limiter.Update(0.5f);
    limiter.Update(0.5f);
    EXPECT_EQ(0, limiter.FindWeakness(&anna)->m_level);
    EXPECT_NEAR(0.5f + 0.3f * 0.5f, limiter.GetScaler(&anna), 1e-4f);
    limiter.Update(2.0f);
    EXPECT_NEAR(0.8f, limiter.GetScaler(&anna), 1e-4f);
    // Level 0 keeps the value it reached.
    for (int32_t i = 0; i < 10; ++i)
        limiter.Update(3.0f);
    EXPECT_EQ(0, limiter.FindWeakness(&anna)->m_level);
    EXPECT_NEAR(0.8f, limiter.GetScaler(&anna), 1e-4f);
    EXPECT_EQ(nullptr, limiter.FindWeakness(&bert));
}

TEST(ClutterLimiterTest, FourDeathsStayAtTheHighestLevelAndTheListingShowsIt)
{
    ClutterLimiter limiter;
    ASSERT_TRUE(Load(limiter, LEVELS));
    const int anna = 1;
    for (int32_t death = 0; death < 4; ++death)
        limiter.RaiseWeakness(&anna, 1);
    EXPECT_EQ(2, limiter.FindWeakness(&anna)->m_level);
    EXPECT_EQ(6.0f, limiter.FindWeakness(&anna)->m_rampStart);
    EXPECT_EQ(std::string("Clutter limiter:\nWeaknessLevel: 3, ClutterLimitScaler: 0\n"),
              limiter.GetDebugText().c_str());
}

TEST(ClutterLimiterTest, WithoutAnInterpolationTimeOrLevelsTheScalerStaysFinite)
{
    // No interpolation time: the scaler jumps to the level's maximum.
    ClutterLimiter instant;
    ASSERT_TRUE(Load(instant, "weakness_parameters\n{\n\tbullet_disabled_timer_lvl1 2\n"
                              "\tbullet_maximum_lvl1 0.5\n\tbullet_disabled_timer_lvl2 1\n"
                              "\tbullet_maximum_lvl2 0.25\n\tdeath_cooldown 3\n}\n"));
    const int anna = 1;
    instant.RaiseWeakness(&anna, 2);
    EXPECT_EQ(1, instant.FindWeakness(&anna)->m_level);
    instant.Update(0.5f);
    EXPECT_EQ(0.0f, instant.GetScaler(&anna));
    instant.Update(0.5f);
    EXPECT_EQ(0.25f, instant.GetScaler(&anna));
    for (int32_t i = 0; i < 4; ++i)
        instant.Update(1.0f);
    EXPECT_EQ(0, instant.FindWeakness(&anna)->m_level);
    EXPECT_EQ(0.5f, instant.GetScaler(&anna)) << "the step down lands at once";

    // No levels at all: a death changes nothing.
    ClutterLimiter plain;
    ASSERT_TRUE(Load(plain, "ammo_limits\n{\n\tshells 10\n}\n"));
    EXPECT_EQ(1.0f, plain.RaiseWeakness(&anna, 1));
    plain.Update(1.0f);
    EXPECT_EQ(1.0f, plain.GetScaler(&anna));
    EXPECT_TRUE(plain.CanFire(&anna, Tag("shells")));
}

TEST(ClutterLimiterTest, TheDebugCommandTakesExactlyOneBooleanArgument)
{
    ClutterLimiter limiter;
    Varn::Console& console = Varn::Console::Instance();
    struct Case
    {
        const char* line;
        bool shown;
    };
    const Case cases[] = {
        {"show_debug_clutter_stats 1", true},    {"show_debug_clutter_stats", true},
        {"show_debug_clutter_stats 0 1", true},  {"show_debug_clutter_stats -1", true},
        {"show_debug_clutter_stats yes", true},  {"show_debug_clutter_stats -0", false},
        {"show_debug_clutter_stats +001", true}, {"show_debug_clutter_stats 00", false},
    };
    for (const Case& c : cases)
    {
        console.Execute(Varn::UtfString(c.line));
        EXPECT_EQ(c.shown, limiter.IsDebugShown()) << c.line;
    }
}
} // namespace
