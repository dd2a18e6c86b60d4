#include "puzzle/happening_events.h"

#include "platform/engine.h"

namespace Happening {

namespace {
// The kind chosen for every happening of one running game (a service of its engine); 0 = draw.
struct ForcedHappening {
    int kind = 0;
};
}  // namespace

int ForcedKind() {
    return platform::Game().Service<ForcedHappening>().kind;
}

void SetForcedKind(int kind) {
    platform::Game().Service<ForcedHappening>().kind = kind;
}

}  // namespace Happening
