// The OCR jobs of all clients. They start in the order of their arrival, and no more run at once than the setting
// "MaxConcurrentOCRTasks" allows. Any thread may call.
#pragma once

#include <functional>

class WorkGroup;

namespace OcrJobs {

// The job will run in `group`, which must see Drop before it is destroyed.
void Push(WorkGroup& group, std::function<void()> job);
// Forgets the group's jobs that have not started.
void Drop(const WorkGroup& group);
// Jobs start each other. This is for a limit that has been raised meanwhile.
void StartWaiting();

}  // namespace OcrJobs
