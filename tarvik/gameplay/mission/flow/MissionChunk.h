#pragma once
// The blocks of a mission flow: the block base every kind derives from, the
// scripted block base, and the data blocks that hand named values to a
// block's script.
//
// Blocks are routing nodes: the flow registers them with its router so that
// they receive and send routed messages. Only the flow enters, executes and
// leaves them; a block finishes by setting its own state to FINISHED.
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Vector.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/serialization/SelfAwareType.h"

#include <luabind/lua_state_fwd.hpp>

#include <cstdint>

namespace Varn
{
class Lua;
class LuaStateMachine;
class LuaTimer;
} // namespace Varn

namespace Tarvik
{
class MissionFlow;
class World;
struct LuaChunkScript;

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

// An owned {elapsed, duration} pair; run out once elapsed reaches duration.
struct FlowTimer
{
    float elapsed = 0.0f;
    float duration = 0.0f;

    bool HasRunOut() const noexcept { return elapsed >= duration; }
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
    // The values of the block as a new, unregistered block: its keys, its
    // state, flow link and visit, and copies of its string, int, float and
    // random-string data blocks; not the skip mark, handlers or registration.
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
    // The block as plain data for a save's copy of the flow: a new block of
    // the same kind (see the copy constructors). Null for a kind that cannot
    // be copied, as the bare block base; every kind of the flow overrides it.
    virtual MissionChunk* CopyForSave() const;

    // Appends the text to the block's id and to every id of its parent and
    // child lists (copies made at run time link to each other so).
    void AppendToIds(const Varn::UtfString& suffix);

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
//
// The script object is made once, when the flow starts: the script's chunk
// returns a class table, its "create" makes the object, and the object finds
// its block in the field named by the block's kind ("observer",
// "mission_end", ...). Scripts come with the level's data: a script that
// does not load, fails or lacks a function is reported and the block goes on
// without that call.
class LuaChunk : public MissionChunk
{
public:
    VARN_SELF_AWARE_TYPE("LuaChunk")

    LuaChunk();
    // The block's values with its script name, initial state and database;
    // the copy has no script object, machines, sequences or handler names.
    LuaChunk(const LuaChunk& other);
    ~LuaChunk() override;

    // "OnEnter", "OnExecute" (then the state machines and the sequences) and
    // "OnExit" of the script object, when it has them.
    void Enter() override;
    void Execute(float dt) override;
    void Exit() override;

    bool HasScript() const;
    // The block's database from its data blocks: a string, int or float
    // block sets its key when the database has no entry of that type and
    // name; each random-string item adds one alternative. Then "self_id"
    // holds the block's id, whatever the file said.
    void FillDatabase();
    Varn::LuaDatabase& GetData() noexcept { return m_database; }

    // Makes the script object from the resource named by "script" in the
    // world's Lua state, hands it the block under the kind's name, runs its
    // "init", records which of the three callbacks it has and applies
    // "initial_state". False, with the reason logged, when no object came of it.
    bool CreateScript(World* world, const char* kindName);
    bool CreateScript(Varn::Lua* lua, const char* kindName);
    bool HasScriptObject() const noexcept { return m_scriptObject != nullptr; }
    bool HasOnEnter() const noexcept { return m_hasOnEnter; }
    bool HasOnExecute() const noexcept { return m_hasOnExecute; }
    bool HasOnExit() const noexcept { return m_hasOnExit; }
    // The handler of LuaGlobalMsg: the message's own name is dispatched.
    void RegisterGlobalMsgHandler();

    // ---- What the block's script may call ----
    void SetFinished() noexcept { m_state = FINISHED; }
    // Null (nil in Lua) while there is no script object, past an entity
    // script's number of machines or sequences (LuaInstance), and for a loop
    // delay that is not a finite number of seconds >= 0.
    Varn::LuaStateMachine* CreateStateMachine();
    Varn::LuaTimer* CreateSequence(bool loop = false, float loopDelay = 0.0f);
    // Lua's RegisterHandler: installs the message handler of the name's
    // message class once, and lists the name once. Refused (logged once per
    // block) for a name an entity script could not register and past an
    // entity script's number of names (LuaManager).
    void RegisterScriptHandler(const Varn::UtfString& name);
    // Lua's UnregisterHandler: the name's listing goes; the message handler
    // stays.
    void UnregisterScriptHandler(const Varn::UtfString& name);

    // Calls the script's function of that name (or its "OnGlobalMsg") with
    // the message, pushed by push as its Lua class. False when nothing was
    // called because there is no script object or the name is not listed.
    using PushMessage = void (*)(lua_State*, const void*);
    bool DispatchToScript(PushMessage push, const void* message, const Varn::UtfString& name);

    // The state machines and sequences the script made, in creation order.
    size_t GetStateMachineCount() const;
    size_t GetSequenceCount() const;

    Varn::Vector<Varn::UtfString> m_handlerNames;
    Varn::LuaDatabase m_database;
    Varn::UtfString m_initialState;
    Varn::UtfString m_script;

protected:
    // Calls one of the three callbacks of the script object.
    void CallScript(const char* function);

private:
    Varn::UniquePtr<LuaChunkScript> m_scriptObject;
    // The handler names already reported as missing from the script.
    Varn::Vector<Varn::UtfString> m_reportedMissing;
    bool m_hasOnEnter = false;
    bool m_hasOnExecute = false;
    bool m_hasOnExit = false;
    bool m_handlerCapLogged = false;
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
