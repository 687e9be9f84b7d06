#pragma once
// The obstacle-crossing rules of a moving unit: which navigation cost types
// ("laser_fence", "tower", ...) it may cross, at what cost, and how it gets
// past them (through them, by destroying them, by jumping over them or by
// crawling under them). The path planner reads the masks and costs.
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/serialization/SelfAwareType.h"

#include <cstdint>

namespace Varn
{
class Serializer;
class TypeDesc;
} // namespace Varn

namespace Tarvik
{
class MovementIgnore : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("MovementIgnore")

    // The kind of each class.
    static constexpr int32_t KIND_NONE = 0;
    static constexpr int32_t KIND_PASS_THROUGH = 1;
    static constexpr int32_t KIND_DESTROY = 2;
    static constexpr int32_t KIND_JUMP_OVER = 4;
    static constexpr int32_t KIND_CRAWL_UNDER = 8;

    MovementIgnore() : m_kind(KIND_NONE) {}
    // Kind, costs and mask; the copy's own count starts at 0.
    MovementIgnore(const MovementIgnore& other) = default;
    MovementIgnore& operator=(const MovementIgnore& other) = default;
    ~MovementIgnore() override = default;

    // Fills the mask and the costs from the "|"-separated type names and
    // costs (one cost per name; a cost that is no number counts as 0). Unequal
    // counts are logged; every name still enters the mask and the costs pair
    // up with the names in order.
    void ParseTypesAndCosts(const Varn::UtfString& costs, const Varn::UtfString& types);
    // The names of the mask's types in the cost-type table's order, and their
    // costs (0 for a type without one), each list joined with "|".
    void BuildTypesAndCosts(Varn::UtfString& costs, Varn::UtfString& types) const;
    // Adds the type's cost unless the type has one already; the mask stays.
    void AddCost(const Varn::UtfString& typeName, int32_t cost);
    void AddCostByBit(int32_t bit, int32_t cost);

    // The text and binary form of the pass-through, destroy and crawl-under
    // records: "type" and "cost".
    static bool SerializeText(Varn::Serializer* serializer, void* value, const char* name,
                              const Varn::TypeDesc* type);

    int32_t m_kind;
    // Cost-type bit -> cost.
    Varn::Map<int32_t, int32_t> m_costs;
    uint32_t m_typeMask = 0;

protected:
    explicit MovementIgnore(int32_t kind) : m_kind(kind) {}
};

class MovementPassThrough : public MovementIgnore
{
public:
    VARN_SELF_AWARE_TYPE("MovementPassThrough")
    MovementPassThrough() : MovementIgnore(KIND_PASS_THROUGH) {}
};

class MovementDestroy : public MovementIgnore
{
public:
    VARN_SELF_AWARE_TYPE("MovementDestroy")
    MovementDestroy() : MovementIgnore(KIND_DESTROY) {}
};

class MovementCrawlUnder : public MovementIgnore
{
public:
    VARN_SELF_AWARE_TYPE("MovementCrawlUnder")
    MovementCrawlUnder() : MovementIgnore(KIND_CRAWL_UNDER) {}
};

// Jumping also has limits. Blueprints give the height and length of the
// obstacle; the stored limits are 4 units more.
class MovementJumpOver : public MovementIgnore
{
public:
    VARN_SELF_AWARE_TYPE("MovementJumpOver")
    MovementJumpOver() : MovementIgnore(KIND_JUMP_OVER) {}

    // "type", "cost", "max_height", "max_length", "static_cost"; a block
    // without a limit reads the limit as 10 (stored 14).
    static bool SerializeText(Varn::Serializer* serializer, void* value, const char* name,
                              const Varn::TypeDesc* type);

    float m_maxHeight = 10.0f;
    float m_maxLength = 10.0f;
    int32_t m_staticCost = 0;
};

// A unit's crossing rules in the order its blueprint lists them.
using MovementIgnoreList = Varn::Vector<Varn::SharedPtr<MovementIgnore>>;

// The first rule of the kind; a shared empty rule (kind 0) when none.
const MovementIgnore& FindMovementIgnore(const MovementIgnoreList& rules, int32_t kind);
// The type mask of the first rule of the kind; 0 when none.
uint32_t MovementIgnoreMask(const MovementIgnoreList& rules, int32_t kind);
// The first nonzero cost of exactly that type mask among the rules in list
// order; else 0.
int32_t MovementIgnoreCost(const MovementIgnoreList& rules, int32_t typeMask);
} // namespace Tarvik
