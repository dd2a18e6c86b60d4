#pragma once
// The platform services of a run of `game`, chosen before the resident scene opens.
#include "platform/engine.h"

/// The rewarded video: the in-game overlay (in the window and headless, so that scripts and
/// screenshots see it), without a video when `noVideo`. The leaderboard: the best scores recorded in
/// "leaderboard.tsv" in the data directory. Addresses: the default browser in a window, the log
/// when headless.
void ChoosePlatformServices(platform::Engine& engine, bool headless, bool noVideo);
