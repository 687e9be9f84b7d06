#pragma once
// The first application state of the game, started by the application's
// initialisation.
#include "varn/app/AppState.h"

namespace Tarvik
{
class InitState : public Varn::AppState
{
public:
    VARN_SELF_AWARE_TYPE("InitState")

    const char* GetName() const { return "InitState"; }

    void OnUpdate(float dt) override;
};
} // namespace Tarvik
