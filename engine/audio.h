// Audio clips, sources and the global listener volume. The headless game keeps only the
// state; the frontend turns it into sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace haul {

struct AudioClip {
    std::string name;
    float length = 1.f;  // seconds
    bool music = false;  // a hint for the synthesiser
};
using ClipRef = std::shared_ptr<const AudioClip>;
inline ClipRef MakeClip(std::string name, float length, bool music = false) {
    return std::make_shared<const AudioClip>(AudioClip{std::move(name), length, music});
}

class AudioSource : public NamedComponent<AudioSource> {
  public:
    static constexpr const char* kTypeName = "AudioSource";
    ClipRef clip;
    float volume = 1.f;
    bool loop = false;

    void Play();
    void Stop();
    // Plays a clip once without cutting off what this source plays already.
    void PlayOneShot(const ClipRef& one_shot);
    // A looping source plays until stopped; another until its clip ends (unscaled time).
    bool isPlaying() const;
    std::uint64_t playCount() const { return play_count_; }
    std::uint64_t oneShotCount() const { return one_shot_count_; }

    // One-shots started since the last call, for the frontend's mixer.
    std::vector<ClipRef> TakeOneShots();

  private:
    bool playing_ = false;
    double started_at_ = 0.0;
    std::uint64_t play_count_ = 0;
    std::uint64_t one_shot_count_ = 0;
    std::vector<ClipRef> new_one_shots_;
};

class AudioListener {
  public:
    static float volume();
    static void SetVolume(float v);
};

}  // namespace haul
