#pragma once
// The survival variant of a wave kind: the wave draws its spawn point from
// "SpawnPoints" when it enters, retries the draw while none is free, runs
// the kind's own wave once it holds one and gives the point back when
// nothing is left to spawn. The variant only says what the reserved name
// becomes (Self::TakeReservedSpawnPoint) and where its steps differ in
// order from the other variants (Self's SURVIVAL_* constants). Its reports
// name the variant's own unit (Self::LogSource, VARN_SOURCE there).
//
// Everything runs on the local server's thread, as the kind does.
#include "tarvik/gameplay/mission/flow/BaseWave.h"

#include <string>

namespace Tarvik
{
class MissionChunk;
class World;

template <class Kind, class Self>
class SurvivalWave : public Kind
{
public:
    MissionChunk* CopyForSave() const override { return new Self(static_cast<const Self&>(*this)); }

    // The retry timer and the check of "SpawnPoints", before or after the
    // kind's set-up as the variant has it.
    void InitWave(World* world) override
    {
        if (Self::SURVIVAL_TIMER_FIRST)
            this->InitSurvival(Self::LogSource());
        Kind::InitWave(world);
        if (!Self::SURVIVAL_TIMER_FIRST)
            this->InitSurvival(Self::LogSource());
    }
    // A spawn point is drawn at once; the wave shows its warning again on
    // the first unit of this run.
    void Enter() override
    {
        if (Self::SURVIVAL_LOG_BEFORE_RESERVE)
            LogVariant("[ENTER] ");
        ReserveSpawnPoint();
        if (!Self::SURVIVAL_LOG_BEFORE_RESERVE)
            LogVariant("[ENTER] ");
        this->m_warningShown = false;
    }
    void Execute(float dt) override
    {
        this->RunSurvivalTick(
            dt, [this](float tick) { Kind::Execute(tick); }, Self::SURVIVAL_LOG_RELEASE, Self::LogSource());
    }
    void Exit() override
    {
        this->ReleaseSurvivalSpawnPointOnExit(Self::LogSource());
        Kind::Exit();
        if (Self::SURVIVAL_LOG_EXIT)
            LogVariant("[EXIT] ");
    }
    // The base draw; once it holds a name, the variant resolves it and the
    // kind's run starts.
    bool ReserveSpawnPoint() override
    {
        if (!BaseWave::ReserveSpawnPoint())
            return false;
        static_cast<Self*>(this)->TakeReservedSpawnPoint();
        Kind::Enter();
        return true;
    }
    void OnUnitSpawned(Varn::Entity unit) override
    {
        Kind::OnUnitSpawned(unit);
        this->ShowSurvivalWarning(unit);
    }

protected:
    SurvivalWave() = default;
    SurvivalWave(const SurvivalWave& other) = default;

private:
    void LogVariant(const char* step) const
    {
        this->LogInfo(std::string(step) + this->GetTypeName() + " " + this->m_selfId.c_str(),
                      Self::LogSource(), __LINE__);
    }
};
} // namespace Tarvik
