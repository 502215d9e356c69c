/*
 * Keeps a rolling record of where the truck and its load were, and plays the moments around a lost
 * load back by moving those same objects. OnFrame records until Replay saves the present state and
 * takes over; then it steps ShowAt through the samples until Finish puts everything back.
 * tracked_, seen_from_, final_ and the poses of each sample share one index, with the truck at 0,
 * so tracked entries are never removed singly or reordered.
 */
#include "gameplay/loss_replay.h"

#include <algorithm>
#include <cctype>

#include "gameplay/camera_rig.h"
#include "gameplay/cameras.h"
#include "gameplay/game_play.h"
#include "physics/vehicle.h"
#include "runlong/value_passer.h"

namespace haul {
namespace {

// Kept at most this long, even while a load that came off long ago has yet to land.
constexpr float kLongestSeconds = 20.f;

Vec3 Mix(Vec3 a, Vec3 b, float f) {
    return a + (b - a) * f;
}

// The shorter way between two rotations; close samples make a normalised blend enough.
Quat Mix(Quat a, Quat b, float f) {
    const float dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // q and -q are the same rotation. When the dot product is negative b is flipped first: for b =
    // -a the blend then stays at a, where a plain one would shrink to zero length halfway and have
    // no direction to normalise.
    const float s = dot < 0.f ? -1.f : 1.f;
    const Quat q{a.w + (s * b.w - a.w) * f, a.x + (s * b.x - a.x) * f, a.y + (s * b.y - a.y) * f,
                 a.z + (s * b.z - a.z) * f};
    return q.Normalized();
}

LoadCarrier* CarrierOf(GameObject& truck) {
    return truck.GetComponentInChildren<LoadCarrier>(true);
}

FreeLookRig* ChaseRig() {
    GamePlay* gp = GamePlay::instance.get();
    return gp ? gp->cinemachineFL.get() : nullptr;
}

}  // namespace

void LossReplay::OnFrame() {
    if (playing_) {
        // Replay sets the time scale to 0, so playback has to run on unscaled time.
        const float dt = Time::unscaledDeltaTime();
        if (at_ < endTime()) {
            at_ = std::min(endTime(), at_ + dt);
            ShowAt(at_);
        } else {
            // The last picture stays up for kHoldSeconds before the lose panel returns.
            hold_ += dt;
            if (hold_ >= kHoldSeconds) Finish();
        }
        // Nothing is recorded during playback, or the replayed poses would enter the record as if
        // they had been driven.
        return;
    }
    Record();
}

void LossReplay::Track(GameObject* o) {
    for (const Ref<GameObject>& t : tracked_)
        if (t.Is(o)) return;
    tracked_.emplace_back(o);
    // Notes when the object joined; startTime uses it to avoid showing a load before its poses
    // exist.
    seen_from_.push_back(clock_);
}

void LossReplay::Record() {
    const float dt = Time::deltaTime();
    Vehicle* v = Vehicle::ActivePlayer();
    // A stopped world adds no samples, so the record stays frozen at the loss. Written as a
    // negation, the test also rejects NaN.
    if (!(dt > 0.f) || !v) return;
    GameObject& truck = v->gameObject();
    // Another truck makes the whole record meaningless, including the moment of loss. clock_ runs
    // on, which is harmless because times are compared just with each other.
    if (tracked_.empty() || !tracked_.front().Is(&truck)) {
        tracked_.clear();
        seen_from_.clear();
        samples_.clear();
        off_at_ = -1.f;
        Track(&truck);
    }
    clock_ += dt;
    LoadCarrier* carrier = CarrierOf(truck);
    // Scanned every frame to pick up loads added later. A piece that leaves the carrier stays
    // tracked, which is what lets the replay show it falling.
    if (carrier)
        for (auto& child : carrier->gameObject().children())
            if (child->activeSelf()) Track(child.get());
    Sample s;
    s.t = clock_;
    for (const Ref<GameObject>& t : tracked_) {
        Pose p;
        if (GameObject* o = t.get(); o && o->activeInHierarchy())
            p = {o->position(), o->rotation(), true};
        // A missing or inactive object still gets an entry, marked unseen, to keep the indices
        // aligned.
        s.poses.push_back(p);
    }
    samples_.push_back(std::move(s));
    // Latches the first frame on which the carrier reports a cause; later frames do not move it.
    if (off_at_ < 0.f && carrier && !carrier->lossCause().empty()) off_at_ = clock_;
    // Enough to show the moments before the load came off, and whatever came after.
    float keep_from = clock_ - kKeepSeconds;
    // After a loss the window's start is pinned before it, while its end keeps growing.
    if (off_at_ >= 0.f) keep_from = std::min(keep_from, off_at_ - kBeforeSeconds);
    // The cap wins over the pin: at clock 50 nothing older than 30 is kept, even for a loss at 25.
    keep_from = std::max(keep_from, clock_ - kLongestSeconds);
    // Two samples always remain, the least that Available accepts.
    while (samples_.size() > 2 && samples_.front().t < keep_from)
        samples_.pop_front();
}

bool LossReplay::Available() const {
    return off_at_ >= 0.f && samples_.size() >= 2;
}

std::string LossReplay::Cause() const {
    if (tracked_.empty() || !tracked_.front()) return {};
    const LoadCarrier* carrier = CarrierOf(*tracked_.front());
    return carrier ? carrier->lossCause() : std::string();
}

float LossReplay::startTime() const {
    if (samples_.empty()) return 0.f;
    float from = off_at_ >= 0.f ? off_at_ - kBeforeSeconds : samples_.back().t - 5.f;
    // Skips the truck at index 0 and starts no earlier than the last object joined. If the window
    // opened at 22 but a box was first seen at 24, the replay starts at 24.
    for (std::size_t k = 1; k < seen_from_.size(); ++k)
        from = std::max(from, seen_from_[k]);
    // Trimming may have removed the wanted start, so the result is held to the samples that exist.
    return std::clamp(from, samples_.front().t, samples_.back().t);
}

float LossReplay::endTime() const {
    return samples_.empty() ? 0.f : samples_.back().t;
}

void LossReplay::ShowAt(float t) {
    if (samples_.empty()) return;
    // Finds the first sample later than t and blends it with the one before. Between samples at
    // 1.0 and 1.1, t = 1.025 gives f = 0.25. Before the first or from the last sample on, a and b
    // are the same one, span is 0 and f stays 0.
    auto next = std::upper_bound(samples_.begin(), samples_.end(), t,
                                 [](float v, const Sample& s) { return v < s.t; });
    const Sample& b = next == samples_.end() ? samples_.back() : *next;
    const Sample& a = next == samples_.begin() ? b : *(next - 1);
    const float span = b.t - a.t;
    const float f = span > 0.f ? std::clamp((t - a.t) / span, 0.f, 1.f) : 0.f;
    // The truck first, so a load on its bed is placed against where the truck now is.
    for (std::size_t k = 0; k < tracked_.size(); ++k) {
        GameObject* o = tracked_[k].get();
        if (!o) continue;
        // Samples taken before an object was tracked have fewer poses, hence the check of k
        // against the size.
        const Pose* pa = k < a.poses.size() && a.poses[k].seen ? &a.poses[k] : nullptr;
        const Pose* pb = k < b.poses.size() && b.poses[k].seen ? &b.poses[k] : nullptr;
        if (pa && pb) {
            o->SetPose(Mix(pa->position, pb->position, f), Mix(pa->rotation, pb->rotation, f));
        } else if (pa || pb) {
            // Seen in one of the two samples: that pose is held without blending. Seen in neither,
            // the object is left where it is.
            const Pose& p = pa ? *pa : *pb;
            o->SetPose(p.position, p.rotation);
        }
    }
}

void LossReplay::Replay() {
    if (playing_ || !Available()) return;
    // Saved before anything moves, with an entry even for a vanished object so that Finish can
    // match by index.
    final_.clear();
    for (const Ref<GameObject>& t : tracked_) {
        Pose p;
        if (GameObject* o = t.get()) p = {o->position(), o->rotation(), true};
        final_.push_back(p);
    }
    ValuePasser* vp = ValuePasser::instance.get();
    if (vp && vp->LosePanel) vp->LosePanel->SetActive(false);
    // Shown in the chase camera, looking the way the truck drove, whichever camera was on.
    camera_on_.clear();
    GamePlay* gp = GamePlay::instance.get();
    if (gp && gp->cameras && vp) {
        CameraControllScripts& c = *gp->cameras;
        const auto s = static_cast<std::size_t>(std::max(vp->selectedVehicle, 0));
        for (auto* list : {&c.MainCamera, &c.TopCamera, &c.FrontCamera}) {
            GameObject* cam = s < list->size() ? (*list)[s].get() : nullptr;
            // A missing camera is stored as off, so the list has three entries or, without
            // cameras, none. Finish relies on that size and on the same order of lists.
            camera_on_.push_back(cam && cam->activeSelf());
            if (cam) cam->SetActive(list == &c.MainCamera);
        }
    }
    if (FreeLookRig* rig = ChaseRig()) {
        bias_ = rig->headingBias;
        orbit_ = rig->xAxisValue;
        rig->headingBias = 0.f;
        rig->xAxisValue = 0.f;
    }
    if (causeText) {
        std::string cause = Cause();
        // toupper is undefined for negative values, hence the cast to unsigned char.
        if (!cause.empty())
            cause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cause[0])));
        causeText->SetText(cause);
    }
    if (screen) screen->SetActive(true);
    hud_on_ = hud && hud->activeSelf();
    if (hud) hud->SetActive(false);
    // The world stands still under the replay: physics must not step the bodies it places.
    time_scale_ = Time::timeScale();
    Time::SetTimeScale(0.f);
    playing_ = true;
    at_ = startTime();
    hold_ = 0.f;
    // Places the first picture at once, so the screen does not open on the poses of the loss.
    ShowAt(at_);
}

void LossReplay::Skip() {
    // Finish must not run without a replay: it would restore stale poses and a stale time scale.
    if (playing_) Finish();
}

void LossReplay::Finish() {
    playing_ = false;
    // Everything back where the loss left it, bit for bit, so the stopped world is as it was.
    for (std::size_t k = 0; k < tracked_.size() && k < final_.size(); ++k)
        if (GameObject* o = tracked_[k].get(); o && final_[k].seen)
            o->SetPose(final_[k].position, final_[k].rotation);
    ValuePasser* vp = ValuePasser::instance.get();
    GamePlay* gp = GamePlay::instance.get();
    if (gp && gp->cameras && vp && camera_on_.size() == 3) {
        CameraControllScripts& c = *gp->cameras;
        const auto s = static_cast<std::size_t>(std::max(vp->selectedVehicle, 0));
        std::size_t i = 0;
        for (auto* list : {&c.MainCamera, &c.TopCamera, &c.FrontCamera}) {
            if (GameObject* cam = s < list->size() ? (*list)[s].get() : nullptr)
                cam->SetActive(camera_on_[i]);
            ++i;
        }
    }
    if (FreeLookRig* rig = ChaseRig()) {
        rig->headingBias = bias_;
        rig->xAxisValue = orbit_;
    }
    if (screen) screen->SetActive(false);
    if (hud) hud->SetActive(hud_on_);
    // Returns to the scale found at the start, not to 1, because the level is still lost and may
    // have been stopped.
    Time::SetTimeScale(time_scale_);
    // Comes last, so that whatever reacts to the panel opening finds the objects and cameras
    // already restored.
    if (vp && vp->LosePanel) vp->LosePanel->SetActive(true);
}

}  // namespace haul
