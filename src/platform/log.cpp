/*
 * Copies each line to the active captures, to stderr unless quiet, and to a log file if one is
 * open. Captures form a linked stack headed by g_capture, so nested ones all receive the line.
 */
#include "platform/log.h"

#include <cstdio>

namespace platform {
namespace {
LogCapture* g_capture = nullptr;
std::FILE* g_file = nullptr;
bool g_quiet = false;
}  // namespace

void Log(std::string_view line) {
    for (LogCapture* c = g_capture; c != nullptr; c = c->previous_) c->lines_.emplace_back(line);
    if (!g_quiet) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    if (g_file != nullptr) {
        std::fprintf(g_file, "%.*s\n", static_cast<int>(line.size()), line.data());
        // Flushing per line keeps the file current if the process dies.
        std::fflush(g_file);
    }
}

void SetLogFile(const std::string& path) {
    if (g_file != nullptr) std::fclose(g_file);
    g_file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void SetLogQuiet(bool quiet) {
    g_quiet = quiet;
}

LogCapture::LogCapture() : previous_(g_capture) {
    g_capture = this;
}
// Captures must end in reverse order of creation, or g_capture could point to a destroyed one.
LogCapture::~LogCapture() {
    g_capture = previous_;
}

bool LogCapture::Contains(std::string_view text) const {
    return Count(text) > 0;
}

int LogCapture::Count(std::string_view text) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace platform
