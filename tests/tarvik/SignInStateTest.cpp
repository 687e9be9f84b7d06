// labels: unit
// The sign-in state: which key releases become sign-in requests, on which
// controllers, who is accepted, the guest popup, and the one leave message.
#include "SignInSupport.h"

#include "varn/IdString.h"
#include "varn/gui/GuiScene.h"

namespace
{
using SignInTest::SignInFixture;
using Varn::ControllerId;

constexpr Varn::KeyCode KEY_A = 'A';
constexpr Varn::KeyCode MOUSE_LEFT = 513;

class SignInStateTest : public SignInFixture
{
};

TEST_F(SignInStateTest, APreselectedControllerSignsInWithoutAKey)
{
    const ControllerId pad(Varn::CONTROLLER_PAD, 3);
    auto state = MakeState(false, pad);
    state->Begin();
    EXPECT_TRUE(state->IsPromptVisible()) << "the prompt shows without automatic sign-in";
    state->Tick();
    ASSERT_EQ(1u, m_signIn.m_requests.size());
    const Varn::SignInRequest& request = m_signIn.m_requests[0];
    ASSERT_EQ(1u, request.controllers.size());
    EXPECT_EQ(pad, request.controllers[0]);
    EXPECT_EQ(0x200000u, request.options[1]);
    EXPECT_TRUE(request.userId.empty());
    EXPECT_TRUE(state->IsUserAccepted());
    EXPECT_EQ(m_signIn.m_next.id, state->GetUser().id);
    EXPECT_EQ(1u, state->GetSignInPhase());
    EXPECT_TRUE(state->GetGuiScene()->HasInstance(Tarvik::SignInState::LOADING_ROOT));
    EXPECT_FALSE(state->GetGuiScene()->HasInstance(Tarvik::SignInState::SIGN_IN_ROOT));
}

TEST_F(SignInStateTest, AutomaticSignInTakesTheFirstDeviceThatIsNoMouseAndHidesThePrompt)
{
    m_devices = {ControllerId::Mouse(), ControllerId::Keyboard(), ControllerId(Varn::CONTROLLER_PAD, 0)};
    auto state = MakeState(true);
    EXPECT_EQ(ControllerId::Keyboard(), state->GetChosenController());
    state->Begin();
    EXPECT_FALSE(state->IsPromptVisible());
    state->Tick();
    ASSERT_EQ(1u, m_signIn.m_requests.size());
    EXPECT_EQ((Varn::Vector<ControllerId>{ControllerId::Keyboard(), ControllerId::Mouse()}),
              m_signIn.m_requests[0].controllers);
    EXPECT_EQ(1u, state->GetSignInPhase());
}

TEST_F(SignInStateTest, KeyboardAndMouseSignInTogether)
{
    struct Case
    {
        const char* label;
        ControllerId device;
        Varn::KeyCode key;
        Varn::Vector<ControllerId> expected;
    };
    const Case cases[] = {
        {"a key", ControllerId::Keyboard(), KEY_A, {ControllerId::Keyboard(), ControllerId::Mouse()}},
        {"a click", ControllerId::Mouse(), MOUSE_LEFT, {ControllerId::Mouse(), ControllerId::Keyboard()}},
        {"a pad button", ControllerId(Varn::CONTROLLER_PAD, 1), 260, {ControllerId(Varn::CONTROLLER_PAD, 1)}},
    };
    m_devices = {ControllerId::Keyboard(), ControllerId::Mouse(), ControllerId(Varn::CONTROLLER_PAD, 1)};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        m_signIn.m_requests.clear();
        m_signIn.m_users.clear();
        auto state = MakeState(false);
        state->Begin();
        state->Tick();
        EXPECT_TRUE(m_signIn.m_requests.empty()) << "nothing before a key";
        state->OnButtonUp(c.device, c.key);
        state->Tick();
        ASSERT_EQ(1u, m_signIn.m_requests.size());
        EXPECT_EQ(c.expected, m_signIn.m_requests[0].controllers);
        EXPECT_EQ(c.device, state->GetChosenController());
        EXPECT_TRUE(state->IsUserAccepted());
    }
}

TEST_F(SignInStateTest, ReleasesAfterAUserWasAcceptedAreIgnored)
{
    auto state = MakeState(false);
    state->Begin();
    state->OnButtonUp(ControllerId::Keyboard(), KEY_A);
    state->Tick();
    ASSERT_TRUE(state->IsUserAccepted());
    const int asked = m_signIn.m_busyQuestions;
    state->OnButtonUp(ControllerId(Varn::CONTROLLER_PAD, 0), 260);
    state->OnButtonUp(ControllerId::Keyboard(), KEY_A);
    state->Tick();
    EXPECT_EQ(1u, m_signIn.m_requests.size());
    EXPECT_EQ(asked, m_signIn.m_busyQuestions);
    EXPECT_EQ(ControllerId::Keyboard(), state->GetChosenController());
}

TEST_F(SignInStateTest, TenReleasesInOneTickKeepNine)
{
    // A busy service: every release handled asks once and does nothing more.
    m_signIn.m_busy = 1;
    auto state = MakeState(false);
    state->Begin();
    for (int i = 0; i < 10; ++i)
        state->OnButtonUp(ControllerId::Keyboard(), KEY_A + i);
    state->Tick();
    EXPECT_EQ(9, m_signIn.m_busyQuestions);
    EXPECT_TRUE(m_signIn.m_requests.empty());
    state->Tick();
    EXPECT_EQ(9, m_signIn.m_busyQuestions) << "the lost one never comes";
}

TEST_F(SignInStateTest, ASecondReleaseAfterAnUnansweredRequestShowsThePromptAgain)
{
    // The platform's own sign-in closes without a user.
    m_signIn.m_signsIn = false;
    auto state = MakeState(false);
    state->Begin();
    state->OnButtonUp(ControllerId::Keyboard(), KEY_A);
    state->Tick();
    EXPECT_FALSE(state->IsPromptVisible());
    EXPECT_FALSE(state->IsUserAccepted());
    state->OnButtonUp(ControllerId::Keyboard(), KEY_A);
    state->Tick();
    EXPECT_TRUE(state->IsPromptVisible());
    EXPECT_EQ(1u, m_signIn.m_requests.size());
    state->OnButtonUp(ControllerId::Keyboard(), KEY_A);
    state->Tick();
    EXPECT_EQ(2u, m_signIn.m_requests.size()) << "the next release asks again";
}

TEST_F(SignInStateTest, AGuestGetsThePopupWhichSwallowsReleasesAndClosesBackToThePrompt)
{
    m_signIn.m_next.flags = 1;
    auto state = MakeState(false);
    state->Begin();
    state->OnButtonUp(ControllerId::Keyboard(), KEY_A);
    state->Tick();
    ASSERT_EQ(1u, m_popups.m_shown.size());
    EXPECT_EQ("gui/popup/popup_template_1button", m_popups.m_shown[0].m_template);
    EXPECT_EQ("gui/popup/xblive_signin_non_guest", m_popups.m_shown[0].m_content);
    EXPECT_EQ(0u, state->GetSignInPhase());
    EXPECT_TRUE(state->IsPromptVisible());
    EXPECT_NE(-1, state->GetPopup().m_id);

    // Unanswered, the popup keeps the releases.
    state->OnButtonUp(ControllerId::Keyboard(), KEY_A);
    state->Tick();
    state->Tick();
    EXPECT_EQ(1u, m_signIn.m_requests.size());
    EXPECT_EQ(1u, m_popups.m_shown.size()) << "the popup does not open again";
    EXPECT_NE(-1, state->GetPopup().m_id);

    // Answered, the next release only closes the record.
    m_popups.m_shown[0].m_result->SetAnswer(Varn::IdString("ok").GetValue());
    state->OnButtonUp(ControllerId::Keyboard(), KEY_A);
    state->Tick();
    EXPECT_EQ(-1, state->GetPopup().m_id);
    EXPECT_EQ(1u, m_signIn.m_requests.size());
    EXPECT_TRUE(state->IsPromptVisible());
    EXPECT_FALSE(state->IsUserAccepted());

    // Back at the prompt: somebody else signs in.
    m_signIn.m_next.flags = 0;
    m_signIn.m_next.id = "someone_else";
    state->OnButtonUp(ControllerId::Keyboard(), KEY_A);
    state->Tick();
    EXPECT_EQ(2u, m_signIn.m_requests.size());
    EXPECT_EQ("someone_else", state->GetUser().id);
    EXPECT_EQ(1u, state->GetSignInPhase());
}

TEST_F(SignInStateTest, TheLeaveMessageGoesOnce)
{
    m_devices = {ControllerId::Keyboard()};
    auto state = MakeState(true);
    state->Begin();
    ASSERT_TRUE(TickUntilLeft(*state));
    EXPECT_TRUE(state->IsLeaveSent());
    for (int i = 0; i < 5; ++i)
        state->Tick();
    EXPECT_EQ(1, state->Leaves());
}
} // namespace
