#pragma once
// The game's unit-type names ("ground_unit", "air_unit", ...): each distinct
// name gets a dense number (0 to 63) in first-use order, so that a set of
// types fits a 64-bit mask. Masks and lists are stored as text, the names
// joined with "|".
//
// Only the name table lives here yet; it moves to the game's gameplay code.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Tarvik
{
class TypeIds
{
public:
    static constexpr uint32_t MAX_TYPES = 64;
    // The number of a name that found no room: it has no bit in any mask.
    static constexpr uint32_t INVALID_ID = 0xFFFFFFFFu;
    // The name hash of the type that marks air-defence towers ("aa_tower" in
    // our data): such towers shoot air units and show the air look.
    static constexpr uint32_t AIR_TOWER_TYPE_HASH = 0x0D2C62E5u;

    // The name's number, registering the name first when it is new. Names
    // come from data and scripts: a 65th name is logged and gets INVALID_ID.
    static uint32_t GetId(const Varn::UtfString& name);
    // The name's bit (registering it as GetId does); 0 for a name without room.
    static uint64_t GetMask(const Varn::UtfString& name);
    // The bit of the registered name whose engine hash is the given one; 0
    // when no registered name has it (nothing is registered).
    static uint64_t GetMaskOfHash(uint32_t hash);
    // True when the name has a number.
    static bool IsRegistered(const Varn::UtfString& name);
    static uint32_t GetTypeCount();
    // The name of a number; a number without a name is logged and has an
    // empty name.
    static const Varn::UtfString& GetName(uint32_t id);
    // The names of the set bits from bit 0 up, joined with "|".
    static Varn::UtfString MaskToText(uint64_t mask);
    // The names of the numbers in the list's order, joined with "|"; numbers
    // without a name are left out.
    static Varn::UtfString ListToText(const Varn::Vector<uint32_t>& ids);
};
} // namespace Tarvik
