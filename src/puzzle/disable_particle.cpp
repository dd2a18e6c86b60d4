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
    platform::Ref<DisableParticle> self = this;
    co_await platform::While([self] { return self && self->Alive(); });
    if (activeFalseSwitch) gameObject()->SetActive(false);
    else platform::Destroy(gameObject());
}
