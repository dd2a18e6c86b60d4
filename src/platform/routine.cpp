/*
 * Runs coroutines as cooperative threads, each with its own stack of nested routines. Awaiting a
 * routine pushes its frame on that stack, while awaiting a Wait stores the condition and returns
 * control to the caller of Run. Once per frame the scheduler checks these conditions in start
 * order and resumes the threads that are ready, with a separate pass for end-of-frame waits.
 * Finished threads are removed after each pass.
 */
#include "platform/routine.h"

#include <algorithm>
#include <cstdlib>

#include "platform/log.h"
#include "platform/object.h"

namespace platform {

void Routine::promise_type::unhandled_exception() noexcept {
    Log("fatal: an exception escaped a routine");
    std::abort();
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = nullptr;
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

// Ownership of the child's frame moves from the awaiter to the thread's stack. The child is not
// resumed here; the pushed flag tells the loop in Run to do that.
bool Routine::Awaiter::await_suspend(Handle parent) noexcept {
    RoutineThread* t = parent.promise().thread;
    child.promise().thread = t;
    t->stack_.push_back(child);
    t->pushed_ = true;
    child = nullptr;
    return true;
}

bool Wait::await_suspend(Routine::Handle h) noexcept {
    RoutineThread* t = h.promise().thread;
    // The wait moves out of the coroutine frame into the thread, where the scheduler can read it
    // while the routine sleeps.
    t->wait_ = std::move(*this);
    t->remaining_ = t->wait_.seconds;
    t->waitFrame_ = t->scheduler_->currentFrame();
    return true;
}

RoutineThread::RoutineThread(Scheduler* scheduler, Component* owner, Routine::Handle root, uint64_t order)
    : scheduler_(scheduler), owner_(owner), order_(order) {
    // Must be set before the first resume, since each await finds its thread through the promise.
    root.promise().thread = this;
    stack_.push_back(root);
}

RoutineThread::~RoutineThread() {
    DestroyFrames();
}

void RoutineThread::DestroyFrames() {
    // Innermost first: a parent's frame may own objects its child refers to.
    while (!stack_.empty()) {
        stack_.back().destroy();
        stack_.pop_back();
    }
}

// Resumes the innermost routine until one waits. If A awaits B, B is pushed and resumed next; when
// B ends it is popped and A resumes, without growing the C++ stack.
void RoutineThread::Run() {
    if (running_ || killed_ || killRequested_) return;
    running_ = true;
    while (!stack_.empty()) {
        Routine::Handle h = stack_.back();
        pushed_ = false;
        wait_.kind = WaitKind::None;
        h.resume();
        if (killRequested_) break;
        if (h.done()) {
            h.destroy();
            stack_.pop_back();
            continue;  // the parent continues after its co_await
        }
        if (pushed_) continue;  // a child routine was awaited: run it now
        break;                  // waiting
    }
    running_ = false;
    if (killRequested_) {
        // The routine has now returned control, so its frames can be destroyed.
        killed_ = true;
        DestroyFrames();
    }
}

void RoutineThread::Kill() {
    if (running_) {
        // A frame cannot be destroyed while it executes, so the kill is only noted; the thread
        // already reads as finished.
        killRequested_ = true;
        return;
    }
    killed_ = true;
    DestroyFrames();
}

void RoutineThread::Restart() {
    if (!stopped_) return;
    stopped_ = false;
    // Counts as a wait begun now, so the frame phase resumes it in the next frame at the earliest.
    // The remaining time is left alone.
    waitFrame_ = scheduler_->currentFrame();
}

std::shared_ptr<RoutineThread> Scheduler::Start(Component* owner, Routine r) {
    if (!r) return nullptr;
    auto t = std::make_shared<RoutineThread>(this, owner, r.Release(), nextOrder_++);
    // Listed before it runs, so routines it starts itself come after it in the order.
    threads_.push_back(t);
    t->Run();
    return t;
}

void Scheduler::RunFramePhase(int64_t frame, double deltaTime, double unscaledDeltaTime) {
    frame_ = frame;
    const size_t n = threads_.size();  // routines started during this phase wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        // Copy: a resumed routine may start others, which reallocates the list.
        std::shared_ptr<RoutineThread> t = threads_[i];
        if (t->finished() || t->stopped_ || t->running_) continue;
        // A wait begun in frame 10 is first considered in frame 11, so its timer does not lose the
        // time of the frame it began in.
        if (t->waitFrame_ >= frame) continue;
        if (t->owner_ != nullptr && t->owner_->destroyRequested()) continue;  // dies at destruction
        bool ready = false;
        switch (t->wait_.kind) {
            case WaitKind::None:
            case WaitKind::NextFrame:
                ready = true;
                break;
            case WaitKind::EndOfFrame:
                ready = false;
                break;
            case WaitKind::Seconds:
                t->remaining_ -= deltaTime;
                // The tolerance absorbs rounding: ten steps of 0.1 taken from 1.0 leave about
                // 1e-16 instead of zero.
                ready = t->remaining_ <= 1e-9;
                break;
            case WaitKind::RealSeconds:
                t->remaining_ -= unscaledDeltaTime;
                ready = t->remaining_ <= 1e-9;
                break;
            case WaitKind::While:
                // A missing predicate ends the wait, as calling an empty function would throw.
                ready = !t->wait_.predicate || !t->wait_.predicate();
                break;
            case WaitKind::Until:
                ready = !t->wait_.predicate || t->wait_.predicate();
                break;
        }
        if (ready) t->Run();
    }
    // Removal waits until the loop is over because it would shift the indices.
    Compact();
}

void Scheduler::RunEndOfFramePhase(int64_t frame) {
    frame_ = frame;
    const size_t n = threads_.size();
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<RoutineThread> t = threads_[i];
        if (t->finished() || t->stopped_ || t->running_) continue;
        // Unlike the frame phase, this accepts waits begun in the same frame.
        if (t->wait_.kind == WaitKind::EndOfFrame && t->waitFrame_ <= frame) t->Run();
    }
    Compact();
}

void Scheduler::KillAll() {
    for (auto& t : threads_) t->Kill();
    threads_.clear();
}

void Scheduler::Compact() {
    std::erase_if(threads_, [](const std::shared_ptr<RoutineThread>& t) { return t->finished(); });
}

}  // namespace platform
