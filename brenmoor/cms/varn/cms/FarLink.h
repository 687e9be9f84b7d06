#pragma once
// A far link carries queued message records between routers that run on
// different threads (one router per application state).
//
// A router pushes the records it addressed to the link at the end of every
// dispatch; the link appends copies to the queues of the other routers
// attached to it, and each of those pulls them at its next update.
#include "varn/RefCounter.h"
#include "varn/cms/MessageQueue.h"

#include <cstdint>

namespace Varn
{
namespace Cms
{
class Router;

// Node ids are unique within one router only. So that a reply to a sender
// that came over a link goes back to the one router it came from (and not to
// the same-numbered node of every router on the link), the link marks the
// sender of each record it carries with the number of the router that pushed
// it, in these bits beside the link byte. A receiver that is a node id
// carrying such a number is handed to that router alone. Plain senders and
// broadcast receivers never carry one.
constexpr uint64_t LINK_ORIGIN_SHIFT = 40;
constexpr uint64_t LINK_ORIGIN_MASK = 0x00FFFF0000000000ull;

class FarLink : public RefCounter
{
public:
    ~FarLink() override = default;

    // Hands over records that `from` addressed to this link. The batch is
    // left as it is.
    virtual void Push(Router* from, const MessageQueue& batch) = 0;
    // The same hand-over of a batch its caller empties next: a link may take
    // the records (and their references) instead of copying them.
    virtual void PushTaken(Router* from, MessageQueue& batch) { Push(from, batch); }
    // Moves the records waiting for `router` onto the back of `destination`.
    virtual void Pull(Router* router, MessageQueue& destination) = 0;
    // Makes the router an endpoint of the link.
    virtual void Attach(Router* router) = 0;
    // Removes the router from the link; what waited for it is dropped.
    virtual void Detach(Router* router) = 0;
};

// The process-wide link that joins the routers of all application states,
// created during static initialisation and released at exit.
const IntrusivePtr<FarLink>& GetGlobalFarLink();
} // namespace Cms
} // namespace Varn
