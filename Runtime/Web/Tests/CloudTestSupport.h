#pragma once
// What the cloud pipeline tests share: a scheduler whose jobs the test runs itself, in order.

#include "Web/Cloud/CloudEventDispatcher.h"

#include <deque>

class TestJobList : public CloudJobScheduler
{
public:
    void ScheduleJob(JobFunction job, void* a, void* b) override { jobs.push_back({job, a, b}); }
    // Runs jobs (and those they schedule) until none is left.
    void RunAll()
    {
        while (!jobs.empty())
        {
            Job job = jobs.front();
            jobs.pop_front();
            job.function(job.a, job.b);
        }
    }
    struct Job
    {
        JobFunction function;
        void* a;
        void* b;
    };
    std::deque<Job> jobs;
};
