#pragma once
// Runs the game's save-package loads, stores and removals one at a time, in
// the order asked for, and tells every state's nodes how each went: a started
// message when a request is queued and a completed message once it is done.
// Requesters send StartSaveLoadReqMsg and StartSaveStoreReqMsg (see
// SaveUtils); the owner calls Update once per tick. Completion is found
// without waiting, so the owning thread never blocks on the files.
#include "tarvik/app/SaveMsgs.h"
#include "varn/cms/Node.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/save/SaveInterface.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tarvik
{
class StartSaveLoadReqMsg;
class StartSaveStoreReqMsg;

class SaveRequestProcessor : public Varn::Cms::Node
{
public:
    // The receiver of the started and completed messages: every node here
    // and behind every far link.
    static constexpr Varn::Cms::NodeId ANSWER_RECEIVER = Varn::Cms::LINK_ALL | Varn::Cms::ALL_NODES;
    // The receiver of the requests: every plain node here and behind every
    // far link; only the processor handles them.
    static Varn::Cms::NodeId GetRequestReceiver()
    {
        return Varn::Cms::LINK_ALL | Varn::GetTypeId<Varn::Cms::Node>();
    }
    // How long the processor's destruction waits for the package of a store
    // that was asked for but whose data is still being gathered.
    static constexpr int32_t SHUTDOWN_PACKAGE_WAIT_SECONDS = 10;

    SaveRequestProcessor();
    // Stores still queued are carried out (and waited for), so that a save
    // asked for just before quitting is not lost; queued loads are dropped.
    ~SaveRequestProcessor() override;

    void OnStartSaveLoadReqMsg(StartSaveLoadReqMsg& message);
    void OnStartSaveStoreReqMsg(StartSaveStoreReqMsg& message);

    // Queues the load of the user's package. The reply, when it has a
    // shared state, gets the load's result before the completed message goes.
    void Load(const Varn::UtfString& name, const Varn::UserWithAttributes& user);
    void Load(const Varn::UtfString& name, const Varn::UserWithAttributes& user, SaveReply reply);
    // Queues the store of the package once its future is ready; a package
    // without streams removes the stored one.
    void Store(const Varn::UtfString& name, boost::future<Varn::SavePackage> package,
               const Varn::UserWithAttributes& user);
    void Store(const Varn::UtfString& name, boost::future<Varn::SavePackage> package,
               const Varn::UserWithAttributes& user, SaveReply reply);
    // Queues moving the user's package aside (it is kept under another
    // name and its own name is free, as after a removal); announced and
    // answered as a store.
    void SetAside(const Varn::UtfString& name, const Varn::UserWithAttributes& user);
    // Starts the front request when it has not started (a store once its
    // package is ready), and answers it when it is done: at most one start
    // and one answer per call.
    void Update();

    size_t GetPendingCount() const;

private:
    enum Kind : int32_t
    {
        KIND_LOAD = 0,
        KIND_STORE = 1,
        KIND_SET_ASIDE = 2
    };

    // A queued request and the queue, defined in the source: they hold
    // futures, whose header is costly for this header's users.
    struct Request;
    struct Requests;

    // Hands the request to the save back end; a store only once its package
    // is ready (false until then).
    static bool StartRequest(Request& request);
    // The request's result, a failure when the work ended in an exception;
    // the reply gets it.
    static Varn::SaveResult FinishRequest(Request& request);

    std::unique_ptr<Requests> m_requests;
};
} // namespace Tarvik
