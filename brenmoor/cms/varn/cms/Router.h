#pragma once
// The message router: registers nodes under ids and delivers messages among
// them, at once (SendNow) or queued with a delay (Post) for its Update, and
// exchanges queued records with the routers of other threads through far
// links.
//
// A router has no lock: it is created, used and destroyed on one thread (the
// thread of the application state that owns it). Other threads reach it only
// through a far link.
#include "varn/RefCounter.h"
#include "varn/cms/FarLink.h"
#include "varn/cms/Message.h"
#include "varn/cms/MessageQueue.h"
#include "varn/cms/Node.h"
#include "varn/container/IdCache.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <cstdint>
#include <utility>

namespace Varn
{
namespace Cms
{
class Router : public RefCounter
{
public:
    // A router addresses at most this many links: their bits (1 << 1 to
    // 1 << 7) must fit the link byte beside bit 32, which stands for the
    // router itself.
    static constexpr uint64_t MAX_FAR_LINKS = 7;

    Router();
    // Detaches the links, unregisters the nodes still registered (in address
    // order) and drops the queue undelivered.
    ~Router() override;

    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    // Gives the node the next id and records it under the type id its
    // GetTypeId answers now. A null node, or one registered already, is a
    // failed check and nothing is registered.
    void RegisterNode(Node* node);
    // Forgets a node registered with this router and resets its id, type and
    // router; any other node is left alone.
    void UnregisterNode(Node* node);

    // Delivers at once to the local nodes the receiver names: a node id, a
    // type id or ALL_NODES (the link byte is dealt with before).
    void Route(NodeId sender, NodeId receiver, Message& message);
    // Delivers to every node registered under the type id, in address order.
    void RouteToType(NodeId sender, uint64_t typeId, Message& message);

    // Delivers locally and hands the copies for the links named by the link
    // byte to those links, all before returning.
    void SendNow(NodeId sender, NodeId receiver, IntrusivePtr<Message> message);
    // Queues the record; an Update at least `delay` seconds later delivers it.
    void Post(NodeId sender, NodeId receiver, IntrusivePtr<Message> message, float delay);

    // PullFarLinks, then DispatchQueue of the router's own queue.
    void Update(float elapsed);
    // Appends the records waiting in each link to the queue, marking their
    // senders with the link they came through and clearing their receivers'
    // link bytes.
    void PullFarLinks();
    // Processes the records present in the queue now: the due ones are
    // delivered and copied to their links, the others wait `elapsed` less at
    // the back. Records appended meanwhile wait for the next pass.
    void DispatchQueue(float elapsed, MessageQueue& queue);

    // Attaches the link and returns its bit shifted into the link byte
    // (0x200000000 for the first link); 0 for a null link or one past the
    // seventh, which are failed checks.
    uint64_t AddFarLink(const IntrusivePtr<FarLink>& link);

private:
    using NodeSet = Set<Node*>;
    // The records of one dispatch per link, by the link's position.
    using LinkBatches = SmallVector<MessageQueue, 1>;

    // Delivers one due record locally and copies it into the batches of the
    // links its link byte names.
    void DispatchRecord(RoutableMessage&& record, LinkBatches& batches);
    // The router's own batches when no dispatch uses them, else `local`.
    LinkBatches& BorrowBatches(LinkBatches& local);
    // Hands each batch that holds records to its link and empties it.
    void PushBatches(LinkBatches& batches);

    Map<NodeId, Node*> m_nodesById;
    // The node last found by id (messages tend to go to the same node many
    // times in a row); null when none is cached. Unregistering that node
    // clears it.
    NodeId m_lastId;
    Node* m_lastNode;
    // Behind it, the nodes found by id lately (many nodes that each get
    // messages again and again: a behaviour manager's behaviours).
    // Unregistering a node forgets it.
    IdCache<NodeId, Node*, 4096> m_foundById;
    // An entry exists only while its set is not empty.
    Map<uint64_t, NodeSet> m_nodesByType;
    MessageQueue m_queue;
    // The last id given.
    NodeId m_nextId;
    // Sorted by link bit; links are only ever added, each with a higher bit.
    Vector<std::pair<uint64_t, IntrusivePtr<FarLink>>> m_links;
    uint64_t m_linkCount;
    // Counts registrations and unregistrations, so that a delivery walking the
    // node sets notices when a handler changed them under it.
    uint64_t m_nodeChanges;
    // Kept between dispatches so that sending over a link does not allocate
    // a batch every time.
    LinkBatches m_spareBatches;
    bool m_spareBatchesInUse;
};
} // namespace Cms
} // namespace Varn
