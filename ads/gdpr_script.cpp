#include "ads/gdpr_script.h"

#include "ads/game_thread.h"
#include "platform/log.h"

namespace haul {
namespace {

void LogFormError(const sim::FormError& error) {
    Log::Error("Consent error " + std::to_string(error.code) + ": " + error.message);
}

}  // namespace

void GDPRScript::OnBeforeFirstFrame() {
    sim::ConsentDebugSettings debug;
    debug.geography = sim::DebugGeography::EEA;
    debug.test_device_hashed_ids = {hashedTestDeviceId};
    sim::ConsentRequestParameters parameters;
    parameters.under_age_of_consent = false;
    parameters.debug = debug;
    Ref<GDPRScript> self(this);
    Service().Update(parameters, [self](std::optional<sim::FormError> error) {
        OnGameThread(self, [error](GDPRScript& g) { g.OnConsentInfoUpdated(error); });
    });
}

void GDPRScript::OnConsentInfoUpdated(std::optional<sim::FormError> error) {
    if (error) {
        LogFormError(*error);
        return;
    }
    if (Service().IsFormAvailable()) LoadConsentForm();
}

void GDPRScript::LoadConsentForm() {
    Ref<GDPRScript> self(this);
    Service().LoadForm(
        [self](std::optional<sim::ConsentForm> form, std::optional<sim::FormError> error) {
            OnGameThread(self, [form, error](GDPRScript& g) { g.OnLoadConsentForm(form, error); });
        });
}

void GDPRScript::OnLoadConsentForm(std::optional<sim::ConsentForm> form,
                                   std::optional<sim::FormError> error) {
    if (error) {
        LogFormError(*error);
        return;
    }
    _consentForm = form;
    if (Service().Status() == sim::ConsentStatus::Required && _consentForm) {
        Ref<GDPRScript> self(this);
        _consentForm->Show([self](std::optional<sim::FormError> shown) {
            OnGameThread(self, [shown](GDPRScript& g) { g.OnShowForm(shown); });
        });
    }
}

void GDPRScript::OnShowForm(std::optional<sim::FormError> error) {
    if (error) {
        LogFormError(*error);
        return;
    }
    LoadConsentForm();
}

}  // namespace haul
