/*
 * Checks how CallbackWorker picks, orders and drops tasks, with time given as plain numbers rather
 * than read from a clock. Schedule queues a task for a due time and RunDueBy runs what is due by
 * the time it is given. The expectations read the Recorder straight after, so they rely on
 * RunDueBy returning only when those tasks are done.
 */
#include "ad_services/callback_worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "ad_services/recorder.h"
#include "engine/log.h"

namespace haul::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Recorder;

// The calls come in the order c, a, d, b, so the expected a, b, c, d shows sorting by due time
// first and by call order among equals.
TEST(CallbackWorker, RunsDueTasksOnItsOwnThreadInDueThenCallOrder) {
    CallbackWorker worker("test");
    Recorder seen;
    worker.Schedule(0.5, [&] { seen.Add("c@0.5"); });
    worker.Schedule(0.1, [&] { seen.Add("a@0.1"); });
    worker.Schedule(0.5, [&] { seen.Add("d@0.5"); });
    worker.Schedule(0.1, [&] { seen.Add("b@0.1"); });

    worker.RunDueBy(0.09);
    EXPECT_THAT(seen.Take(), IsEmpty());

    worker.RunDueBy(0.1);
    EXPECT_THAT(seen.Take(), ElementsAre("a@0.1", "b@0.1"));

    worker.RunDueBy(1.0);
    EXPECT_THAT(seen.Take(), ElementsAre("c@0.5", "d@0.5"));
    EXPECT_EQ(seen.OnTestThread(), 0);
    EXPECT_EQ(worker.PendingCount(), 0u);
}

TEST(CallbackWorker, TasksScheduledByATaskRunInTheSamePassOnlyWhenDue) {
    CallbackWorker worker("test");
    Recorder seen;
    worker.Schedule(0.0, [&] {
        seen.Add("first");
        worker.Schedule(0.0, [&] { seen.Add("chained now"); });
        worker.Schedule(2.0, [&] { seen.Add("chained later"); });
        // A task cannot wait for the worker it runs on; this must return, not deadlock.
        worker.RunDueBy(10.0);
    });
    // The nested RunDueBy(10.0) must not raise this pass's limit: the task due at 2.0 stays queued
    // until the next call.
    worker.RunDueBy(1.0);
    EXPECT_THAT(seen.Take(), ElementsAre("first", "chained now"));
    worker.RunDueBy(2.0);
    EXPECT_THAT(seen.Take(), ElementsAre("chained later"));
}

TEST(CallbackWorker, AFailingTaskIsLoggedAndTheRestStillRun) {
    std::vector<std::string> errors;
    Log::SetSink([&](LogLevel level, std::string_view line) {
        if (level == LogLevel::Error) errors.emplace_back(line);
    });
    CallbackWorker worker("test");
    Recorder seen;
    worker.Schedule(0.0, [] { throw std::runtime_error("boom"); });
    worker.Schedule(0.0, [&] { seen.Add("after"); });
    worker.RunDueBy(0.0);
    // The sink writes to the local `errors`, so it is removed before that vector goes away.
    Log::SetSink({});
    EXPECT_THAT(seen.Take(), ElementsAre("after"));
    EXPECT_THAT(errors, ElementsAre("test: a callback failed: boom"));
}

TEST(CallbackWorker, DroppedAndUnrunTasksNeverRun) {
    Recorder seen;
    {
        // The inner scope destroys the worker while "never due" is still queued, and `seen`
        // outlives it to catch a task run during destruction.
        CallbackWorker worker("test");
        worker.Schedule(0.0, [&] { seen.Add("dropped"); });
        worker.DropPending();
        worker.RunDueBy(1.0);
        worker.Schedule(5.0, [&] { seen.Add("never due"); });
    }
    EXPECT_THAT(seen.Take(), IsEmpty());
}

}  // namespace
}  // namespace haul::sim
