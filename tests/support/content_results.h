#pragma once
// The result screen's test scene "result": the result panel alone, as the play scene builds it.
#include "results/result_manager.h"
#include "support/harness.h"

namespace test {

/// Boots the game on the scene "result" and returns its panel (hidden, as during a play), with the
/// resident managers handed to it as the play does at its start; null when it did not come up.
ResultManager* OpenResultPanel(Harness& h);
/// After the scene "result" was loaded anew: its panel, with the managers handed to it.
ResultManager* ResultPanelOf(Harness& h);

}  // namespace test
