/*
 * Tracks what each source is playing as plain state for a mixer to collect; the listener volume
 * belongs to the current World.
 */
#include "engine/audio.h"

#include <algorithm>

#include "engine/world.h"

namespace haul {
namespace {
struct ListenerState {
    float volume = 1.f;
};
float& Volume() {
    return World::Current().Part<ListenerState>().volume;
}
}  // namespace

void AudioSource::Play() {
    playing_ = clip != nullptr;
    started_at_ = Time::realtimeSinceStartup();
    ++play_count_;
}

void AudioSource::Stop() {
    playing_ = false;
}

void AudioSource::PlayOneShot(const ClipRef& one_shot) {
    if (!one_shot) return;
    ++one_shot_count_;
    // At 16 waiting clips further ones are counted but not queued, which bounds the list if nobody
    // takes them.
    if (new_one_shots_.size() < 16) new_one_shots_.push_back(one_shot);
}

bool AudioSource::isPlaying() const {
    if (!playing_ || !clip) return false;
    if (loop) return true;
    // playing_ stays true after a clip runs out, so the end is worked out from elapsed time here.
    return Time::realtimeSinceStartup() - started_at_ < static_cast<double>(clip->length);
}

std::vector<ClipRef> AudioSource::TakeOneShots() {
    std::vector<ClipRef> out;
    out.swap(new_one_shots_);
    return out;
}

float AudioListener::volume() {
    return Volume();
}
void AudioListener::SetVolume(float v) {
    Volume() = std::clamp(v, 0.f, 1.f);
}

}  // namespace haul
