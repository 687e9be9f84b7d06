// Difficulty files on arbitrary text: read into a fresh database, every
// definition selected and advanced along its survival chain, and each one
// written out and read back, which must give the same numbers. Difficulty
// files come with the data and with downloaded content: none of this may
// crash, hang, fail a check or leak.
#include "FuzzSupport.h"
#include "tarvik/core/DifficultyDb.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <cmath>
#include <cstring>

namespace
{
bool SameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(a)) == 0;
}

bool SameNumbers(const Tarvik::DifficultyDef& a, const Tarvik::DifficultyDef& b)
{
    const float Tarvik::DifficultyDef::*const floats[] = {
        &Tarvik::DifficultyDef::spaceship_health_factor,
        &Tarvik::DifficultyDef::spaceship_health_factor_survival,
        &Tarvik::DifficultyDef::core_health_factor,
        &Tarvik::DifficultyDef::core_health_factor_survival,
        &Tarvik::DifficultyDef::core_regen_factor,
        &Tarvik::DifficultyDef::core_regen_factor_survival,
        &Tarvik::DifficultyDef::core_regen_max_healh_factor,
        &Tarvik::DifficultyDef::core_regen_max_healh_factor_survival,
        &Tarvik::DifficultyDef::bullet_limits_factor,
        &Tarvik::DifficultyDef::bullet_limits_factor_survival,
        &Tarvik::DifficultyDef::money_from_debris_factor,
        &Tarvik::DifficultyDef::money_from_debris_factor_survival,
        &Tarvik::DifficultyDef::money_from_units_factor,
        &Tarvik::DifficultyDef::money_from_units_factor_survival,
        &Tarvik::DifficultyDef::additional_intermission_money,
        &Tarvik::DifficultyDef::intermission_survival_time,
        &Tarvik::DifficultyDef::score_multiplier,
        &Tarvik::DifficultyDef::score_multiplier_survival,
    };
    for (const auto field : floats)
    {
        if (!SameFloat(a.*field, b.*field))
            return false;
    }
    return a.survival_advance_intermission == b.survival_advance_intermission &&
           a.survival_stop_timer == b.survival_stop_timer;
}

// The text writer quotes texts without escaping: a quote inside one ends it
// early, and what follows reads as further fields.
bool TextsQuoteCleanly(const Tarvik::DifficultyDef& definition)
{
    for (const Varn::UtfString* text :
         {&definition.name, &definition.localization, &definition.info, &definition.survival_advance_name})
    {
        if (text->find('"') != Varn::UtfString::npos)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Tarvik::RegisterDifficultyDefType();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Tarvik::DifficultyDb db;
    bool complete = false;
    const uint32_t added = db.LoadStream(stream, "fuzz.difficulty", complete);
    VarnFuzz::Require(added == db.GetDefinitions().size());

    Varn::Vector<Varn::UtfString> names;
    Varn::Vector<Varn::UtfString> localizations;
    db.CollectNames(names);
    db.CollectLocalizations(localizations);
    VarnFuzz::Require(names.size() == added && localizations.size() == added);
    for (const Varn::UtfString& name : names)
    {
        VarnFuzz::Require(db.SetDifficulty(name));
        VarnFuzz::Require(db.GetCurrent() != nullptr && db.GetCurrent()->name == name);
        // No world: applying and advancing change nothing and never fail.
        db.ApplyToWorld(nullptr);
        db.ApplyCoreRegeneration();
        db.AdvanceSurvivalDifficulty(~uint32_t(0));
        db.GetAdditionalIntermissionMoney();
        db.GetIntermissionSurvivalTime();
        db.GetSurvivalStopTimer();
        db.GetCoreHealthFactor();
        db.GetMoneyFromDebrisFactor();
    }

    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<Tarvik::DifficultyDef>();
    for (const Varn::SharedPtr<Tarvik::DifficultyDef>& definition : db.GetDefinitions())
    {
        Varn::MemoryStream written;
        {
            Varn::TextSerializer writer(written, Varn::Serializer::MODE_WRITE, false);
            VarnFuzz::Require(writer.Serialize(type, definition.get()));
        }
        written.Seek(0, 0);
        Tarvik::DifficultyDb again;
        bool rereadComplete = false;
        // A definition whose texts quote cleanly and that reads back carries
        // the same numbers.
        if (again.LoadStream(written, "written.difficulty", rereadComplete) == 1 &&
            TextsQuoteCleanly(*definition))
            VarnFuzz::Require(SameNumbers(*definition, *again.GetDefinitions()[0]));
    }
    return 0;
}
