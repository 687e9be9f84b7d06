#pragma once
// The mission's video highlights.
#include "tarvik/gameplay/StepPasses.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Varn
{
class ClipRecorder;
class ClipRecorderSession;
class EventManager;
} // namespace Varn

namespace Tarvik
{
class World;

// Video highlights of the mission, recorded through the platform's clip
// recorder while "g_shadowplay" is on: many close-quarters kills
// ("Overkill"), many destroyed units ("Epic catastrophe"), many broken joints
// ("Structural fail") within a few seconds, a win with the core nearly lost
// ("Lucky win"), and the highlights the mission asks for.
//
// Events pass 0 reads the damage (108) and destroy (107) channels, pass 1 the
// joint breaks (113); its update ages the events and fires the first three.
class HighlightManager : public StepNode
{
public:
    static constexpr const char* GROUP_NAME_PREFIX = "Zentaph_Highlights_";

    // One kind of counted event: the ages of its events (seconds) and when
    // it fires.
    struct Counter
    {
        const char* highlight;
        uint32_t limit;
        float time;
        float timeAfter;
        Varn::Vector<float> ages;
    };
    struct CoreDamageEvent
    {
        float age;
        float damage;
    };

    // Over the application's clip recorder.
    explicit HighlightManager(World* world);
    // Over the given recorder (not owned; null: no highlights).
    HighlightManager(World* world, Varn::ClipRecorder* recorder);
    ~HighlightManager() override;
    HighlightManager(const HighlightManager&) = delete;
    HighlightManager& operator=(const HighlightManager&) = delete;
    World* GetWorld() const noexcept { return m_world; }

    void Events(uint32_t pass) override;
    // Opens the recorder's group when there is none yet, then ages the
    // events and records the highlights whose counters are full.
    void Update(float dt, float realDt, uint32_t pass) override;

    // Records the highlight unless there is no group, highlights are off or
    // the previous highlight's after time has not passed.
    void RecordHighlight(const Varn::UtfString& name, float secondsBefore, float secondsAfter);
    // The "Lucky win" test of a won mission.
    void OnMissionSuccess();

    void OnDamageEvents(Varn::EventManager& events);
    void OnDestroyEvents(Varn::EventManager& events);
    void OnJointBreakEvents(Varn::EventManager& events);

    // A group is open and "g_shadowplay" is on: events are counted.
    bool IsActive() const noexcept { return m_session != nullptr && m_enabled; }
    const Counter& GetMeleeKills() const noexcept { return m_meleeKills; }
    const Counter& GetDestructions() const noexcept { return m_destructions; }
    const Counter& GetJointBreaks() const noexcept { return m_jointBreaks; }
    const Varn::Vector<CoreDamageEvent>& GetCoreDamage() const noexcept { return m_coreDamage; }
    const Varn::UtfString& GetGroupName() const noexcept { return m_groupName; }
    float GetLastHighlightTime() const noexcept { return m_lastHighlightTime; }
    float GetNextHighlightTime() const noexcept { return m_nextHighlightTime; }

private:
    void ReadConfiguration();
    // The entity's node lies in the view of an active camera.
    bool IsOnScreen(uint32_t entity) const;
    // Ages the counter's events and records its highlight when it is full.
    void Check(Counter& counter, float dt);

    World* m_world;
    Varn::ClipRecorder* m_recorder;
    Varn::ClipRecorderSession* m_session = nullptr;
    Varn::UtfString m_groupName;
    bool m_enabled = true;
    // The watcher of "g_shadowplay".
    uint64_t m_enabledCallback = 0;
    Counter m_meleeKills{"Overkill", 15, 5.0f, 5.0f, {}};
    Counter m_destructions{"Epic catastrophe", 50, 5.0f, 1.0f, {}};
    Counter m_jointBreaks{"Structural fail", 200, 5.0f, 1.0f, {}};
    Varn::Vector<CoreDamageEvent> m_coreDamage;
    float m_coreDamageLimit = 200.0f;
    float m_coreDamageTime = 5.0f;
    float m_coreDamageTimeAfter = 1.0f;
    float m_coreHealthPercentage = 0.1f;
    Varn::IdString m_melee;
    uint64_t m_unitMask = 0;
    uint64_t m_infantryMask = 0;
    float m_lastHighlightTime = 0.0f;
    float m_nextHighlightTime = 0.0f;
};
} // namespace Tarvik
