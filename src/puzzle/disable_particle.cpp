#include "puzzle/disable_particle.h"

#include "platform/engine.h"

void DisableParticle::OnEnable() {
    if (!particleObject) particleObject = GetComponent<platform::ParticleSystem>();
    if (!particleObject) {
        platform::Destroy(gameObject());
        return;
    }
    particleObject->Play();
    StartRoutine(WaitForEnd());
}

bool DisableParticle::Alive() const {
    for (auto* ps : gameObject()->GetComponentsInChildren<platform::ParticleSystem>())
        if (ps->IsAlive()) return true;
    return false;
}

platform::Routine DisableParticle::WaitForEnd() {
    // NOTE: the routine dies with this component, so it may look at it between frames.
    while (Alive()) co_await platform::NextFrame();
    if (activeFalseSwitch)
        gameObject()->SetActive(false);
    else
        platform::Destroy(gameObject());
}
