#pragma once
// The queue of message records that routers keep, far links carry and
// their batches fill.
#include "varn/Allocator.h"
#include "varn/cms/Message.h"

#include <boost/container/deque.hpp>
#include <boost/container/options.hpp>

namespace Varn
{
namespace Cms
{
// Router queues, far-link batches and the records waiting in a link. A
// router's queue fills and empties every update: blocks of 128 records
// (4 KiB) keep that to an allocation and a release per 128 messages rather
// than per 16 with the library's default blocks.
using MessageQueue =
    boost::container::deque<RoutableMessage, StlAllocatorProxy<RoutableMessage>,
                            boost::container::deque_options_t<boost::container::block_size<128u>>>;
} // namespace Cms
} // namespace Varn
