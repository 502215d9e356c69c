/*
 * Answers the game's consent calls from scripted state. The world's setters fill the next_ fields
 * and the one-shot errors; Update copies the next_ fields into those the game reads, LoadForm
 * hands out a numbered form, and showing it keeps the game's callback until PlayerDismisses
 * releases it. That state is guarded by mutex_, which is released before anything is journalled,
 * queued or called back, because it is not recursive and a callback may call the service again.
 */
#include "ad_services/consent_service.h"
#include "engine/world.h"

#include <algorithm>
#include <array>
#include <utility>

namespace haul::sim {
namespace {

// Read in both directions. A status without a row here would print as "unknown", which parses back
// as Unknown.
constexpr std::array<std::pair<ConsentStatus, std::string_view>, 4> kStatusNames{{
    {ConsentStatus::Unknown, "unknown"},
    {ConsentStatus::NotRequired, "notrequired"},
    {ConsentStatus::Required, "required"},
    {ConsentStatus::Obtained, "obtained"},
}};

// Given by Update and LoadForm when the network cannot be reached; ShowForm makes no such check.
constexpr int kOfflineCode = 2;

std::string_view GeographyName(DebugGeography geography) {
    switch (geography) {
        case DebugGeography::Disabled:
            return "disabled";
        case DebugGeography::EEA:
            return "eea";
        case DebugGeography::NotEEA:
            return "not-eea";
    }
    return "unknown";
}

}  // namespace

std::string_view ConsentStatusName(ConsentStatus status) {
    for (const auto& [s, name] : kStatusNames) {
        if (s == status) return name;
    }
    return "unknown";
}

std::optional<ConsentStatus> ParseConsentStatus(std::string_view name) {
    // The match is exact: "required" gives Required, while "Required" gives nullopt.
    for (const auto& [s, n] : kStatusNames) {
        if (n == name) return s;
    }
    return std::nullopt;
}

void ConsentForm::Show(std::function<void(std::optional<FormError>)> dismissed) {
    service_->ShowForm(id_, std::move(dismissed));
}

ConsentService& ConsentService::Shared() {
    return World::Current().Part<ConsentService>();
}

ConsentService::ConsentService() : SimulatedService("consent") {}

ConsentService::~ConsentService() {
    // Queued callbacks capture this and use mutex_ and the fields of this class, which are
    // destroyed before the base class, so the queue has to be emptied here.
    DropPendingCallbacks();
}

void ConsentService::Update(const ConsentRequestParameters& parameters,
                            std::function<void(std::optional<FormError>)> done) {
    std::string line = "update geography " + std::string(GeographyName(parameters.debug.geography));
    line += " test-devices ";
    for (std::size_t i = 0; i < parameters.debug.test_device_hashed_ids.size(); ++i) {
        if (i > 0) line += ',';
        line += parameters.debug.test_device_hashed_ids[i];
    }
    line += parameters.under_age_of_consent ? " under-age yes" : " under-age no";
    Record(line);

    std::optional<FormError> error;
    double latency;
    {
        std::lock_guard lock(mutex_);
        // Taking the error out makes it hit one call only. It also wins over the offline error
        // below.
        error = std::exchange(update_error_, std::nullopt);
        latency = response_latency_;
    }
    if (!error && !Reachable()) error = FormError{kOfflineCode, "Network unavailable."};
    // The error is settled now, but the new status is read when the response arrives: with a
    // latency of 0.1 s, a SetStatus made 0.05 s after this call is still reported by it. A failed
    // update leaves the previous status and form availability in place.
    After(latency, [this, error = std::move(error), done = std::move(done)] {
        if (!error) {
            std::lock_guard lock(mutex_);
            status_ = next_status_;
            form_available_ = next_form_available_;
        }
        if (done) done(error);
    });
}

bool ConsentService::IsFormAvailable() const {
    bool available;
    {
        std::lock_guard lock(mutex_);
        available = form_available_;
    }
    Record(available ? "form-available yes" : "form-available no");
    return available;
}

ConsentStatus ConsentService::Status() const {
    ConsentStatus status;
    {
        std::lock_guard lock(mutex_);
        status = status_;
    }
    Record("status " + std::string(ConsentStatusName(status)));
    return status;
}

void ConsentService::LoadForm(
    std::function<void(std::optional<ConsentForm>, std::optional<FormError>)> done) {
    Record("load form");
    std::optional<FormError> error;
    double latency;
    {
        std::lock_guard lock(mutex_);
        error = std::exchange(load_error_, std::nullopt);
        latency = load_latency_;
    }
    if (!error && !Reachable()) error = FormError{kOfflineCode, "Network unavailable."};
    // Availability is looked up when the load completes, not when it is requested.
    After(latency, [this, error = std::move(error), done = std::move(done)] {
        if (!done) return;
        if (error) {
            done(std::nullopt, error);
            return;
        }
        std::optional<ConsentForm> form;
        {
            std::lock_guard lock(mutex_);
            // With no form to serve the service answers with neither a form nor an error.
            if (form_available_) form = ConsentForm(this, next_form_++);
        }
        done(form, std::nullopt);
    });
}

void ConsentService::ShowForm(std::uint64_t id,
                              std::function<void(std::optional<FormError>)> dismissed) {
    Record("show form");
    std::optional<FormError> error;
    {
        std::lock_guard lock(mutex_);
        // The order is scripted error, spent form, busy screen. Only a form that reaches the
        // screen is marked as used, so one turned away by the first or the last of these can be
        // shown later.
        error = std::exchange(show_error_, std::nullopt);
        if (!error) {
            if (std::find(used_forms_.begin(), used_forms_.end(), id) != used_forms_.end()) {
                error = FormError{3, "The form has already been shown."};
            } else if (on_screen_) {
                error = FormError{3, "Another form is on screen."};
            } else {
                used_forms_.push_back(id);
                // Holds the callback until PlayerDismisses. Even an empty function makes the
                // optional engaged, so the screen counts as taken.
                on_screen_ = std::move(dismissed);
                return;
            }
        }
    }
    After(0.0, [error = std::move(error), dismissed = std::move(dismissed)] {
        if (dismissed) dismissed(error);
    });
}

void ConsentService::SetStatus(ConsentStatus status) {
    std::lock_guard lock(mutex_);
    next_status_ = status;
}

void ConsentService::SetFormAvailable(bool available) {
    std::lock_guard lock(mutex_);
    next_form_available_ = available;
}

void ConsentService::FailNext(Step step, FormError error) {
    std::lock_guard lock(mutex_);
    switch (step) {
        case Step::Update:
            update_error_ = std::move(error);
            break;
        case Step::Load:
            load_error_ = std::move(error);
            break;
        case Step::Show:
            show_error_ = std::move(error);
            break;
    }
}

void ConsentService::SetLoadLatency(double seconds) {
    std::lock_guard lock(mutex_);
    load_latency_ = seconds;
}

void ConsentService::SetResponseLatency(double seconds) {
    std::lock_guard lock(mutex_);
    response_latency_ = seconds;
}

bool ConsentService::PlayerDismisses(ConsentStatus status) {
    std::function<void(std::optional<FormError>)> dismissed;
    {
        std::lock_guard lock(mutex_);
        if (!on_screen_) return false;
        dismissed = std::move(*on_screen_);
        // Moving the function out leaves the optional engaged; without the reset the screen would
        // stay taken.
        on_screen_.reset();
        // The user's choice is known at once; the world's next update reports it too.
        status_ = status;
        next_status_ = status;
    }
    After(0.0, [dismissed = std::move(dismissed)] {
        if (dismissed) dismissed(std::nullopt);
    });
    return true;
}

bool ConsentService::FormOnScreen() const {
    std::lock_guard lock(mutex_);
    return on_screen_.has_value();
}

void ConsentService::Reset() {
    // Done before the fields are cleared, so that a waiting update cannot write its result over
    // them.
    DropPendingCallbacks();
    {
        std::lock_guard lock(mutex_);
        next_status_ = ConsentStatus::NotRequired;
        next_form_available_ = true;
        status_ = ConsentStatus::Unknown;
        form_available_ = false;
        update_error_.reset();
        load_error_.reset();
        show_error_.reset();
        used_forms_.clear();
        on_screen_.reset();
        // Numbering may restart only because used_forms_ is cleared too; otherwise the new form 1
        // would be rejected as already shown.
        next_form_ = 1;
        load_latency_ = kDefaultLoadLatency;
        response_latency_ = kDefaultResponseLatency;
    }
    ClearJournal();
}

}  // namespace haul::sim
