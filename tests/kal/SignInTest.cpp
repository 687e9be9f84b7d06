// Sign-in, locale, network connection and presence: the users and their
// controllers, the names the desktop gives them, the listener list, the
// locale from the store, and the desktop's answers of the network service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FakeStore.h"
#include "support/TestEnv.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/compat/store/LocalStore.h"
#include "varn/user/NetworkConnection.h"
#include "varn/user/Presence.h"
#include "varn/user/steam/SignInSteam.h"

namespace
{
using namespace Varn;

SignInRequest Request(const char* id, std::vector<ControllerId> controllers)
{
    SignInRequest request;
    request.userId = id;
    for (const ControllerId& controller : controllers)
        request.controllers.push_back(controller);
    return request;
}

std::vector<std::string> Ids(SignIn& service)
{
    Vector<User> users;
    service.GetUsers(users);
    std::vector<std::string> ids;
    for (const User& user : users)
        ids.push_back(user.id.c_str());
    return ids;
}

TEST(SignInTest, TheDesktopNamesTheFirstUserAfterTheAccountAndTheOthersGuest)
{
    VarnTest::FakeStore store;
    SignInSteam service;
    const ControllerId pad = ControllerId::Pad(1, 0);
    EXPECT_EQ(0, service.SignInUser(Request("", {ControllerId::Keyboard(), ControllerId::Keyboard()})));
    service.SignInUser(Request("", {pad}));
    Vector<User> users;
    service.GetUsers(users);
    ASSERT_EQ(2u, users.size());
    EXPECT_EQ("0", users[0].id);
    EXPECT_EQ("Player One", users[0].name);
    // A controller listed twice is bound once.
    EXPECT_EQ(1u, users[0].controllers.size());
    EXPECT_EQ("1", users[1].id);
    EXPECT_EQ("guest", users[1].name);
    EXPECT_EQ("1", FindUserByController(users, pad).id);
    EXPECT_EQ("", FindUserByController(users, ControllerId::Mouse()).id);
    EXPECT_EQ("", GetUserAt(users, users.size()).id);
    EXPECT_EQ("", FindUserById(users, "7").id);

    // Signing in again moves the user to the end with exactly the new controllers.
    service.SignInUser(Request("0", {pad}));
    EXPECT_EQ((std::vector<std::string>{"1", "0"}), Ids(service));
    service.GetUsers(users);
    ASSERT_EQ(1u, users[1].controllers.size());
    EXPECT_EQ(pad, users[1].controllers[0]);
    EXPECT_EQ("Player One", users[1].name);
    // A third new user is numbered after the count.
    service.SignInUser(Request("", {}));
    EXPECT_EQ((std::vector<std::string>{"1", "0", "2"}), Ids(service));
}

TEST(SignInTest, TheDefaultServiceNumbersNewUsersFromAProcessWideCounter)
{
    DefaultSignIn first;
    DefaultSignIn second;
    first.SignInUser(Request("", {}));
    second.SignInUser(Request("", {}));
    first.SignInUser(Request("", {}));
    const std::vector<std::string> a = Ids(first);
    const std::vector<std::string> b = Ids(second);
    ASSERT_EQ(2u, a.size());
    ASSERT_EQ(1u, b.size());
    EXPECT_EQ(std::stoul(a[0]) + 1, std::stoul(b[0]));
    EXPECT_EQ(std::stoul(b[0]) + 1, std::stoul(a[1]));
}

TEST(SignInTest, WithoutAnApplicationIdThereIsNoInstanceAndTheLocaleStaysEnglish)
{
    VarnTest::FakeStore store;
    ApplicationAbstract application;
    EXPECT_EQ(nullptr, SignIn::Instance());
    LocaleSteam locale;
    EXPECT_EQ("english", locale.language);
    application.SetDescription(ApplicationDesc("Game", "1", 99, 0, 0));
    LocaleSteam platform;
    EXPECT_EQ("german", platform.language);
    store.language = "";
    LocaleSteam empty;
    EXPECT_EQ("", empty.language);
}

TEST(SignInTest, TheLocalStoreTakesTheLanguageFromTheLocale)
{
    const struct
    {
        const char* locale;
        const char* language;
    } cases[] = {{"de_DE.UTF-8", "german"}, {"fr_FR", "french"},          {"en_GB.UTF-8", "english"},
                 {"C", "english"},          {"POSIX", "english"},         {"", "english"},
                 {"xx_YY", "english"},      {"pt_BR.UTF-8", "portuguese"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.language, LocalStore::LanguageFromLocale(c.locale)) << c.locale;
    EXPECT_EQ("english", LocalStore::LanguageFromLocale(nullptr));
}

class RecordingNetworkListener : public NetworkListener
{
public:
    explicit RecordingNetworkListener(std::vector<std::string>* journal, const char* name)
        : m_journal(journal), m_name(name)
    {
    }
    ~RecordingNetworkListener() override { m_journal->push_back(m_name + " destroyed"); }
    void Notify(int32_t code) override { m_journal->push_back(m_name + " " + std::to_string(code)); }

private:
    std::vector<std::string>* m_journal;
    std::string m_name;
};

TEST(SignInTest, TheDesktopNetworkNeverRestrictsAndNotifiesAListenerOnce)
{
    std::vector<std::string> journal;
    NetworkConnectionDefault network;
    EXPECT_FALSE(network.IsOnlineRestricted());
    EXPECT_FALSE(network.IsCheckPending());
    EXPECT_EQ(0, network.GetConnectionState());

    RecordingNetworkListener unowned(&journal, "unowned");
    network.SetListener(&unowned, false);
    // An owned one replaces the unowned one, which is only forgotten.
    network.SetListener(MakeUnique<RecordingNetworkListener>(&journal, "owned").release(), true);
    network.NotifyListener();
    const std::string before = VarnTest::LogText();
    network.NotifyListener();
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("No network listener"));
    EXPECT_EQ((std::vector<std::string>{"owned 0", "owned destroyed"}), journal);

    network.SetListener(MakeUnique<RecordingNetworkListener>(&journal, "second").release(), true);
    network.SetListener(&unowned, false);
    EXPECT_EQ("second destroyed", journal.back());
    network.ReleaseListener();
    EXPECT_EQ("second destroyed", journal.back());
}

TEST(SignInTest, PresenceIsIgnoredOnTheDesktop)
{
    PresenceDummy presence;
    const std::string before = VarnTest::LogText();
    presence.SetPresence(User::Empty(), "MAIN_MENU");
    EXPECT_EQ("", VarnTest::LogSince(before));
}
} // namespace
