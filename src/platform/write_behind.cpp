/*
 * Moves whole-file writes to one worker thread and hands failures back later.
 * WriteWholeFileAtomicSoon queues a job, Run writes the jobs one by one, and failures gather until
 * ReportBackgroundWrites runs their callbacks on the thread that calls it. One mutex guards the
 * queue, the flags and the failures; a joinable thread_ means the writer is on.
 */
#include "platform/write_behind.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

class Writer {
  public:
    ~Writer() { Stop(); }

    void Start() {
        std::lock_guard lock(mutex_);
        if (thread_.joinable()) return;
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }

    // Writes what waits, then ends the worker.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) return;
            stop_ = true;
        }
        wake_.notify_all();
        // Joined outside the lock, because Run needs the mutex to drain the queue before it can
        // end.
        thread_.join();
    }

    bool running() {
        std::lock_guard lock(mutex_);
        return thread_.joinable();
    }

    void Push(std::string path, std::string content, FileAccess access, WriteFailed failed) {
        {
            std::lock_guard lock(mutex_);
            bool replaced = false;
            // A job still waiting for the same path takes the newer content and callback, so quick
            // repeated saves cost one write. A job already being written has left the queue, so
            // newer content follows separately.
            for (Job& waiting : queue_)
                if (waiting.path == path) {
                    waiting.content = std::move(content);
                    waiting.access = access;
                    waiting.failed = std::move(failed);
                    replaced = true;
                    break;
                }
            if (!replaced) queue_.push_back({std::move(path), std::move(content), access, std::move(failed)});
        }
        wake_.notify_all();
    }

    void Flush() {
        std::unique_lock lock(mutex_);
        // An empty queue is not enough: the job being written has already left it, so busy_ must
        // be clear too.
        idle_.wait(lock, [this] { return (queue_.empty() && !busy_) || !thread_.joinable(); });
    }

    std::vector<std::pair<WriteFailed, std::string>> TakeFailures() {
        std::lock_guard lock(mutex_);
        return std::exchange(failures_, {});
    }

  private:
    struct Job {
        std::string path;
        std::string content;
        FileAccess access;
        WriteFailed failed;
    };

    void Run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) break;  // stopping, and everything is written
            Job job = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            // Released during the disk work, so Push does not have to wait for it.
            lock.unlock();
            std::string why;
            const bool ok = WriteWholeFileAtomic(job.path, job.content, job.access, &why);
            lock.lock();
            busy_ = false;
            if (!ok && job.failed) failures_.emplace_back(std::move(job.failed), std::move(why));
            if (queue_.empty()) idle_.notify_all();
        }
        idle_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> queue_;
    std::vector<std::pair<WriteFailed, std::string>> failures_;
    std::thread thread_;
    bool busy_ = false;
    bool stop_ = false;
};

Writer& TheWriter() {
    static Writer writer;
    return writer;
}

}  // namespace

void SetBackgroundWrites(bool on) {
    if (on) {
        TheWriter().Start();
        return;
    }
    // Stopping drains the queue first, so the report covers failures of the last writes.
    TheWriter().Stop();
    ReportBackgroundWrites();
}

bool BackgroundWritesOn() {
    return TheWriter().running();
}

bool WriteWholeFileAtomicSoon(const std::string& path, std::string content, FileAccess access,
                              std::string* error, WriteFailed failed) {
    // With the worker on, true means only that the write is queued: `error` stays untouched and a
    // failure goes to `failed` later. With it off, the result is direct and `failed` is not
    // called.
    if (!TheWriter().running()) return WriteWholeFileAtomic(path, content, access, error);
    TheWriter().Push(path, std::move(content), access, std::move(failed));
    return true;
}

void FlushBackgroundWrites() {
    TheWriter().Flush();
    ReportBackgroundWrites();
}

void ReportBackgroundWrites() {
    for (auto& [failed, why] : TheWriter().TakeFailures()) failed(why);
}

}  // namespace platform
