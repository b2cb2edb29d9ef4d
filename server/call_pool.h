#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ovrin::server {

// The threads the calls run on, away from the connections' own. At most
// `queued` calls wait for a thread; past that a call is refused at once, so
// a burst is answered "busy" instead of piling up without end.
class CallPool
{
public:
    CallPool(int threads, int queued);
    ~CallPool();

    // False, running nothing, when the queue is full or the pool finished.
    bool tryRun(std::function<void()> job);
    // Runs what is queued, then ends the threads.
    void finish();

private:
    void work();

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    int queued;
    int idle = 0;
    bool ending = false;
};

} // namespace ovrin::server
