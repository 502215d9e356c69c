/*
 * Drives the consent form through a chain of asynchronous steps: update the consent information,
 * load a form, show it if consent is required, then load again once it is dismissed. Each service
 * callback only posts to the game thread, where the next step runs. An error at any step is logged
 * and ends the chain.
 */
#include "ads/gdpr_script.h"

#include <optional>
#include <utility>

#include "ad_services/consent_service.h"
#include "engine/log.h"
#include "engine/main_thread.h"

namespace haul {
namespace {

sim::ConsentService& Service() {
    return sim::ConsentService::Shared();
}

void LogFormError(const sim::FormError& error) {
    Log::Error("Consent error " + std::to_string(error.code) + ": " + error.message);
}

}  // namespace

// Each service callback holds the flow until its step has run on the game thread, so the flow
// lasts exactly as long as a request of it is outstanding.
class GDPRScript::Flow : public std::enable_shared_from_this<GDPRScript::Flow> {
  public:
    void Start(const std::string& hashed_test_device_id) {
        sim::ConsentDebugSettings debug;
        debug.geography = sim::DebugGeography::EEA;
        debug.test_device_hashed_ids = {hashed_test_device_id};
        sim::ConsentRequestParameters parameters;
        parameters.under_age_of_consent = false;
        parameters.debug = debug;
        Service().Update(parameters, [flow = shared_from_this()](std::optional<sim::FormError> e) {
            MainThreadDispatcher::Post([flow, e] { flow->OnConsentInfoUpdated(e); });
        });
    }

  private:
    void OnConsentInfoUpdated(std::optional<sim::FormError> error) {
        if (error) {
            LogFormError(*error);
            return;
        }
        if (Service().IsFormAvailable()) LoadConsentForm();
    }

    void LoadConsentForm() {
        Service().LoadForm([flow = shared_from_this()](std::optional<sim::ConsentForm> form,
                                                       std::optional<sim::FormError> error) {
            MainThreadDispatcher::Post(
                [flow, form, error] { flow->OnLoadConsentForm(form, error); });
        });
    }

    void OnLoadConsentForm(std::optional<sim::ConsentForm> form,
                           std::optional<sim::FormError> error) {
        if (error) {
            LogFormError(*error);
            return;
        }
        // Keeps the form in the flow, which the callback passed to Show holds alive while the form
        // is on screen.
        _consentForm = form;
        if (Service().Status() == sim::ConsentStatus::Required && _consentForm) {
            _consentForm->Show([flow = shared_from_this()](std::optional<sim::FormError> shown) {
                MainThreadDispatcher::Post([flow, shown] { flow->OnShowForm(shown); });
            });
        }
    }

    void OnShowForm(std::optional<sim::FormError> error) {
        if (error) {
            LogFormError(*error);
            return;
        }
        // Loads a form again after a dismissal without looking at the choice made;
        // OnLoadConsentForm reads the status and ends the loop once it is not Required.
        LoadConsentForm();
    }

    std::optional<sim::ConsentForm> _consentForm;
};

void GDPRScript::OnBeforeFirstFrame() {
    // Start calls shared_from_this, which needs an object already owned by a shared_ptr, so the
    // flow cannot be a plain member.
    flow_ = std::make_shared<Flow>();
    flow_->Start(hashedTestDeviceId);
}

}  // namespace haul
