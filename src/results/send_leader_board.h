#pragma once
// Reports scores to the platform leaderboard; lives on the resident "Manager".
// NOTE: the leaderboard feature comes later; the play only hands this reference on.
#include "platform/object.h"

class SendLeaderBoard : public platform::Component {};
