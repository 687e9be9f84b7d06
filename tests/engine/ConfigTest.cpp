// The configuration store: typed reads, proxies, change callbacks, the
// difference and effective values, the main instance, and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/TreeDump.h"
#include "varn/app/config/Config.h"

namespace
{
using Varn::Config;
using Varn::ConfigProxyInterface;
using Varn::IntrusivePtr;
using Varn::PTree;
using Varn::UtfString;

std::string Get(const Config& config, const char* key, const char* def = "<default>")
{
    UtfString out;
    config.GetString(key, out, UtfString(def));
    return out.c_str();
}

// A proxy that answers a fixed set of keys, may send reads of one key to
// another and may rename a key on writes.
using Answers = std::vector<std::pair<std::string, std::string>>;

class TestProxy : public ConfigProxyInterface
{
public:
    explicit TestProxy(Answers answers) : m_answers(std::move(answers)) {}
    bool FilterSet(const UtfString& key, const UtfString& value, UtfString& outKey,
                   UtfString& outValue) override
    {
        ++m_filtered;
        outKey = key == UtfString(m_renameFrom.c_str()) ? UtfString(m_renameTo.c_str()) : key;
        outValue = value;
        return true;
    }
    bool Get(const UtfString& key, UtfString& workingKey, UtfString& outValue) override
    {
        if (key == UtfString(m_aliasFrom.c_str()))
            workingKey = m_aliasTo.c_str();
        for (const auto& answer : m_answers)
        {
            if (workingKey == UtfString(answer.first.c_str()))
            {
                outValue = answer.second.c_str();
                return true;
            }
        }
        return false;
    }

    Answers m_answers;
    std::string m_aliasFrom = "-";
    std::string m_aliasTo;
    std::string m_renameFrom = "-";
    std::string m_renameTo;
    std::atomic<int> m_filtered{0};
};

TEST(ConfigStore, TypedReadsConvertEveryText)
{
    struct Case
    {
        const char* text;
        int32_t asInt;
        int64_t asInt64;
        float asFloat;
        bool asBool;
    };
    const Case cases[] = {
        {"1", 1, 1, 1.0f, true},
        {"01", 1, 1, 1.0f, true},
        {"0", 0, 0, 0.0f, false},
        {"true", 0, 0, 0.0f, false},
        {"10", 10, 10, 10.0f, false},
        {"", 0, 0, 0.0f, false},
        {"3.5abc", 0, 0, 3.5f, false},
        {"abc", 0, 0, 0.0f, false},
        {"-42", -42, -42, -42.0f, false},
        {"+7", 7, 7, 7.0f, false},
        {"  21", 0, 0, 21.0f, true},
        {"12abc", 0, 0, 12.0f, false},
        {"-", 0, 0, 0.0f, false},
        {"2147483647", INT32_MAX, INT32_MAX, 2147483647.0f, false},
        {"-2147483648", INT32_MIN, INT32_MIN, -2147483648.0f, false},
        {"2147483648", 0, 2147483648LL, 2147483648.0f, false},
        {"-9223372036854775808", 0, INT64_MIN, -9223372036854775808.0f, false},
        {"9223372036854775808", 0, 0, 9223372036854775808.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Config config;
        config.Set("k", c.text);
        int32_t i = -1;
        int64_t l = -1;
        float f = -1.0f;
        bool b = !c.asBool;
        EXPECT_TRUE(config.GetValue("k", i, 99));
        EXPECT_TRUE(config.GetValue<int64_t>("k", l, 99));
        EXPECT_TRUE(config.GetValue("k", f, 99.0f));
        EXPECT_TRUE(config.GetValue("k", b, !c.asBool));
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(l, c.asInt64);
        EXPECT_FLOAT_EQ(f, c.asFloat);
        EXPECT_EQ(b, c.asBool);
        float g = -1.0f;
        EXPECT_TRUE(config.GetFloat("k", g, 99.0f));
        EXPECT_FLOAT_EQ(g, c.asFloat);
    }
}

TEST(ConfigStore, MissingKeyGivesTheDefault)
{
    Config config;
    config.Set("present", "x");
    UtfString text("stale");
    EXPECT_FALSE(config.GetString("absent", text, UtfString("fallback")));
    EXPECT_EQ(text, "fallback");
    bool flag = false;
    EXPECT_FALSE(config.GetValue("absent", flag, true));
    EXPECT_TRUE(flag);
    int32_t number = 0;
    EXPECT_FALSE(config.GetValue(std::string("absent"), number, 17));
    EXPECT_EQ(number, 17);
    EXPECT_FALSE(config.HasValue("absent"));
    EXPECT_TRUE(config.HasValue("present"));
}

TEST(ConfigStore, DottedKeysNest)
{
    Config config;
    config.Set("audio.volume", "7");
    config.Set("audio.music", "3");
    EXPECT_EQ(Get(config, "audio.volume"), "7");
    PTree values;
    config.GetValues(values);
    EXPECT_EQ(VarnTest::DumpTree(values), "audio=\"\"{volume=\"7\" music=\"3\"}");
}

TEST(ConfigProxies, LastAnsweringProxyWinsAndWritesStillStore)
{
    Config config;
    config.Set("both", "tree");
    config.Set("first", "tree");
    IntrusivePtr<TestProxy> first(new TestProxy(Answers{{"both", "one"}, {"first", "one"}}));
    IntrusivePtr<TestProxy> second(new TestProxy(Answers{{"both", "two"}}));
    config.AddProxy(first);
    config.AddProxy(second);

    EXPECT_EQ(Get(config, "both"), "two");
    EXPECT_EQ(Get(config, "first"), "one");

    // A proxy that knows nothing does not touch the text an earlier one gave.
    UtfString out;
    EXPECT_TRUE(config.GetString("first", out, UtfString()));
    EXPECT_EQ(out, "one");

    // The write reaches the tree under the proxy: reads keep the proxy's
    // value, the difference and the tree have the written one.
    config.Set("both", "written");
    EXPECT_EQ(first->m_filtered, 1);
    EXPECT_EQ(second->m_filtered, 1);
    EXPECT_EQ(Get(config, "both"), "two");
    Config base;
    Config difference;
    config.GetDifference(base, difference);
    EXPECT_EQ(Get(difference, "both"), "written");

    PTree effective;
    config.GetEffectiveValues(effective);
    EXPECT_EQ(VarnTest::DumpTree(effective), "both=\"two\" first=\"one\"");
}

TEST(ConfigProxies, WorkingKeysReachLaterStepsOfTheLookupAndTheWrite)
{
    Config config;
    config.Set("real", "value");
    IntrusivePtr<TestProxy> proxy(new TestProxy(Answers{}));
    proxy->m_aliasFrom = "alias";
    proxy->m_aliasTo = "real";
    proxy->m_renameFrom = "old_name";
    proxy->m_renameTo = "new_name";
    config.AddProxy(proxy);

    EXPECT_EQ(Get(config, "alias"), "value");
    config.Set("old_name", "v");
    EXPECT_TRUE(config.HasValue("new_name"));
    EXPECT_FALSE(config.HasValue("old_name"));
}

TEST(ConfigCallbacks, EveryWatcherOfAKeyRunsAfterTheValueIsReadableUntilItsOwnHandleRemovesIt)
{
    Config config;
    std::vector<std::string> calls;
    const Config::CallbackHandle first = config.RegisterCallback(
        "volume", [&](const UtfString& value) { calls.push_back(std::string("first:") + value.c_str()); });
    const Config::CallbackHandle second = config.RegisterCallback(
        "volume",
        [&](const UtfString& value)
        {
            // The store already holds the new value.
            calls.push_back(std::string("new:") + value.c_str() + "/" + Get(config, "volume"));
        });
    const Config::CallbackHandle other =
        config.RegisterCallback("other", [&](const UtfString&) { calls.push_back("other"); });
    EXPECT_NE(first, Config::INVALID_CALLBACK);
    EXPECT_NE(first, second);
    EXPECT_NE(second, other);
    EXPECT_EQ(config.GetCallbackCount("volume"), 2u);

    config.Set("volume", "5");
    config.Set("volumes", "6");
    config.Set("volum", "7");
    // In registration order.
    ASSERT_EQ(calls, (std::vector<std::string>{"first:5", "new:5/5"}));

    // Copying and clearing values runs no callback.
    Config source;
    source.Set("volume", "9");
    config.CopyValues(source);
    EXPECT_EQ(Get(config, "volume"), "9");
    config.CopyValues(config);
    EXPECT_EQ(Get(config, "volume"), "9");
    config.Clear();
    EXPECT_FALSE(config.HasValue("volume"));
    EXPECT_EQ(calls.size(), 2u);

    // Removing one watcher leaves the other; a handle works once, and an
    // unknown one changes nothing.
    calls.clear();
    EXPECT_TRUE(config.UnregisterCallback(first));
    EXPECT_FALSE(config.UnregisterCallback(first));
    EXPECT_FALSE(config.UnregisterCallback(Config::INVALID_CALLBACK));
    EXPECT_FALSE(config.UnregisterCallback(other + 1000));
    config.Set("volume", "1");
    EXPECT_EQ(calls, (std::vector<std::string>{"new:1/1"}));
    EXPECT_TRUE(config.UnregisterCallback(second));
    EXPECT_EQ(config.GetCallbackCount("volume"), 0u);
    config.Set("volume", "2");
    config.Set("other", "1");
    EXPECT_EQ(calls, (std::vector<std::string>{"new:1/1", "other"}));
}

// Two worlds watch one key: the later one's registration and removal leave
// the earlier one's watcher as it was.
TEST(ConfigCallbacks, ALaterWatcherNeitherReplacesNorRemovesAnEarlierOne)
{
    Config config;
    int menuCalls = 0;
    int gameCalls = 0;
    const Config::CallbackHandle menu =
        config.RegisterCallback("vibrations", [&](const UtfString&) { ++menuCalls; });
    const Config::CallbackHandle game =
        config.RegisterCallback("vibrations", [&](const UtfString&) { ++gameCalls; });
    config.Set("vibrations", "0");
    EXPECT_EQ(menuCalls, 1);
    EXPECT_EQ(gameCalls, 1);
    config.UnregisterCallback(game);
    config.Set("vibrations", "1");
    EXPECT_EQ(menuCalls, 2);
    EXPECT_EQ(gameCalls, 1);
    config.UnregisterCallback(menu);
    config.Set("vibrations", "0");
    EXPECT_EQ(menuCalls, 2);
}

TEST(ConfigCallbacks, CallbacksStayWithTheirConfig)
{
    Config a;
    Config b;
    int calls = 0;
    a.RegisterCallback("k", [&](const UtfString&) { ++calls; });
    b.Set("k", "1");
    Config copy(a);
    copy.Set("k", "2");
    EXPECT_EQ(calls, 0);
    a.Set("k", "3");
    EXPECT_EQ(calls, 1);
}

TEST(ConfigDifference, ListsLeafKeysWhoseTextDiffers)
{
    Config base;
    base.Set("same", "1");
    base.Set("changed", "old");
    base.Set("gone", "x");
    base.Set("video.width", "1280");

    Config config;
    config.CopyValues(base);
    Config none;
    PTree noValues;
    EXPECT_EQ(VarnTest::DumpTree(config.GetDifference(base, none).GetEffectiveValues(noValues)), "");

    config.Set("changed", "new");
    config.Set("added", "a");
    config.Set("blank", "");
    config.Set("video.width", "800");
    Config difference;
    difference.Set("stale", "must go");
    config.GetDifference(base, difference);
    PTree values;
    difference.GetValues(values);
    // A key with the empty text equals a key the base lacks.
    EXPECT_EQ(VarnTest::DumpTree(values), "changed=\"new\" video=\"\"{width=\"800\"} added=\"a\"");
}

TEST(ConfigMain, AcquireCreatesOnceAndReleaseDrops)
{
    EXPECT_EQ(Config::Instance(), nullptr);
    IntrusivePtr<Config> first = Config::Acquire();
    IntrusivePtr<Config> second = Config::Acquire();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(Config::Instance(), first.get());
    EXPECT_EQ(Config::GetInstance(), first.get());
    Config::Release();
    EXPECT_EQ(Config::Instance(), nullptr);
    // The caller's references keep the old one alive; the next Acquire makes a new one.
    first->Set("still", "usable");
    IntrusivePtr<Config> third = Config::Acquire();
    EXPECT_FALSE(third->HasValue("still"));
    Config::Release();
}

// Readers on several threads while others write, copy, clear and register
// callbacks: every read sees a whole value that some writer stored.
TEST(ConfigThreads, ConcurrentReadsAndWritesStayConsistent)
{
    Config config;
    IntrusivePtr<TestProxy> proxy(new TestProxy(Answers{{"proxied", "p"}}));
    config.AddProxy(proxy);
    Config other;
    for (int i = 0; i < 20; ++i)
        other.Set(("key" + std::to_string(i)).c_str(), "other-value");

    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    std::atomic<int> callbackCalls{0};
    const auto isKnownValue = [](const UtfString& text)
    { return text.empty() || text == "other-value" || text.find("value-") == 0; };
    config.RegisterCallback("key0",
                            [&](const UtfString& value)
                            {
                                UtfString now;
                                config.GetString("key0", now, UtfString());
                                if (!isKnownValue(value) || !isKnownValue(now))
                                    ++badReads;
                                ++callbackCalls;
                            });

    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w)
    {
        threads.emplace_back(
            [&, w]
            {
                for (int n = 0; n < 3000; ++n)
                {
                    const std::string key = "key" + std::to_string((n + w) % 20);
                    config.Set(key.c_str(), ("value-" + std::to_string(w) + "-" + std::to_string(n)).c_str());
                    config.Set(("nest." + key).c_str(), "value-n");
                }
            });
    }
    for (int r = 0; r < 3; ++r)
    {
        threads.emplace_back(
            [&, r]
            {
                UtfString text;
                PTree tree;
                int n = 0;
                while (!stop.load())
                {
                    config.GetString(("key" + std::to_string((n + r) % 20)).c_str(), text, UtfString());
                    if (!isKnownValue(text))
                        ++badReads;
                    if (!config.GetString("proxied", text, UtfString()) || text != "p")
                        ++badReads;
                    int32_t number = 0;
                    config.GetValue("key1", number, 0);
                    if (++n % 64 == 0)
                    {
                        config.GetEffectiveValues(tree);
                        Config difference;
                        config.GetDifference(other, difference);
                    }
                }
            });
    }
    threads.emplace_back(
        [&]
        {
            for (int n = 0; n < 300; ++n)
            {
                if (n % 3 == 0)
                    config.Clear();
                else
                    config.CopyValues(other);
                config.UnregisterCallback(config.RegisterCallback("key19", [](const UtfString&) {}));
            }
        });

    for (size_t i = 0; i < 3; ++i)
        threads[i].join();
    threads.back().join();
    stop.store(true);
    for (size_t i = 3; i < threads.size() - 1; ++i)
        threads[i].join();

    EXPECT_EQ(badReads.load(), 0);
    EXPECT_GT(callbackCalls.load(), 0);
}
} // namespace
