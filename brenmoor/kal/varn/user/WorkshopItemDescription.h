#pragma once
// What the game knows about one published workshop item (a custom scenario):
// texts, author, dates, size, rating, preview picture, the player's own vote
// and the number of subscribers.
#include <cstdint>

#include "varn/UtfString.h"

namespace Varn
{
enum WorkshopItemVote : int32_t
{
    WORKSHOP_VOTE_NONE = 0,
    WORKSHOP_VOTE_UP = 1,
    WORKSHOP_VOTE_DOWN = 2,
    WORKSHOP_VOTE_SKIPPED = 3,
};

class WorkshopItemDescription
{
public:
    explicit WorkshopItemDescription(uint64_t id);
    // Frees the preview.
    virtual ~WorkshopItemDescription();
    WorkshopItemDescription(const WorkshopItemDescription&) = delete;
    WorkshopItemDescription& operator=(const WorkshopItemDescription&) = delete;

    // All arrivals are in (always true for a description that fetches nothing).
    virtual bool IsComplete() const { return true; }
    // Some request failed or was refused: the description keeps what did arrive.
    virtual bool HasFailed() const { return false; }
    // Nothing more will arrive: complete, or failed with nothing left pending.
    virtual bool IsSettled() const { return true; }

    // Replaces the preview with a zero-filled buffer of size bytes (from the
    // default allocator, 16-byte aligned); false when no memory is left.
    bool AllocatePreview(uint32_t size);

    UtfString title;
    UtfString description;
    float score;
    UtfString authorName;
    uint64_t id;
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint64_t ownerId;
    int32_t fileSize;
    uint8_t* previewData;
    uint32_t previewSize;
    int32_t userVote;
    uint64_t subscriptions;
};
} // namespace Varn
