// A file that uses the saved record. It belongs to a library that links `record`; compiled as a part
// of the engine, which knows no game, it must fail (see CMakeLists.txt here).
#include "record/save_data.h"

int LayerProbeRecord() {
    return static_cast<int>(sizeof(SaveData));
}
