// The simulated consent service of the primary network: a consent information update, then,
// when a form is available, a form that can be loaded and shown until the user dismisses it.
//
// Game calls are journalled as "consent ..."; callbacks arrive on the service's own thread
// after a latency on the game's unscaled clock. The status and form availability that the
// game reads are those of the last completed update (or dismissal); the world sets what the
// next update will report.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ad_services/simulated_service.h"

namespace haul::sim {

enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };
// "unknown", "notrequired", "required", "obtained".
std::string_view ConsentStatusName(ConsentStatus status);
std::optional<ConsentStatus> ParseConsentStatus(std::string_view name);

enum class DebugGeography { Disabled, EEA, NotEEA };

struct ConsentDebugSettings {
    DebugGeography geography = DebugGeography::Disabled;
    std::vector<std::string> test_device_hashed_ids;
};

struct ConsentRequestParameters {
    bool under_age_of_consent = false;
    ConsentDebugSettings debug;
};

struct FormError {
    int code = 0;
    std::string message;
};

class ConsentService;

// A loaded consent form; it can be shown once.
class ConsentForm {
  public:
    // `dismissed` runs when the user has dismissed the form (no error) or showing failed.
    void Show(std::function<void(std::optional<FormError>)> dismissed);

  private:
    friend class ConsentService;
    ConsentForm(ConsentService* service, std::uint64_t id) : service_(service), id_(id) {}
    ConsentService* service_;
    std::uint64_t id_;
};

class ConsentService final : public SimulatedService {
  public:
    static constexpr double kDefaultResponseLatency = 0.1;
    static constexpr double kDefaultLoadLatency = 0.5;

    enum class Step { Update, Load, Show };

    static ConsentService& Shared();

    ConsentService();
    ~ConsentService() override;

    // ---- Called by the game ----
    void Update(const ConsentRequestParameters& parameters,
                std::function<void(std::optional<FormError>)> done);
    bool IsFormAvailable() const;
    ConsentStatus Status() const;
    void LoadForm(std::function<void(std::optional<ConsentForm>, std::optional<FormError>)> done);

    // ---- The world around the game ----
    void SetStatus(ConsentStatus status);       // reported from the next update on
    void SetFormAvailable(bool available);      // likewise
    void FailNext(Step step, FormError error);  // the next call of that step fails
    void SetLoadLatency(double seconds);
    void SetResponseLatency(double seconds);
    // The user dismisses the form on screen and the status becomes `status`; false when no
    // form is on screen.
    bool PlayerDismisses(ConsentStatus status = ConsentStatus::Obtained);

    bool FormOnScreen() const;
    void Reset();

  private:
    friend class ConsentForm;
    void ShowForm(std::uint64_t id, std::function<void(std::optional<FormError>)> dismissed);

    mutable std::mutex mutex_;
    ConsentStatus next_status_ = ConsentStatus::NotRequired;
    bool next_form_available_ = true;
    ConsentStatus status_ = ConsentStatus::Unknown;
    bool form_available_ = false;
    std::optional<FormError> update_error_;
    std::optional<FormError> load_error_;
    std::optional<FormError> show_error_;
    std::vector<std::uint64_t> used_forms_;
    std::optional<std::function<void(std::optional<FormError>)>> on_screen_;
    std::uint64_t next_form_ = 1;
    double load_latency_ = kDefaultLoadLatency;
    double response_latency_ = kDefaultResponseLatency;
};

}  // namespace haul::sim
