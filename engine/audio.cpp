#include "engine/audio.h"

#include <algorithm>

namespace haul {
namespace {
float g_listener_volume = 1.f;
}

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
    if (new_one_shots_.size() < 16) new_one_shots_.push_back(one_shot);
}

bool AudioSource::isPlaying() const {
    if (!playing_ || !clip) return false;
    if (loop) return true;
    return Time::realtimeSinceStartup() - started_at_ < static_cast<double>(clip->length);
}

std::vector<ClipRef> AudioSource::TakeOneShots() {
    std::vector<ClipRef> out;
    out.swap(new_one_shots_);
    return out;
}

float AudioListener::volume() {
    return g_listener_volume;
}
void AudioListener::SetVolume(float v) {
    g_listener_volume = std::clamp(v, 0.f, 1.f);
}

}  // namespace haul
