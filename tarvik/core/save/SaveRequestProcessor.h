#pragma once
// Runs the game's save-package loads one at a time, in the order asked for,
// and tells every state's nodes how each went: SaveLoadStartedMsg when a load
// is queued and SaveLoadCompletedMsg once it is done. The owner calls Update
// once per tick; completion is found without waiting, so the owning thread
// never blocks on the files.
#include "tarvik/app/SaveMsgs.h"
#include "varn/cms/Node.h"
#include "varn/save/SaveInterface.h"

#include <boost/thread/future.hpp>

#include <deque>

namespace Tarvik
{
class SaveRequestProcessor : public Varn::Cms::Node
{
public:
    // The receiver of the started and completed messages: every node here
    // and behind every far link.
    static constexpr Varn::Cms::NodeId ANSWER_RECEIVER = Varn::Cms::LINK_ALL | Varn::Cms::ALL_NODES;

    SaveRequestProcessor() = default;
    // Waits for a load in flight: its thread writes into the request.
    ~SaveRequestProcessor() override;

    // Queues the load of the user's package. The reply, when it has a
    // shared state, gets the load's result before the completed message goes.
    void Load(const Varn::UtfString& name, const Varn::UserWithAttributes& user,
              boost::promise<boost::shared_future<Varn::SaveResult>> reply =
                  boost::promise<boost::shared_future<Varn::SaveResult>>());
    // Starts the front request when it has not started, and answers it when
    // it is done: at most one start and one answer per call.
    void Update();

    size_t GetPendingCount() const { return m_requests.size(); }

private:
    struct Request
    {
        Varn::UtfString m_name;
        Varn::UserWithAttributes m_user;
        boost::shared_future<Varn::SaveResult> m_result;
        boost::promise<boost::shared_future<Varn::SaveResult>> m_reply;
    };

    std::deque<Request> m_requests;
};
} // namespace Tarvik
