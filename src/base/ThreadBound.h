#pragma once
// A program-wide state struct that a run can replace by its own on the run's
// thread. While a ThreadBinding<T> lives, the struct's accessor (Codebook(),
// Settings(), Procedure(), Errors() ...) returns the bound instance on the
// thread that made the binding and the program-wide one on every other: the
// run's worker works on its own tables and the user-interface thread keeps
// the program's, without every function taking the run's state as an
// argument.

template <typename T> class ThreadBound {
public:
    // The instance bound to the calling thread; nullptr when there is none.
    static T* Get() { return bound_; }

private:
    template <typename> friend class ThreadBinding;
    static constinit inline thread_local T* bound_ = nullptr;
};

// Binds `instance` to the calling thread for the life of the object; the
// binding it replaced comes back at its end. Make and end it on one thread.
template <typename T> class ThreadBinding {
public:
    explicit ThreadBinding(T& instance) : outer_(ThreadBound<T>::bound_) {
        ThreadBound<T>::bound_ = &instance;
    }
    ~ThreadBinding() { ThreadBound<T>::bound_ = outer_; }
    ThreadBinding(const ThreadBinding&) = delete;
    ThreadBinding& operator=(const ThreadBinding&) = delete;

private:
    T* outer_;
};
