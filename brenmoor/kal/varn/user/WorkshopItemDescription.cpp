#include "varn/user/WorkshopItemDescription.h"

#include <cstring>

#include "varn/Allocator.h"

namespace Varn
{
namespace
{
// The initial texts, built once for the process.
const UtfString& InitialText(int32_t which)
{
    static const UtfString texts[] = {UtfString("ERROR_WORKSHOP_ITEM_TITLE"),
                                      UtfString("ERROR_WORKSHOP_ITEM_DESCRIPTION"),
                                      UtfString("ERROR_WORKSHOP_ITEM_AUTHOR")};
    return texts[which];
}
} // namespace

WorkshopItemDescription::WorkshopItemDescription(uint64_t id_)
    : title(InitialText(0)), description(InitialText(1)), score(0.0f), authorName(InitialText(2)), id(id_),
      timeCreated(0), timeUpdated(0), ownerId(0), fileSize(0), previewData(nullptr), previewSize(0),
      userVote(WORKSHOP_VOTE_NONE), subscriptions(0)
{
}

WorkshopItemDescription::~WorkshopItemDescription()
{
    if (previewData != nullptr)
        AllocatorCore::Instance()->Deallocate(previewData);
}

bool WorkshopItemDescription::AllocatePreview(uint32_t size)
{
    if (previewData != nullptr)
        AllocatorCore::Instance()->Deallocate(previewData);
    previewData = nullptr;
    previewSize = 0;
    if (size == 0)
        return true;
    previewData = static_cast<uint8_t*>(AllocatorCore::Instance()->Allocate(size, 16));
    if (previewData == nullptr)
        return false;
    std::memset(previewData, 0, size);
    previewSize = size;
    return true;
}
} // namespace Varn
