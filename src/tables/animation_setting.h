#pragma once
// A named integer setting of a heroine figure's animator ("FaceId", "PoseId", "MouthId"), applied
// when a line starts or a reaction plays.
#include <string>

struct AnimationSetting {
    std::string paramaterName;
    int paramaterNum = 0;
};
