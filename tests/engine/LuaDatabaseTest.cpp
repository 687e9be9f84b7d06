#include "LuaScriptTestSupport.h"

#include "varn/math/Random.h"

#include <sstream>
#include <string>

namespace
{
using Varn::LuaDatabase;
using VarnTest::LogSince;
using VarnTest::LogText;

// The database as scripts see it: a reference named db to one the test owns.
class LuaDatabaseTest : public VarnTest::LuaScriptTest
{
protected:
    void SetUp() override
    {
        LuaScriptTest::SetUp();
        SetGlobal("db", m_database.GetScriptHandle());
    }

    // The value of a Lua expression over db, as text ("nil" for nil).
    std::string Value(const std::string& expression)
    {
        const luabind::object result =
            Eval("local v = " + expression + "\n" +
                 "if type(v) == 'table' then return '{' .. table.concat(v, ',') .. '}' end\n"
                 "return tostring(v)");
        return luabind::type(result) == LUA_TSTRING ? luabind::object_cast<std::string>(result) : "<failed>";
    }

    LuaDatabase m_database;
};

TEST_F(LuaDatabaseTest, ValuesSetFromLuaComeBack)
{
    ASSERT_EQ(0, Run("db:SetInt('lives', 3) db:SetFloat('speed', 2.5) db:SetString('name', 'Ada')\n"
                     "db:SetInt('lives', 4) db:SetString('name', 'Bo')"));
    EXPECT_EQ("4", Value("db:GetInt('lives')"));
    EXPECT_EQ("2.5", Value("db:GetFloat('speed')"));
    EXPECT_EQ("Bo", Value("db:GetString('name')"));
    EXPECT_EQ("true true true",
              Value("tostring(db:HasInt('lives')) .. ' ' .. tostring(db:HasFloat('speed')) .. "
                    "' ' .. tostring(db:HasString('name'))"));
    // One entry per key: Set replaced the values.
    EXPECT_EQ(1u, m_database.m_integers.size());
    EXPECT_EQ(1u, m_database.m_strings.size());
    // Integers come as Lua's integer conversion takes them; floats in single precision.
    ASSERT_EQ(0, Run("db:SetInt('cut', 7.25) db:SetFloat('third', 1 / 3)"));
    EXPECT_EQ(7, m_database.GetInt("cut"));
    EXPECT_EQ(1.0f / 3.0f, m_database.GetFloat("third"));
    // Strings keep every byte.
    ASSERT_EQ(0, Run("db:SetString('bytes', 'a\\0b')"));
    EXPECT_EQ("3", Value("#db:GetString('bytes')"));
}

TEST_F(LuaDatabaseTest, AMissingKeyGivesZeroAndOneLogLineWhenLogsAreOn)
{
    struct Case
    {
        const char* expression;
        const char* value;
    };
    const Case cases[] = {
        {"db:GetInt('absent')", "0"},
        {"db:GetFloat('absent')", "0"},
        {"db:GetString('absent')", ""},
        {"db:GetRandomString('absent')", ""},
    };
    for (const bool logs : {true, false})
    {
        Varn::enable_logs = logs;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.expression << " logs " << logs);
            const std::string before = LogText();
            EXPECT_EQ(c.value, Value(c.expression));
            const std::string log = LogSince(before);
            const std::string line = "engine/varn/script/lua/LuaDatabase:24 - Error : There is no such key ( "
                                     "absent ) in LuaDatabase";
            EXPECT_EQ(logs ? 1u : 0u, log.find(line) != std::string::npos ? 1u : 0u);
            EXPECT_EQ(std::string::npos, log.find(line, log.find(line) + 1));
        }
    }
    Varn::enable_logs = true;
    const std::string before = LogText();
    EXPECT_EQ(
        "false false false false {0}",
        Value("tostring(db:HasInt('absent')) .. ' ' .. tostring(db:HasFloat('absent')) .. ' ' .. "
              "tostring(db:HasString('absent')) .. ' ' .. tostring(db:HasRandomString('absent')) .. ' ' .. "
              "'{' .. #db:GetRandomStringList('absent') .. '}'"));
    EXPECT_EQ("", LogSince(before));
}

TEST_F(LuaDatabaseTest, TheFirstOfSeveralEntriesWithOneKeyIsUsed)
{
    // As a data file may list them.
    m_database.m_integers.push_back({"hp", 10});
    m_database.m_integers.push_back({"hp", 20});
    EXPECT_EQ("10", Value("db:GetInt('hp')"));
    ASSERT_EQ(0, Run("db:SetInt('hp', 15)"));
    ASSERT_EQ(2u, m_database.m_integers.size());
    EXPECT_EQ(15, m_database.m_integers[0].m_value);
    EXPECT_EQ(20, m_database.m_integers[1].m_value);
}

TEST_F(LuaDatabaseTest, KeysMatchByteForByteAndTheListsAreSeparate)
{
    ASSERT_EQ(
        0, Run("db:SetInt('Key', 1) db:SetInt('key', 2) db:SetInt('key ', 3) db:SetString('key', 'text')"));
    EXPECT_EQ("1 2 3 text",
              Value("db:GetInt('Key') .. ' ' .. db:GetInt('key') .. ' ' .. db:GetInt('key ') .. "
                    "' ' .. db:GetString('key')"));
    const std::string before = LogText();
    EXPECT_EQ("0", Value("db:GetFloat('key')"));
    EXPECT_NE(std::string::npos, LogSince(before).find("There is no such key ( key ) in LuaDatabase"));
}

TEST_F(LuaDatabaseTest, RandomStringsDrawAmongTheKeysEntries)
{
    ASSERT_EQ(0, Run("db:SetRandomString('greeting', 'A') db:SetRandomString('greeting', 'A')\n"
                     "db:SetRandomString('other', 'C') db:SetRandomString('greeting', 'B')"));
    EXPECT_EQ(4u, m_database.m_randomStrings.size());
    EXPECT_EQ("{A,B}", Value("db:GetRandomStringList('greeting')"));

    Varn::Random::GetEngine().seed(7);
    const luabind::object counts = Eval("local counts = {A = 0, B = 0}\n"
                                        "for i = 1, 3000 do\n"
                                        "  local s = db:GetRandomString('greeting')\n"
                                        "  counts[s] = (counts[s] or 0) + 1\n"
                                        "end\n"
                                        "return counts");
    const int a = luabind::object_cast<int>(counts["A"]);
    const int b = luabind::object_cast<int>(counts["B"]);
    EXPECT_EQ(3000, a + b);
    EXPECT_NEAR(2000, a, 120);

    // A single alternative comes without a draw.
    const Varn::Random::Engine saved = Varn::Random::GetEngine();
    EXPECT_EQ("C", Value("db:GetRandomString('other')"));
    EXPECT_TRUE(saved == Varn::Random::GetEngine());
}

TEST_F(LuaDatabaseTest, CallsOfOtherShapesRaiseALuaErrorAndChangeNothing)
{
    const char* const calls[] = {
        "db:SetInt(1, 2)",      "db:GetInt(1)",
        "db:SetInt('k', '2')",  "db:SetFloat('k', true)",
        "db:SetString('k', 2)", "db:SetRandomString('k', 2)",
        "db:SetInt('k')",       "db:SetInt('k', 1, 2)",
        "db:HasInt()",          "db:GetRandomStringList(nil)",
        "db.GetInt('k')",
    };
    for (const char* call : calls)
    {
        SCOPED_TRACE(call);
        EXPECT_TRUE(RaisesNoMatchingOverload(call));
    }
    EXPECT_TRUE(m_database.m_integers.empty());
    EXPECT_TRUE(m_database.m_floats.empty());
    EXPECT_TRUE(m_database.m_strings.empty());
    EXPECT_TRUE(m_database.m_randomStrings.empty());
    // Scripts cannot make a database of their own.
    EXPECT_NE(0, Run("local made = LuaDatabase()"));
}

TEST_F(LuaDatabaseTest, ADatabaseDescribesItselfByClassAndAddress)
{
    std::ostringstream address;
    address << static_cast<const void*>(&m_database);
    EXPECT_EQ("class Varn::LuaDatabase:" + address.str(), Value("tostring(db)"));
}
} // namespace
