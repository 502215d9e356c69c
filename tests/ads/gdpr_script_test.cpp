/*
 * Runs the consent flow of a GDPRScript component against the simulated consent service and
 * compares the record with the expected story: update, availability check, load, status, show. The
 * flow starts by itself with its scene, so the tests set the service's answers first and then play
 * the player through PlayerDismisses. They cover the early exits on errors, the return to the load
 * step after a dismissal, and scene changes during and between runs.
 */
#include "ads/gdpr_script.h"

#include "ads_world.h"

namespace haul::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Opens a run of the flow. It does not appear after a dismissal, because the flow then goes back
// to the load step and not to the update.
const std::string kUpdate =
    "sdk consent update geography eea test-devices 9F3A6C1E0B7D4258A6E1C3F5B7D9E2A4 under-age no";

class ConsentFlowTest : public AdsWorld {
  protected:
    void BootWithConsent() {
        Boot([](Scene& s) { s.CreateObject("GDPRScript").AddComponent<GDPRScript>(); });
    }
    // Taking empties the record, so a second call in a test returns just the lines written since
    // the first. Errors are kept in sequence with the journal lines.
    std::vector<std::string> Story() { return Take({"sdk consent", "error"}); }
};

TEST_F(ConsentFlowTest, RunsToTheFormOnlyWhenItIsAvailableAndShowsItOnlyWhenRequired) {
    struct Case {
        const char* name;
        std::function<void()> world;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"not required, form available",
         [] {},
         {kUpdate, "sdk consent form-available yes", "sdk consent load form",
          "sdk consent status notrequired"}},
        {"not required, no form",
         [] { Consent().SetFormAvailable(false); },
         {kUpdate, "sdk consent form-available no"}},
        {"update error",
         [] {
             Consent().FailNext(sim::ConsentService::Step::Update, {5, "bad"});
         },
         {kUpdate, "error Consent error 5: bad"}},
        {"load error",
         [] {
             Consent().FailNext(sim::ConsentService::Step::Load, {6, "worse"});
         },
         {kUpdate, "sdk consent form-available yes", "sdk consent load form",
          "error Consent error 6: worse"}},
        {"show error",
         [] {
             // The form is shown only when the status is Required, so without this the failure
             // planned for the show step would not be reached.
             Consent().SetStatus(sim::ConsentStatus::Required);
             Consent().FailNext(sim::ConsentService::Step::Show, {7, "no window"});
         },
         {kUpdate, "sdk consent form-available yes", "sdk consent load form",
          "sdk consent status required", "sdk consent show form",
          "error Consent error 7: no window"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.world();
        BootWithConsent();
        Seconds(3.0);
        EXPECT_THAT(Story(), ElementsAreArray(c.expected));
        // A fresh world for the next case. The pair ends on SetUp because the framework still
        // calls TearDown once after the test body.
        TearDown();
        SetUp();
    }
}

TEST_F(ConsentFlowTest, ShowsTheFormAgainUntilConsentIsNoLongerRequired) {
    Consent().SetStatus(sim::ConsentStatus::Required);
    BootWithConsent();
    Seconds(1.0);
    EXPECT_THAT(Story(),
                ElementsAre(kUpdate, "sdk consent form-available yes", "sdk consent load form",
                            "sdk consent status required", "sdk consent show form"));
    Consent().PlayerDismisses(sim::ConsentStatus::Required);
    Seconds(1.0);
    EXPECT_THAT(Story(), ElementsAre("sdk consent load form", "sdk consent status required",
                                     "sdk consent show form"));
    Consent().PlayerDismisses(sim::ConsentStatus::Obtained);
    Seconds(1.0);
    // The form is loaded once more even after consent is obtained; the new status is what stops it
    // from being shown.
    EXPECT_THAT(Story(), ElementsAre("sdk consent load form", "sdk consent status obtained"));
    EXPECT_FALSE(Consent().FormOnScreen());
}

// The form stays on screen over the next scene; the player's slow choice still counts.
TEST_F(ConsentFlowTest, LeavingTheSceneWhileTheFormIsUpDoesNotEndTheFlow) {
    Consent().SetStatus(sim::ConsentStatus::Required);
    BootWithConsent();
    Seconds(1.0);
    ASSERT_TRUE(Consent().FormOnScreen());
    SceneManager::LoadScene("Level");
    Seconds(0.1);
    // Drops the first pass, so the story below holds only what the dismissal sets off after the
    // scene change.
    Forget();
    Consent().PlayerDismisses(sim::ConsentStatus::Required);
    Seconds(1.0);
    EXPECT_THAT(Story(), ElementsAre("sdk consent load form", "sdk consent status required",
                                     "sdk consent show form"));
    Consent().PlayerDismisses(sim::ConsentStatus::Obtained);
    Seconds(1.0);
    EXPECT_THAT(Story(), ElementsAre("sdk consent load form", "sdk consent status obtained"));
}

TEST_F(ConsentFlowTest, EachLoadOfItsSceneRunsTheFlowAgain) {
    // Must come before Boot, which hands this list of builders to the scene manager.
    elsewhere.push_back([](Scene& s) { s.CreateObject("GDPRScript").AddComponent<GDPRScript>(); });
    Consent().SetFormAvailable(false);
    // Boots without the component in "Splash", so the two runs expected below come from the two
    // visits alone.
    Boot();
    for (int visit = 0; visit < 2; ++visit) {
        SceneManager::LoadScene("Elsewhere");
        Seconds(0.5);
        SceneManager::LoadScene("Level");
        Seconds(0.1);
    }
    EXPECT_THAT(Story(), ElementsAre(kUpdate, "sdk consent form-available no", kUpdate,
                                     "sdk consent form-available no"));
}

}  // namespace
}  // namespace haul::testing
