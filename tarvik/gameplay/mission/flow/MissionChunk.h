#pragma once
// The blocks of a mission flow: the block base every kind derives from, the
// scripted block base, and the data blocks that hand named values to a
// block's script.
//
// Blocks are routing nodes: the flow registers them with its router so that
// they receive and send routed messages. Only the flow enters, executes and
// leaves them; a block finishes by setting its own state to FINISHED.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/serialization/SelfAwareType.h"

#include <cstdint>

namespace Tarvik
{
class MissionFlow;

// The kind of a block; each kind's constructor sets its own.
enum ChunkType : int32_t
{
    CHUNK_BASE = 0,
    MISSION_START = 1,
    MISSION_END = 2,
    WAVE_GROUND = 3,
    WAVE_AIR = 4,
    OBSERVER = 5,
    INTERMISSION = 6,
    OR_BLOCK = 7,
    SAVE_BLOCK = 8,
    GAME_LOGIC_KEEPER = 9,
    SKIP_FLOW_START = 10,
    SKIP_FLOW_END = 11,
    WAVE_AIR_TRANSPORT = 12,
    WAVE_BOSS = 13,
    WAVE_GROUP_START = 14,
    WAVE_GROUP_END = 15,
    WAVE_GROUND_SURVIVAL = 16,
    INTERMISSION_SURVIVAL = 17,
    WAVE_AIR_SURVIVAL = 18,
    WAVE_AIR_TRANSPORT_SURVIVAL = 19,
};

enum ChunkState : int32_t
{
    WAITING = 0,
    RUNNING = 1,
    FINISHED = 2,
};

// A named value for a block's script. Data blocks come from the default
// allocator core (the serializers make them there) and belong to their block.
class DataBlock : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("DataBlock")

    enum Kind : int32_t
    {
        KIND_BASE = 0,
        KIND_STRING = 1,
        KIND_INT = 2,
        KIND_FLOAT = 3,
        KIND_RANDOM_STRING = 4,
    };

    DataBlock() = default;
    DataBlock(const DataBlock&) = default;
    DataBlock& operator=(const DataBlock&) = default;

    int32_t GetKind() const noexcept { return m_kind; }

    Varn::UtfString m_key;

protected:
    explicit DataBlock(int32_t kind) : m_kind(kind) {}

    int32_t m_kind = KIND_BASE;
};

class DataBlockString : public DataBlock
{
public:
    VARN_SELF_AWARE_TYPE("DataBlockString")
    DataBlockString() : DataBlock(KIND_STRING) {}
    DataBlockString(const DataBlockString&) = default;
    DataBlockString& operator=(const DataBlockString&) = default;

    Varn::UtfString m_value;
};

class DataBlockInt : public DataBlock
{
public:
    VARN_SELF_AWARE_TYPE("DataBlockInt")
    DataBlockInt() : DataBlock(KIND_INT) {}
    DataBlockInt(const DataBlockInt&) = default;

    int32_t m_value = 0;
};

class DataBlockFloat : public DataBlock
{
public:
    VARN_SELF_AWARE_TYPE("DataBlockFloat")
    DataBlockFloat() : DataBlock(KIND_FLOAT) {}
    DataBlockFloat(const DataBlockFloat&) = default;

    float m_value = 0.0f;
};

// Alternatives of random strings: each item adds its value to the random
// string named by the item's own key.
class DataBlockRandomString : public DataBlock
{
public:
    VARN_SELF_AWARE_TYPE("DataBlockRandomString")
    DataBlockRandomString() : DataBlock(KIND_RANDOM_STRING) {}
    DataBlockRandomString(const DataBlockRandomString&) = default;

    Varn::Vector<DataBlockString> m_values;
};

class MissionChunk : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("MissionChunk")

    MissionChunk();
    // The values of the block as a new, unregistered block: the data blocks
    // are copied, the flow link, handlers and visit are not.
    MissionChunk(const MissionChunk& other);
    MissionChunk& operator=(const MissionChunk&) = delete;
    ~MissionChunk() override;

    // Whether the block has done enough for its children to start while it
    // still runs (waves only).
    virtual bool IsDone();
    // The share of a wave's units, in percent, that must be gone before its
    // children may start; 100 for every other kind.
    virtual int32_t GetEndPercentage();
    virtual void Enter();
    virtual void Execute(float dt);
    virtual void Exit();

    ChunkType GetType() const noexcept { return static_cast<ChunkType>(m_type); }
    ChunkState GetState() const noexcept { return static_cast<ChunkState>(m_state); }
    void SetState(ChunkState state) noexcept { m_state = state; }
    const Varn::UtfString& GetSelfId() const noexcept { return m_selfId; }
    MissionFlow* GetFlow() const noexcept { return m_flow; }
    void SetFlow(MissionFlow* flow) noexcept { m_flow = flow; }

    // The file's keys.
    Varn::UtfString m_selfId;
    Varn::Vector<Varn::UtfString> m_parentIds;
    Varn::Vector<Varn::UtfString> m_childIds;
    Varn::Vector<DataBlock*> m_dataBlocks;
    bool m_canBeVisitedAgain = false;

    // Set when the flow enters the block.
    bool m_visited = false;
    // The block entered while the flow was in skip mode.
    bool m_skipped = false;

protected:
    // Writes "[ENTER] " or "[EXIT] " (the prefix), the class name, a blank and
    // the id while logs are on.
    void LogPassage(const char* prefix) const;

    int32_t m_type = CHUNK_BASE;
    int32_t m_state = WAITING;
    MissionFlow* m_flow = nullptr;
};

// A block that may carry a Lua script. Until a script object exists the
// block calls nothing; a block whose "script" is NO_INTERMISSION_SCRIPT has
// none.
class LuaChunk : public MissionChunk
{
public:
    VARN_SELF_AWARE_TYPE("LuaChunk")

    LuaChunk();
    LuaChunk(const LuaChunk& other);
    ~LuaChunk() override;

    bool HasScript() const;
    // The block's database from its data blocks: a string, int or float
    // block sets its key when the database has no entry of that type and
    // name; each random-string item adds one alternative. Then "self_id"
    // holds the block's id, whatever the file said.
    void FillDatabase();
    Varn::LuaDatabase& GetData() noexcept { return m_database; }

    Varn::Vector<Varn::UtfString> m_handlerNames;
    Varn::LuaDatabase m_database;
    Varn::UtfString m_initialState;
    Varn::UtfString m_script;
};
} // namespace Tarvik

namespace Varn
{
// The data blocks and the block bases: polymorphic, no keys of their own.
template <>
void TypeRegistry::RegisterFields<Tarvik::DataBlock>();
template <>
void TypeRegistry::RegisterFields<Tarvik::MissionChunk>();
template <>
void TypeRegistry::RegisterFields<Tarvik::LuaChunk>();
// "key" and "value".
template <>
void TypeRegistry::RegisterFields<Tarvik::DataBlockString>();
template <>
void TypeRegistry::RegisterFields<Tarvik::DataBlockInt>();
template <>
void TypeRegistry::RegisterFields<Tarvik::DataBlockFloat>();
// "Values".
template <>
void TypeRegistry::RegisterFields<Tarvik::DataBlockRandomString>();
} // namespace Varn
