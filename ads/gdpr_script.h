// The consent flow: asks the consent service whether the privacy message is needed and, while
// it says consent is required, loads and shows the consent form again after each dismissal.
// It runs once each time a scene holding it loads; it neither gates nor changes any ad.
#pragma once

#include <optional>
#include <string>

#include "platform/ads/consent_service.h"
#include "platform/engine.h"

namespace haul {

class GDPRScript : public NamedComponent<GDPRScript> {
  public:
    static constexpr const char* kTypeName = "GDPRScript";

    void OnBeforeFirstFrame() override;

    // The hashed test device sent with every update.
    std::string hashedTestDeviceId = "9F3A6C1E0B7D4258A6E1C3F5B7D9E2A4";

  private:
    void OnConsentInfoUpdated(std::optional<sim::FormError> error);
    void LoadConsentForm();
    void OnLoadConsentForm(std::optional<sim::ConsentForm> form,
                           std::optional<sim::FormError> error);
    void OnShowForm(std::optional<sim::FormError> error);

    static sim::ConsentService& Service() { return sim::ConsentService::Shared(); }

    std::optional<sim::ConsentForm> _consentForm;
};

}  // namespace haul
