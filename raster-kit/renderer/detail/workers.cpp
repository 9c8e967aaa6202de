#include "raster-kit/renderer/detail/workers.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarvel::raster {
namespace {

// Beside the drawing thread; more would mostly wait on memory, and the host has its own threads.
constexpr unsigned most_workers = 3;

class Workers {
public:
    Workers() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned n = 0; n < std::min(most_workers, cores - 1); ++n) {
            threads_.emplace_back([this](std::stop_token stop) { work(stop); });
        }
    }
    ~Workers() {
        {
            std::lock_guard lock(mutex_);
            for (auto& t : threads_) t.request_stop();
        }
        wake_.notify_all();
    }

    void run(std::size_t count, const std::function<void(std::size_t)>& job) {
        std::unique_lock frame(frame_, std::try_to_lock);
        if (!frame || threads_.empty() || count < 2) {
            for (std::size_t i = 0; i < count; ++i) job(i);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            job_ = &job;
            count_ = count;
            next_.store(0);
            failure_ = nullptr;
            busy_ = threads_.size();
            ++round_;
        }
        wake_.notify_all();
        take_jobs(job, count);
        std::unique_lock lock(mutex_);
        // Even after a failure: a worker still in a job reads the caller's frame.
        done_.wait(lock, [&] { return busy_ == 0; });
        job_ = nullptr;
        // A fatal stop on any thread leaves the frame from here, as if this thread had raised it.
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    // Takes jobs until none is left or one has failed: the first failure is kept for the frame's
    // thread and the jobs after it are not started, as on a single thread.
    void take_jobs(const std::function<void(std::size_t)>& job, std::size_t count) {
        try {
            for (std::size_t i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) job(i);
        } catch (...) {
            next_.store(count);
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
    }

    void work(std::stop_token stop) {
        pthread_setname_np(pthread_self(), "raster-worker");  // as profilers and debuggers list it
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(std::size_t)>* job = nullptr;
            std::size_t count = 0;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop.stop_requested() || round_ != seen; });
                if (stop.stop_requested()) return;
                seen = round_;
                job = job_;
                count = count_;
            }
            take_jobs(*job, count);
            std::lock_guard lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::mutex frame_;  // one frame at a time holds the workers
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::exception_ptr failure_;  // the round's first failure, guarded by mutex_
    std::size_t busy_ = 0;
    std::uint64_t round_ = 0;
    std::vector<std::jthread> threads_;  // last: stopped and joined before the state above goes
};

}  // namespace

void run_jobs(std::size_t count, const std::function<void(std::size_t)>& job) {
    static Workers workers;
    workers.run(count, job);
}

}  // namespace tarvel::raster
