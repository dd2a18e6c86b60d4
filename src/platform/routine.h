#pragma once
// Timed routines: C++20 coroutines that read like step lists.
//
//     Routine Fader::FadeOut() {
//         feedingFlag = true;
//         while (t < T) { ...; co_await NextFrame(); }
//         co_await Seconds(0.1f);
//     }
//
// A routine is started on a component (Component::StartRoutine) and runs at once up to its first
// wait; the engine resumes it when the wait is over, in the routine phase of a later frame (see
// engine.h for the frame order). `co_await OtherRoutine()` runs the other routine inside this one
// and continues when it ends. A routine can be stopped and started again (it continues where it
// stopped, a time wait with the time it had left) and dies with its component.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Component;
class RoutineThread;

/// The return type of every routine. Move-only and lazily started.
class [[nodiscard]] Routine {
  public:
    struct promise_type {
        RoutineThread* thread = nullptr;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    explicit operator bool() const { return static_cast<bool>(handle_); }
    /// Gives up ownership of the coroutine frame.
    Handle Release() {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }

    /// Awaiting a routine runs it as a child of the awaiting one.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        bool await_suspend(Handle parent) noexcept;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() && { return Awaiter{Release()}; }

  private:
    Handle handle_ = nullptr;
};

/// What a suspended routine waits for.
enum class WaitKind : uint8_t { None, NextFrame, EndOfFrame, Seconds, RealSeconds, While, Until };

struct Wait {
    WaitKind kind = WaitKind::NextFrame;
    double seconds = 0;
    std::function<bool()> predicate;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};

/// Resumes in the next frame's routine phase.
inline Wait NextFrame() {
    return Wait{WaitKind::NextFrame, 0, {}};
}
/// Resumes after this frame has been drawn.
inline Wait EndOfFrame() {
    return Wait{WaitKind::EndOfFrame, 0, {}};
}
/// Resumes after `s` seconds of scaled game time (never while the time scale is 0).
inline Wait Seconds(double s) {
    return Wait{WaitKind::Seconds, s, {}};
}
/// Resumes after `s` seconds of real (unscaled) frame time.
inline Wait RealSeconds(double s) {
    return Wait{WaitKind::RealSeconds, s, {}};
}
/// Resumes in the first routine phase, from the next frame on, where `pred` is false.
inline Wait While(std::function<bool()> pred) {
    return Wait{WaitKind::While, 0, std::move(pred)};
}
/// Resumes in the first routine phase, from the next frame on, where `pred` is true.
inline Wait Until(std::function<bool()> pred) {
    return Wait{WaitKind::Until, 0, std::move(pred)};
}

/// One started routine with its stack of nested routines. Owned by the scheduler.
class RoutineThread {
  public:
    RoutineThread(class Scheduler* scheduler, Component* owner, Routine::Handle root, uint64_t order);
    ~RoutineThread();
    RoutineThread(const RoutineThread&) = delete;
    RoutineThread& operator=(const RoutineThread&) = delete;

    /// Runs the routine until it waits or ends (a trampoline: nested routines never nest C++ calls).
    void Run();
    /// Destroys the coroutine frames (deferred while the routine itself is running).
    void Kill();

    bool finished() const { return stack_.empty() || killed_ || killRequested_; }
    bool stopped() const { return stopped_; }
    /// Stops the routine where it is; Restart continues it, a time wait with the time it had left.
    void Stop() { stopped_ = true; }
    void Restart();
    Component* owner() const { return owner_; }
    uint64_t order() const { return order_; }
    const Wait& wait() const { return wait_; }

  private:
    friend class Routine;
    friend struct Wait;
    friend class Scheduler;
    friend class Component;
    void DestroyFrames();

    class Scheduler* scheduler_;
    Component* owner_;
    std::vector<Routine::Handle> stack_;
    Wait wait_;
    double remaining_ = 0;
    uint64_t order_;
    int64_t waitFrame_ = -1;  // frame in which the current wait began
    bool running_ = false;
    bool pushed_ = false;
    bool killed_ = false;
    bool killRequested_ = false;
    bool stopped_ = false;
};

/// Refers to a started routine; empty, or reading "not running", once it has ended or died.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineThread> t) : thread_(std::move(t)) {}
    /// True while the routine exists and has not ended (a stopped routine is still running).
    bool running() const {
        auto t = thread_.lock();
        return t && !t->finished();
    }
    bool stopped() const {
        auto t = thread_.lock();
        return t && !t->finished() && t->stopped();
    }
    explicit operator bool() const { return running(); }
    std::shared_ptr<RoutineThread> lock() const { return thread_.lock(); }
    void Reset() { thread_.reset(); }

  private:
    std::weak_ptr<RoutineThread> thread_;
};

/// Waits until the routine of `h` has ended.
inline Wait WaitFor(RoutineHandle h) {
    return Until([h] { return !h.running(); });
}

/// Resumes routines by their waits; one per engine.
class Scheduler {
  public:
    std::shared_ptr<RoutineThread> Start(Component* owner, Routine r);
    /// The routine phase: resumes, in start order, every routine whose wait is over.
    void RunFramePhase(int64_t frame, double deltaTime, double unscaledDeltaTime);
    /// The end-of-frame phase.
    void RunEndOfFramePhase(int64_t frame);
    /// Kills every routine (engine shutdown).
    void KillAll();
    size_t size() const { return threads_.size(); }
    int64_t currentFrame() const { return frame_; }
    void SetCurrentFrame(int64_t f) { frame_ = f; }

  private:
    void Compact();
    std::vector<std::shared_ptr<RoutineThread>> threads_;
    uint64_t nextOrder_ = 0;
    int64_t frame_ = 0;
};

}  // namespace platform
