#pragma once
// The result panel of the puzzle scene: its layout, the result animation, the three heroine figures
// and their reaction data. Built inactive; the play controller shows it when the play ends.
#include <vector>

#include "results/result_manager.h"

/// Builds the panel on its own canvas above the play and returns its controller.
ResultManager* BuildResultPanel();

/// The heroines' reactions on the result screen, indexed by heroine number (entry 0 unused):
/// `good` after a new personal best, `nice` otherwise.
std::vector<Reactions> ResultGoodReactions();
std::vector<Reactions> ResultNiceReactions();
