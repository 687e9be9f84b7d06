#pragma once
// The sign-in state on the test's own thread, with a scriptable sign-in
// service, recorded popups and a stand-in for the controller watch that
// counts the leave messages.
#include <gtest/gtest.h>

#include "support/RecordingPopups.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/client/SignInState.h"
#include "tarvik/core/save/SaveRequestProcessor.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/save/SaveInterface.h"
#include "varn/user/SignIn.h"

#include <boost/thread/future.hpp>

#include <memory>
#include <string>
#include <vector>

namespace SignInTest
{
const std::string DATA = std::string(VARN_TEST_DATA_DIR) + "/../../data/";

// Signs in the user it was given on the requested controllers; records
// every request and how often it was asked whether it is busy.
class FakeSignIn : public Varn::SignIn
{
public:
    void GetUsers(Varn::Vector<Varn::User>& users) override { users = m_users; }
    int32_t SignInUser(const Varn::SignInRequest& request) override
    {
        m_requests.push_back(request);
        if (m_signsIn)
        {
            Varn::User user = m_next;
            user.controllers = request.controllers;
            m_users.clear();
            m_users.push_back(user);
        }
        return 0;
    }
    int32_t AssignControllers(const Varn::SignInRequest& request) override { return SignInUser(request); }
    int32_t IsUiBusy() override
    {
        ++m_busyQuestions;
        return m_busy;
    }
    void AddListener(Varn::SignInListener*) override {}
    void RemoveListener(Varn::SignInListener*) override {}

    Varn::User m_next;
    bool m_signsIn = true;
    int32_t m_busy = 0;
    int m_busyQuestions = 0;
    Varn::Vector<Varn::User> m_users;
    std::vector<Varn::SignInRequest> m_requests;
};

// Where the leave message goes.
class ControllerStandIn : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("ControllerState")
    ControllerStandIn()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::LeaveSignInAndMoveToNextStateMsg>(),
                        [this](Varn::Cms::Message&) { ++m_leaves; });
    }
    int m_leaves = 0;
};

// A sign-in state the test steps itself.
class SteppedSignInState : public Tarvik::SignInState
{
public:
    SteppedSignInState(Tarvik::PlayerInfoCollection& players, const boost::shared_future<void>& future,
                       uint32_t playerCount, bool automatic, const Varn::ControllerId& device,
                       const Tarvik::SignInServices& services)
        : Tarvik::SignInState(players, future, playerCount, automatic, device, services)
    {
        SetMainThread(true);
    }
    ~SteppedSignInState() override
    {
        for (Varn::Cms::Node* node :
             {static_cast<Varn::Cms::Node*>(&m_controller), static_cast<Varn::Cms::Node*>(&m_saves)})
        {
            if (node->GetRouter() != nullptr)
                node->GetRouter()->UnregisterNode(node);
        }
        LeaveAndJoin();
    }
    // Started and entered, with the controller stand-in and the save request
    // processor on its router.
    void Begin()
    {
        Start(nullptr);
        GetStateRouter()->RegisterNode(&m_controller);
        GetStateRouter()->RegisterNode(&m_saves);
        Update(0.0f);
    }
    // The processor's step, as the controller watch takes it, then the state's.
    void Tick()
    {
        m_saves.Update();
        Update(1.0f / 30.0f);
    }
    void Leave()
    {
        SetPhase(Phase::LEAVE);
        Update(0.0f);
    }
    int Leaves() const { return m_controller.m_leaves; }

    Tarvik::SaveRequestProcessor& GetSaves() { return m_saves; }

private:
    ControllerStandIn m_controller;
    Tarvik::SaveRequestProcessor m_saves;
};

inline boost::shared_future<void> Ready()
{
    boost::promise<void> done;
    done.set_value();
    return done.get_future().share();
}

// The GUI screens of the sign-in, the configuration, a rendering state to
// claim and recorded popups.
class SignInFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Clear();
        Varn::GuiManager::CreateInstance();
        Varn::GuiManager::Instance()->SetPopupManager(&m_popups);
        for (const char* file : {"data_startup/gui/signin.gui", "data_startup/gui/signinloading.gui"})
        {
            const std::string text = VarnTest::ReadFile(DATA + file);
            Varn::MemoryStream stream;
            stream.Write(text.data(), static_cast<int32_t>(text.size()));
            stream.Seek(0, 0);
            ASSERT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        m_rendering.reset(new Tarvik::RenderingState());
        m_services.signIn = &m_signIn;
        m_services.devices = [this](Varn::Vector<Varn::ControllerId>& devices) { devices = m_devices; };
        m_signIn.m_next.id = "76561190000000001";
        m_signIn.m_next.name = "tester";
        RemovePackages();
    }
    void TearDown() override
    {
        m_rendering.reset();
        Varn::GuiManager::Instance()->SetPopupManager(nullptr);
        Varn::GuiManager::DestroyInstance();
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
        RemovePackages();
    }

    static void RemovePackages()
    {
        for (const char* name : {"playerinfo", "config"})
            Varn::SaveInterface::RemovePackage(name, Varn::UserWithAttributes()).get();
    }

    std::unique_ptr<SteppedSignInState>
    MakeState(bool automatic, const Varn::ControllerId& device = Varn::ControllerId::Invalid(),
              uint32_t playerCount = 1)
    {
        return std::unique_ptr<SteppedSignInState>(
            new SteppedSignInState(m_players, Ready(), playerCount, automatic, device, m_services));
    }

    // Ticks until the leave message went (at most ten seconds).
    static bool TickUntilLeft(SteppedSignInState& state)
    {
        return VarnTest::Eventually(
            [&state]
            {
                state.Tick();
                return state.Leaves() > 0;
            });
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::RecordingPopups m_popups;
    std::unique_ptr<Tarvik::RenderingState> m_rendering;
    FakeSignIn m_signIn;
    Varn::Vector<Varn::ControllerId> m_devices;
    Tarvik::SignInServices m_services;
    Tarvik::PlayerInfoCollection m_players;
};
} // namespace SignInTest
