#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/TestEnv.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/save/win32/HomeDir.h"

namespace
{
const char HOME_SOURCE[] = "kal/varn/save/win32/HomeDir";

bool IsDir(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void WriteFile(const std::string& path, const std::string& content)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

// Sets or removes an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// Runs HomeDir::Create for a fresh HOME and an application named "Zentaph".
class HomeDirTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process's own home and log file are settled first, so the lines
        // logged below never make them follow the changed environment.
        Varn::LogWrite("home directory tests");
        m_home = VarnTest::MakeTempDir("user");
        ASSERT_FALSE(m_home.empty());
        // Made after the home is settled: an application is the current one from its construction.
        m_application = new Varn::ApplicationAbstract();
        m_application->SetDescription(Varn::ApplicationDesc("Zentaph", "r7", 0, 0, 0));
    }
    void TearDown() override
    {
        m_application = nullptr;
        Varn::enable_logs = true;
    }

    // The home HomeDir::Create gives; its log output in *out.
    std::string Create(std::string* out)
    {
        ScopedEnv home("HOME", m_home.c_str());
        Varn::UtfString result;
        testing::internal::CaptureStdout();
        Varn::HomeDir::Create(result);
        *out = testing::internal::GetCapturedStdout();
        return result.c_str();
    }

    static std::string Report(int line, const std::string& message)
    {
        return std::string(HOME_SOURCE) + ":" + std::to_string(line) + " - " + message;
    }

    Varn::IntrusivePtr<Varn::ApplicationAbstract> m_application;
    std::string m_home;
};

TEST_F(HomeDirTest, CreatesDocumentsAndHomeFolderOnce)
{
    std::string out;
    const std::string home = Create(&out);
    EXPECT_EQ(m_home + "/Documents/Zentaph", home);
    EXPECT_TRUE(IsDir(home));
    ASSERT_GT(out.size(), 10u);
    EXPECT_EQ(Report(49, "Creating home directory: " + home) + "\n", out.substr(10));

    // The folder exists now: same path, nothing logged.
    EXPECT_EQ(home, Create(&out));
    EXPECT_EQ("", out);
}

TEST_F(HomeDirTest, NoLinesWithLogsOff)
{
    Varn::enable_logs = false;
    std::string out;
    EXPECT_EQ(m_home + "/Documents/Zentaph", Create(&out));
    EXPECT_EQ("", out);
}

// The documents folder as the user-dirs configuration gives it.
TEST_F(HomeDirTest, DocumentsFolderFromUserDirs)
{
    struct Case
    {
        std::string content;
        std::string documents;
    };
    const std::string absolute = m_home + "/abs/docs";
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", m_home + "/Docs"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR = \"$HOME/deep/er/\"\n",
         m_home + "/deep/er"},
        {"XDG_DOCUMENTS_DIR=\"" + absolute + "\"\n", absolute},
        {"XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Last\"\n", m_home + "/Last"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", m_home},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", m_home + "/My \"Docs\""},
        // Not valid: the default stays.
        {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", m_home + "/Documents"},
        {"#XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n", m_home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n", m_home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", m_home + "/Documents"},
        {"", m_home + "/Documents"},
    };
    const std::string config = m_home + "/cfg";
    ASSERT_EQ(0, mkdir(config.c_str(), 0777));
    ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
    for (const Case& c : cases)
    {
        WriteFile(config + "/user-dirs.dirs", c.content);
        std::string out;
        EXPECT_EQ(c.documents + "/Zentaph", Create(&out)) << c.content;
        EXPECT_TRUE(IsDir(c.documents + "/Zentaph")) << c.content;
    }
}

TEST_F(HomeDirTest, UserDirsInTheDefaultConfigFolder)
{
    ScopedEnv configHome("XDG_CONFIG_HOME", nullptr);
    ASSERT_EQ(0, mkdir((m_home + "/.config").c_str(), 0777));
    WriteFile(m_home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    std::string out;
    EXPECT_EQ(m_home + "/Dokumente/Zentaph", Create(&out));
}

TEST_F(HomeDirTest, WithoutHomeTheWorkingDirectory)
{
    ScopedEnv noHome("HOME", nullptr);
    Varn::UtfString result;
    testing::internal::CaptureStdout();
    Varn::HomeDir::Create(result);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(".", std::string(result.c_str()));
    ASSERT_GT(out.size(), 10u);
    EXPECT_EQ(
        Report(23, "Cannot find 'My Documents' evn var. Home directory set to current working directory") +
            "\n",
        out.substr(10));
}

TEST_F(HomeDirTest, DocumentsFolderThatCannotBeMadeCountsAsMissing)
{
    WriteFile(m_home + "/Documents", "a file in the way");
    std::string out;
    EXPECT_EQ(".", Create(&out));
    EXPECT_NE(std::string::npos, out.find(Report(23, "Cannot find 'My Documents' evn var.")));
}

// The path is given even when its folder could not be made.
TEST_F(HomeDirTest, FailedCreationIsLoggedWithTheErrorCode)
{
    m_application->SetDescription(Varn::ApplicationDesc("missing/Zentaph", "", 0, 0, 0));
    std::string out;
    EXPECT_EQ(m_home + "/Documents/missing/Zentaph", Create(&out));
    ASSERT_GT(out.size(), 10u);
    EXPECT_EQ(Report(44, "Error occured while creating home dir. Error code: 2") + "\n", out.substr(10));
}

TEST(GetHomeDirectoryTest, CreatedOnceAndKept)
{
    const Varn::UtfString& home = Varn::GetHomeDirectory();
    // No application is registered in this program, so the home is the documents folder itself.
    EXPECT_EQ(VarnTest::TempHome() + "/Documents", std::string(home.c_str()));
    EXPECT_TRUE(IsDir(home.c_str()));
    // Later calls give the same string, whatever the environment says by then.
    ScopedEnv noHome("HOME", nullptr);
    EXPECT_EQ(&home, &Varn::GetHomeDirectory());
    EXPECT_EQ(home, Varn::GetHomeDirectory());
}
} // namespace
