#pragma once
// A game world for the tests of the logic stage: the engine world with the
// gameplay managers and services, physics with the default material and
// every pair of collision groups colliding, and no resources behind it.
#include "support/TestEnv.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/physics/TarvikContactNotify.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/physics/Physics.h"
#include "varn/sound/SoundLibrary.h"

namespace VarnTest
{
class GameWorld
{
public:
    template <class W = Tarvik::World>
    Varn::IntrusivePtr<W> Make(const Tarvik::SceneParams& sceneParams = Tarvik::SceneParams())
    {
        Varn::enable_logs = true;
        Varn::RegisterEntityTypes();
        Varn::WorldSetup setup;
        setup.blueprints = m_blueprints.get();
        setup.soundLibrary = &m_library;
        setup.contactCallback = &m_contacts;
        setup.worldBox = Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0, 0, 0),
                                                 Varn::Math::Vector3<float>(100, 50, 100));
        Varn::IntrusivePtr<W> world(new W(setup, sceneParams));
        Varn::Physics::RegisterMaterialName(Varn::UtfString("default"));
        world->Init();
        Varn::Physics::CreateMaterials(world->GetPhysics());
        for (uint8_t a = 0; a < 8; ++a)
        {
            for (uint8_t b = 0; b < 8; ++b)
                world->GetPhysics()->SetCollisionPair(a, b, 5);
        }
        m_contacts.Attach(world.get());
        return world;
    }

    Varn::EntityBlueprints* GetBlueprints() const { return m_blueprints.get(); }
    Tarvik::TarvikContactNotify& GetContacts() { return m_contacts; }

private:
    Varn::IntrusivePtr<Varn::EntityBlueprints> m_blueprints{new Varn::EntityBlueprints()};
    Varn::SoundLibrary m_library;
    Tarvik::TarvikContactNotify m_contacts;
};
} // namespace VarnTest
