// See why you lost it: the last seconds of the drive kept as the truck's and its loads' poses,
// and shown again from the lose panel in the chase camera at real speed, with what made the
// load come off written under it ("rolled at 61 km/h").
//
// The game keeps the poses itself rather than playing the session's recording again: the
// recording holds what the player did, and seeing the last seconds from it means simulating
// the whole session from its start in a second world, while the poses are what the player saw,
// bounded (a few seconds of frames) and the same in the window, a headless run and a test. A
// recording replayed fills the same poses, so its loss replays the same too.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "ui/ui.h"

namespace haul {

class LossReplay : public NamedComponent<LossReplay> {
  public:
    static constexpr const char* kTypeName = "LossReplay";
    // Kept while driving; the replay starts this long before the load came off.
    static constexpr float kKeepSeconds = 8.f;
    static constexpr float kBeforeSeconds = 4.f;
    // The last moment stays on screen this long before the lose panel comes back.
    static constexpr float kHoldSeconds = 1.2f;

    Ref<GameObject> screen;  // shown while the replay plays: its bars, title and cause
    Ref<Text> causeText;
    Ref<GameObject> hud;  // the driving controls and readouts, put away while it plays

    void OnFrame() override;

    // A load came off and there is a drive to show.
    bool Available() const;
    // What made the load come off, as the player would say it; empty before that.
    std::string Cause() const;
    // The lose panel's replay button: hides the panel and plays the last seconds.
    void Replay();
    // Ends the replay at once (its skip button): the world as it was, the lose panel back.
    void Skip();
    bool playing() const { return playing_; }
    // The span the replay shows, in seconds of the drive's clock, and where it is. It starts
    // kBeforeSeconds before the load came off, or when the load was taken on if that was later:
    // before then the replay would show a truck without it.
    float startTime() const;
    float endTime() const;
    float replayTime() const { return at_; }
    // When the first load came off, on the same clock; below zero while none has.
    float offTime() const { return off_at_; }

  private:
    struct Pose {
        Vec3 position;
        Quat rotation;
        bool seen = false;
    };
    struct Sample {
        float t = 0.f;
        std::vector<Pose> poses;  // one per tracked object, in tracking order
    };
    void Record();
    void Track(GameObject* o);
    void ShowAt(float t);
    void Finish();

    std::vector<Ref<GameObject>> tracked_;  // the truck first, then its loads
    std::vector<float> seen_from_;          // when each was first seen, on the drive's clock
    std::deque<Sample> samples_;
    std::vector<Pose> final_;  // where everything stood when the replay began
    float clock_ = 0.f;        // scaled seconds of driving
    float off_at_ = -1.f;
    bool playing_ = false;
    float at_ = 0.f;
    float hold_ = 0.f;
    // The cameras as they were, put back after the replay.
    std::vector<bool> camera_on_;
    float bias_ = 0.f;
    float orbit_ = 0.f;
    float time_scale_ = 0.f;
    bool hud_on_ = false;
};

}  // namespace haul
