#pragma once
// The base of the game's application states: each state owns a message
// router of its own, joined to the routers of the other states by the one
// process-wide far link, and dispatches it on its own tick. States never
// call each other; they exchange routed messages.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/app/AppState.h"
#include "varn/cms/Node.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Varn
{
namespace Cms
{
class Router;
} // namespace Cms
} // namespace Varn

namespace Tarvik
{
// Receivers as the states use them (the far-link mask comes from the router).
// Every node of the own router and of every other state's router.
constexpr Varn::Cms::NodeId ALL_STATES_ALL_NODES = Varn::Cms::LINK_ALL | Varn::Cms::ALL_NODES;

class AppState : public Varn::AppState
{
public:
    AppState();
    // Waits for the state's thread before the router it dispatches goes.
    ~AppState() override;

    // Makes a new router, attaches the shared far link, registers the state
    // on it, then starts the state (and its thread).
    void Start(Varn::AppMsm* owner) override;
    // One step of the state, then (unless the state dispatches its router
    // itself) the router: what other states queued for it, then what is due.
    void Update(float seconds) override;
    // True once the entry has returned.
    virtual bool IsReady() const;
    // For a state handed to the state machine that is to be stopped: when
    // the machine has not started it yet, it never will (the state counts as
    // left). Safe against a Start running at the same time.
    void CancelPendingStart();

    // Null before Start.
    Varn::Cms::Router* GetStateRouter() const { return m_router.get(); }
    // The link bits of the state's router; OR'ed with a receiver, they send
    // to the nodes of every other state.
    uint64_t GetFarLinkMask() const { return m_farLinkMask; }

protected:
    void SetManualRouterUpdate(bool manual) { m_manualRouterUpdate = manual; }
    // Keeps `focus` as the window's focus messages say (true: focused).
    void TrackFocus(std::atomic<bool>& focus);
    // For states that wait inside their entry: true once the state has been
    // asked to leave, so that the wait ends.
    bool IsLeaveRequested() const { return GetPhase() == Phase::LEAVE; }
    // A state that cannot go on logs why and takes the way back: a quit of
    // the game that reports failure (the start-up and menu states).
    void GiveUpAndQuit(const Varn::UtfString& why, const char* source, int32_t line);

private:
    // Guards the two flags below, and is held throughout Start.
    std::mutex m_startMutex;
    bool m_started;
    bool m_startCancelled;
    bool m_manualRouterUpdate;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    uint64_t m_farLinkMask;
};

// Ends the game with a failure exit code once the main loop notices; the
// states call it when they cannot go on. Any thread.
void RequestFailureQuit();
// Whether a failure quit was asked for (the main loop's answer, and tests).
bool IsFailureQuitRequested();
} // namespace Tarvik
