#pragma once
// One process-wide instance of T, created on first use from any thread and deleted at exit.
#include <atomic>
#include <memory>
#include <mutex>

template <typename T>
class CSingleton {
public:
    virtual ~CSingleton() = default;

    static T* getInstance() {
        if (T* p = instance().load(std::memory_order_acquire))
            return p;
        std::lock_guard<std::mutex> lock(mutex());
        T* p = instance().load(std::memory_order_relaxed);
        if (!p) {
            p = new T();
            instance().store(p, std::memory_order_release);
        }
        return p;
    }

    static void destroyInstance() {
        if (!instance().load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(mutex());
        T* p = instance().exchange(nullptr, std::memory_order_acq_rel);
        delete p;
    }

    static bool exists() { return instance().load(std::memory_order_acquire) != nullptr; }

protected:
    CSingleton() = default;

private:
    // Deletes an instance still present when the process ends, once.
    struct Reaper {
        ~Reaper() { CSingleton::destroyInstance(); }
    };

    static std::atomic<T*>& instance() {
        static std::atomic<T*> p{nullptr};
        (void)mutex(); // constructed before the reaper, so it outlives it
        static Reaper reaper;
        return p;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
};
