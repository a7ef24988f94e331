// SPDX-License-Identifier: MIT
// idle_thread.cpp -- SCHED_IDLE for the calling thread where the system has it
#include "platform/idle_thread.h"

#ifdef __linux__
#include <pthread.h>   // pthread_setschedparam
#include <sched.h>     // SCHED_IDLE
#endif

namespace platform {

void runThisThreadWhenIdle()
{
#ifdef __linux__
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
#endif
}

}   // namespace platform
