/*
 * Drives the simulated consent flow of update, load, show and dismissal on a clock the tests set
 * by hand. A request is answered through a callback once its latency has passed on that clock, 0.1
 * for an update and 0.5 for a form load. Tests therefore make a call, move time with SettleAt and
 * then compare what the callbacks left in the Recorder. The simulated player's side and the
 * failures are set on the same service object.
 */
#include "ad_services/consent_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "ad_services/recorder.h"

namespace haul::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Recorder;

class ConsentServiceTest : public ::testing::Test {
  protected:
    ConsentServiceTest() {
        service.SetClock([this] { return now.load(); });
    }

    // The clock moves before the settling, so that whatever reads it while callbacks run already
    // sees `t`.
    void SettleAt(double t) {
        now = t;
        service.SettleUntil(t);
    }

    // The returned callback runs long after this call, so it keeps its own copy of `what`. An
    // error with code 7 and message "bad update" is noted as "update error 7 bad update", and no
    // error as "update ok".
    std::function<void(std::optional<FormError>)> Note(std::string what) {
        return [this, what](std::optional<FormError> e) {
            seen.Add(e ? what + " error " + std::to_string(e->code) + " " + e->message
                       : what + " ok");
        };
    }

    // `slot` is held by reference and filled when the answer arrives, so it must outlive the load
    // and is read only after a SettleAt that covers it. Each answer overwrites it, so a failed
    // load empties it.
    void LoadInto(std::optional<ConsentForm>& slot) {
        service.LoadForm(
            [this, &slot](std::optional<ConsentForm> form, std::optional<FormError> e) {
                slot = form;
                seen.Add(e ? "load error " + e->message : form ? "form" : "no form");
            });
    }

    // The clock and the recorder are declared before the service and so destroyed after it, since
    // the service holds callbacks that use both.
    std::atomic<double> now{0.0};
    Recorder seen;
    ConsentService service;
};

TEST_F(ConsentServiceTest, StatusAndFormAvailabilityAreThoseOfTheLastCompletedUpdate) {
    // SetStatus only prepares what the next update will bring; Status stays Unknown until that
    // update completes at 0.1.
    service.SetStatus(ConsentStatus::Required);
    EXPECT_EQ(service.Status(), ConsentStatus::Unknown);
    EXPECT_FALSE(service.IsFormAvailable());
    service.Update({}, Note("update"));
    SettleAt(0.09);
    EXPECT_EQ(service.Status(), ConsentStatus::Unknown);
    SettleAt(0.1);
    EXPECT_THAT(seen.Take(), ElementsAre("update ok"));
    EXPECT_EQ(service.Status(), ConsentStatus::Required);
    EXPECT_TRUE(service.IsFormAvailable());

    service.SetFormAvailable(false);
    service.SetStatus(ConsentStatus::NotRequired);
    EXPECT_EQ(service.Status(), ConsentStatus::Required);
    // This update starts at 0.1 and completes at 0.2, and only then do both values set above show.
    service.Update({}, Note("update"));
    SettleAt(0.2);
    EXPECT_EQ(service.Status(), ConsentStatus::NotRequired);
    EXPECT_FALSE(service.IsFormAvailable());
    EXPECT_EQ(seen.OnTestThread(), 0);
}

TEST_F(ConsentServiceTest, FormIsShownUntilDismissedAndThenUsedUp) {
    service.SetStatus(ConsentStatus::Required);
    service.Update({}, Note("update"));
    SettleAt(0.1);
    std::optional<ConsentForm> form;
    LoadInto(form);
    // The load was requested at 0.1 and takes 0.5, so 0.59 is just too early and 0.6 is on time.
    // The "update ok" taken here is left from the first settle.
    SettleAt(0.59);
    EXPECT_THAT(seen.Take(), ElementsAre("update ok"));
    SettleAt(0.6);
    EXPECT_THAT(seen.Take(), ElementsAre("form"));
    ASSERT_TRUE(form);

    form->Show(Note("shown"));
    EXPECT_TRUE(service.FormOnScreen());
    SettleAt(5.0);
    EXPECT_THAT(seen.Take(), IsEmpty()) << "the form waits for the user";
    EXPECT_TRUE(service.PlayerDismisses(ConsentStatus::Obtained));
    // The first dismissal took the form off the screen, so a second one finds nothing to dismiss.
    EXPECT_FALSE(service.PlayerDismisses());
    SettleAt(5.0);
    EXPECT_THAT(seen.Take(), ElementsAre("shown ok"));
    EXPECT_EQ(service.Status(), ConsentStatus::Obtained);

    // A used form still answers through its callback, with an error instead of a second showing.
    form->Show(Note("again"));
    SettleAt(5.0);
    EXPECT_THAT(seen.Take(), ElementsAre("again error 3 The form has already been shown."));
}

TEST_F(ConsentServiceTest, EachStepCanFailOnceWithItsCodeAndMessage) {
    service.SetStatus(ConsentStatus::Required);
    service.FailNext(ConsentService::Step::Update, {7, "bad update"});
    // Both updates are made at the same time, yet only the first gets the prepared failure,
    // because FailNext is used up by one call.
    service.Update({}, Note("update"));
    service.Update({}, Note("update"));
    SettleAt(0.1);
    EXPECT_THAT(seen.Take(), ElementsAre("update error 7 bad update", "update ok"));

    std::optional<ConsentForm> form;
    service.FailNext(ConsentService::Step::Load, {8, "bad load"});
    LoadInto(form);
    // Both loads write to `form`. The successful one is answered last and leaves the form in place
    // that the show step below needs.
    LoadInto(form);
    SettleAt(1.0);
    EXPECT_THAT(seen.Take(), ElementsAre("load error bad load", "form"));

    service.FailNext(ConsentService::Step::Show, {9, "bad show"});
    form->Show(Note("shown"));
    SettleAt(1.0);
    EXPECT_THAT(seen.Take(), ElementsAre("shown error 9 bad show"));
    EXPECT_FALSE(service.FormOnScreen());

    // This failure comes from the connection rather than from FailNext, so it carries the
    // service's own code 2 and message.
    service.SetReachability([] { return false; });
    service.Update({}, Note("offline update"));
    SettleAt(2.0);
    EXPECT_THAT(seen.Take(), ElementsAre("offline update error 2 Network unavailable."));
}

TEST_F(ConsentServiceTest, WithoutAFormALoadAnswersWithNeitherFormNorError) {
    service.SetFormAvailable(false);
    // The empty callback shows that an update needs no listener.
    service.Update({}, {});
    SettleAt(0.1);
    std::optional<ConsentForm> form;
    LoadInto(form);
    SettleAt(1.0);
    EXPECT_THAT(seen.Take(), ElementsAre("no form"));
}

TEST_F(ConsentServiceTest, JournalRecordsTheRequestParametersAndEveryCall) {
    ConsentRequestParameters parameters;
    parameters.debug.geography = DebugGeography::EEA;
    parameters.debug.test_device_hashed_ids = {"0123456789ABCDEF0123456789ABCDEF"};
    service.Update(parameters, {});
    SettleAt(0.1);
    // The results are ignored because the calls matter only for the lines they leave in the
    // journal. Nothing was prepared in this test, so "yes" and "notrequired" are what a fresh
    // service reports after an update.
    service.IsFormAvailable();
    service.Status();
    std::optional<ConsentForm> form;
    LoadInto(form);
    SettleAt(1.0);
    form->Show({});
    EXPECT_THAT(service.TakeJournal(),
                ElementsAre("consent update geography eea test-devices "
                            "0123456789ABCDEF0123456789ABCDEF under-age no",
                            "consent form-available yes", "consent status notrequired",
                            "consent load form", "consent show form"));
}

}  // namespace
}  // namespace haul::sim
