// Sound through SDL audio. The game ships no sound files: every clip is synthesised from its
// name (music, click, jingles, horn, engine, tyres, brakes, crashes, the load), and the mixer
// follows each audio source's play state and volume and the listener volume, read once a frame on
// the game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "frontend/window/sdl.h"

namespace haul::frontend {

// What kind of sound a clip's name asks for.
enum class ClipKind {
    Music,
    Click,
    Success,
    Failure,
    Horn,
    Engine,
    Beep,
    Skid,     // tyres sliding: a high, wavering squeal
    Squeal,   // brakes on hard: a hiss with a thin whistle
    Impact,   // a crash: a deep thump and a crunch
    Shift,    // the load sliding on the bed: a scrape ending in a knock
    Fall,     // a load landing off the truck: a heavy thud and a clatter
    Warning,  // the load about to come off: two quick urgent tones
};
ClipKind KindOfClip(const std::string& name, bool music);

// One sample of a clip `t` seconds after it started; roughly in [-1, 1].
float SynthSample(ClipKind kind, std::uint32_t variant, double t);

// What the game thread tells the mixer about one source.
struct SourceState {
    std::uint64_t id = 0;
    std::string clip;
    bool music = false;
    float length = 1.f;
    bool loop = false;
    bool playing = false;
    float volume = 1.f;  // the source's volume times the listener's
    std::uint64_t play_count = 0;
    float pitch = 1.f;  // playback rate; an engine revs with its truck's speed
};

class Mixer {
  public:
    explicit Mixer(int sample_rate = 48000) : rate_(sample_rate) {}
    // Every source as it is now; sources left out fade out.
    void Apply(const std::vector<SourceState>& sources);
    void AddOneShot(const std::string& clip, float length, float volume);
    // Mono samples.
    void Render(float* out, int frames);
    std::size_t VoiceCount() const { return voices_.size(); }

  private:
    struct Voice {
        std::uint64_t source = 0;  // 0 for one-shots
        ClipKind kind = ClipKind::Beep;
        std::uint32_t variant = 0;
        std::string clip;
        float length = 1.f;
        bool loop = false;
        double t = 0.0;
        float target = 1.f;
        float gain = 0.f;
        std::uint64_t play_count = 0;
        bool ending = false;
        float pitch = 1.f;
    };
    int rate_;
    std::vector<Voice> voices_;
};

class SoundOutput {
  public:
    SoundOutput() = default;
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Opens the default audio device; false when there is none, and the game plays silent.
    bool Open();
    void Close();
    // Game thread, once a frame.
    void Update();
    // What the last Update found playing or ready to, one per live source.
    const std::vector<SourceState>& states() const { return states_; }

  private:
    static void Callback(void* self, Uint8* stream, int len);
    std::uint64_t IdOf(const AudioSource& s);

    SDL_AudioDeviceID device_ = 0;
    std::unique_ptr<Mixer> mixer_;
    struct Known {
        std::weak_ptr<LifeToken> token;
        std::uint64_t id = 0;
    };
    std::map<const AudioSource*, Known> known_;
    std::uint64_t next_id_ = 1;
    std::vector<SourceState> states_;
    struct OneShot {
        std::string clip;
        float length;
        float volume;
    };
    std::vector<OneShot> shots_;
};

}  // namespace haul::frontend
