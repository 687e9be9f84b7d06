#pragma once
// The application state machine: owns the running application states.
//
// Any thread may ask it to start or stop a state; the main loop calls Update
// once per frame, which starts and retires states and steps the states that
// run on the main thread.
#include "varn/Allocator.h"
#include "varn/RefCounter.h"
#include "varn/app/AppState.h"
#include "varn/app/AppStateTask.h"
#include "varn/app/LockedQueue.h"

#include <boost/container/list.hpp>

namespace Varn
{
class AppMsm : public AppStateTask
{
public:
    AppMsm();
    // Drops the states that were never started and makes every active state
    // leave, one after the other, waiting for each.
    ~AppMsm() override;

    AppMsm(const AppMsm&) = delete;
    AppMsm& operator=(const AppMsm&) = delete;

    // Queues the state; the next Update starts it. Any thread.
    void Start(const IntrusivePtr<AppState>& state);
    // Makes the state leave and, for a state with a thread, returns only after
    // that thread has run OnLeave and ended; the next Update retires the
    // state. Any thread but the state's own. A main-thread state leaves in
    // the next Update.
    void Stop(const IntrusivePtr<AppState>& state);
    // The frame update, on the main thread: steps the main-thread states,
    // drops the states that have left, starts the queued states and retires
    // the stopped ones.
    void Update(float seconds);

    // The number of states in the active list (main thread only).
    size_t GetActiveCount() const { return m_active.size(); }

private:
    using StateRef = IntrusivePtr<AppState>;
    using ActiveList = boost::container::list<StateRef, StlAllocatorProxy<StateRef>>;

    LockedQueue<StateRef> m_startQueue;
    LockedQueue<StateRef> m_stopQueue;
    // In the order the states were started; touched by the main thread only.
    ActiveList m_active;
};
} // namespace Varn
