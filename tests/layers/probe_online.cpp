// A file that uses the server client. It belongs to a library that links `online`; compiled as a
// part of a library that does not, it must fail (see CMakeLists.txt here).
#include "online/server_connection.h"

int LayerProbeOnline() {
    return static_cast<int>(sizeof(ServerConnection));
}
