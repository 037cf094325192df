#pragma once

// Threads that keep the processor busy while they live, for tests of what a person sees on a loaded machine.

#include <stop_token>
#include <thread>
#include <vector>

class BusyThreads {
public:
    explicit BusyThreads(int count)
    {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([](std::stop_token stop) {
                volatile unsigned long spin = 0;
                while (!stop.stop_requested())
                    spin = spin + 1;
            });
        }
    }

private:
    std::vector<std::jthread> threads_;
};
