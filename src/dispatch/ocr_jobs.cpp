#include "dispatch/ocr_jobs.h"

#include <deque>
#include <mutex>

#include "dispatch/step_log.h"
#include "dispatch/work_group.h"
#include "foundation/immortal.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "service/settings.h"

namespace {

struct WaitingJob {
    WorkGroup* group;
    std::function<void()> run;
};

struct Schedule {
    std::mutex lock;
    std::deque<WaitingJob> waiting;
    int32_t running = 0;
};

Schedule& GetSchedule() {
    static Immortal<Schedule> schedule;
    return *schedule;
}

void OnJobEnded() {
    {
        const std::scoped_lock lock(GetSchedule().lock);
        --GetSchedule().running;
    }
    OcrJobs::StartWaiting();
}

}  // namespace

void OcrJobs::Push(WorkGroup& group, std::function<void()> job) {
    {
        const std::scoped_lock lock(GetSchedule().lock);
        GetSchedule().waiting.push_back({&group, std::move(job)});
    }
    StartWaiting();
}

void OcrJobs::Drop(const WorkGroup& group) {
    const std::scoped_lock lock(GetSchedule().lock);
    std::erase_if(GetSchedule().waiting, [&](const WaitingJob& job) { return job.group == &group; });
}

void OcrJobs::StartWaiting() {
    Schedule& schedule = GetSchedule();
    const std::scoped_lock lock(schedule.lock);
    while (!schedule.waiting.empty() && schedule.running < GetMaxConcurrentOcrTasks()) {
        WaitingJob job = std::move(schedule.waiting.front());
        schedule.waiting.pop_front();
        job.group->Run([run = std::move(job.run)] {
            const ScopeExit freeSlot(OnJobEnded);
            run();
        });
        ++schedule.running;
        LogStep("ocr task[%d] start to do", schedule.running);
    }
}
