/*
 * Sends each log line to the active captures, to standard error unless quiet, and to a file that
 * is rotated by size. Log and SetLogFile take g_mutex, and the file helpers rely on their caller
 * holding it. g_fileSize is counted along with the writes, so the file is measured only when it is
 * opened. Captures form a chain from g_capture through previous_, and a line goes to every one of
 * them.
 */
#include "platform/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>

namespace platform {
namespace {
// NOTE: games on several threads (the server's verifier) log too; g_mutex guards the log.
std::recursive_mutex g_mutex;
LogCapture* g_capture = nullptr;
std::FILE* g_file = nullptr;
std::string g_path;
bool g_quiet = false;
long g_fileSize = 0;

// "2026-12-24 18:40:01.123 " in local time.
std::string Stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char buf[40];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(buf + n, sizeof buf - n, ".%03d ", static_cast<int>(ms));
    return buf;
}

// When opening fails, g_file stays null and lines skip the file until SetLogFile is called again.
void OpenFile() {
    g_file = std::fopen(g_path.c_str(), "a");
    struct stat st {};
    g_fileSize = g_file != nullptr && ::stat(g_path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// The full log becomes game.log.1 (replacing the one before) and a new one is started.
void RotateIfFull() {
    // Checked before a write, so the file may pass the limit by one line: at 1048570 bytes it
    // still takes the next line whole, and the one after that rotates.
    if (g_file == nullptr || g_fileSize < kLogRotateBytes) return;
    std::fclose(g_file);
    std::rename(g_path.c_str(), (g_path + ".1").c_str());
    OpenFile();
}

void WriteToFile(std::string_view line) {
    RotateIfFull();
    if (g_file == nullptr) return;
    const std::string stamp = Stamp();
    std::fprintf(g_file, "%s%.*s\n", stamp.c_str(), static_cast<int>(line.size()), line.data());
    // Flushed per line, so what was logged before a crash is not lost in the buffer.
    std::fflush(g_file);
    // The stamp has 24 characters, so "hello" adds 24 + 5 + 1 = 30 bytes.
    g_fileSize += static_cast<long>(stamp.size() + line.size() + 1);
}
}  // namespace

void Log(std::string_view line) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    for (LogCapture* c = g_capture; c != nullptr; c = c->previous_) c->lines_.emplace_back(line);
    if (!g_quiet) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    WriteToFile(line);
}

void SetLogFile(const std::string& path, std::string_view firstLine) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_file != nullptr) std::fclose(g_file);
    g_file = nullptr;
    g_path = path;
    if (path.empty()) return;
    OpenFile();
    // If the existing file is already full, this write rotates it first and the header opens the
    // new file. Later rotations do not repeat the header.
    if (!firstLine.empty()) WriteToFile(firstLine);
}

double MillisecondsSinceProcessStart() {
    // Field 22 of /proc/self/stat is the start in clock ticks since boot; the name before it is
    // in parentheses and may hold spaces.
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last ')' is the one that counts, as the name may contain one too. Skipping it and the
    // space lands on field 3, where the loop starts.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) {
            timespec boot{};
            const long hz = ::sysconf(_SC_CLK_TCK);
            if (hz <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return -1;
            // At 100 ticks per second, 12345 ticks are 123450 ms after boot; with the boot clock
            // at 130.5 s the result is 7050 ms.
            const double started = std::strtod(field.c_str(), nullptr) * 1000.0 / static_cast<double>(hz);
            return static_cast<double>(boot.tv_sec) * 1000.0 + static_cast<double>(boot.tv_nsec) / 1e6 -
                   started;
        }
    return -1;
}

void SetLogQuiet(bool quiet) {
    g_quiet = quiet;
}

// Captures nest and must end in reverse order of creation, because the destructor puts back the
// head seen here.
LogCapture::LogCapture() : previous_(g_capture) {
    g_capture = this;
}
LogCapture::~LogCapture() {
    g_capture = previous_;
}

bool LogCapture::Contains(std::string_view text) const {
    return Count(text) > 0;
}

// Counts matching lines, not occurrences: a line holding the text twice adds one, and an empty
// text matches every line.
int LogCapture::Count(std::string_view text) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace platform
