/*
 * Makes the game's sounds by formula instead of playing audio files: a clip's name picks a kind of
 * sound, and SynthSample computes its value at a given time. Update gathers the sources and
 * one-shots from the game's objects and hands them to the Mixer, which keeps a voice for what is
 * sounding. SDL's audio thread pulls samples through Callback and Render, so the voices are shared
 * between two threads and Update changes them under the device lock. Open must succeed before
 * anything is heard, though Update may run without a device.
 */
#include "frontend/window/sound.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/engine.h"
#include "physics/vehicle.h"

namespace haul::frontend {
namespace {

// A voice's gain is 0 to 1, whatever a stored volume said (a NaN is silence).
float Gain(float v) {
    // The test comes first because clamp would let a NaN through; an infinity also becomes
    // silence, not full volume.
    return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
}

constexpr double kTau = 6.283185307179586;

std::string Lower(const std::string& s) {
    std::string out = s;
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Which tune a music clip plays: the menu's calm one, or the quicker driving one.
std::uint32_t Variant(const std::string& clip) {
    return Lower(clip).find("menu") != std::string::npos ? 0u : 1u;
}

// Twelve semitones double the frequency: 12 gives 880 Hz, -9 gives about 261.6 Hz, the C below.
double Note(int semitones_from_a4) {
    return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0);
}

double Sine(double f, double t) {
    return std::sin(kTau * f * t);
}

// Starts at its peak: phase 0 gives 1, phase 0.5 gives -1. A note made from it needs an attack to
// avoid a click.
double Triangle(double f, double t) {
    double ph = f * t - std::floor(f * t);
    return 4.0 * std::abs(ph - 0.5) - 1.0;
}

double Saw(double f, double t) {
    double ph = f * t - std::floor(f * t);
    return 2.0 * ph - 1.0;
}

// A plucked note: quick attack, exponential fall.
double Pluck(double f, double since, double decay) {
    if (since < 0.0) return 0.0;
    // The attack takes 5 ms (1/200 s). `decay` is per second: at 7 the note falls to about 37% in
    // 0.14 s.
    double env = std::min(1.0, since * 200.0) * std::exp(-since * decay);
    return env * (0.7 * Triangle(f, since) + 0.3 * Sine(2.0 * f, since));
}

// Four chords of three notes each (semitones from A4) and the tempo: the menu's tune is calm,
// the driving one quicker.
struct Tune {
    int chords[4][3];
    double bpm;
};
constexpr Tune kTunes[2] = {
    {{{-9, -5, -2}, {-2, 2, 5}, {0, 3, 7}, {-4, 0, 3}}, 96.0},   // C G Am F
    {{{0, 3, 7}, {-4, 0, 3}, {-9, -5, -2}, {-2, 2, 5}}, 124.0},  // Am F C G
};

// Holds no state: the position in the tune comes from `t` alone, four bars of four beats that then
// repeat, 10 s at 96 bpm. At t = 1.0 in the menu tune the beat is 1.6, so bar 0, eighth 3, pattern
// entry 1: chord note -5, raised an octave to 7, about 659 Hz, struck 0.0625 s ago.
double Music(std::uint32_t variant, double t) {
    const Tune& tune = kTunes[variant % 2];
    const double beat = t * tune.bpm / 60.0;
    const auto bar = static_cast<int>(std::floor(beat / 4.0)) % 4;
    const int* chord = tune.chords[bar];
    const double eighth = std::floor(beat * 2.0);
    // The fraction of the current eighth turned into seconds, since Pluck's decay is in seconds;
    // an eighth lasts 30 / bpm.
    const double since_eighth = (beat * 2.0 - eighth) * 30.0 / tune.bpm;
    static constexpr int kPattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    const int step = static_cast<int>(eighth) % 8;
    const double arp = Pluck(Note(chord[kPattern[step]] + 12), since_eighth, 7.0);
    const double since_bar = std::fmod(beat, 4.0) * 60.0 / tune.bpm;
    // The chord's first note an octave down, struck again every two beats.
    const double bass =
        Pluck(Note(chord[0] - 12), std::fmod(since_bar, 2.0 * 60.0 / tune.bpm), 2.5);
    double pad = 0.0;
    for (int i = 0; i < 3; ++i)
        pad += Sine(Note(chord[i]), t);
    return 0.35 * arp + 0.4 * bass + 0.06 * pad;
}

// White noise that is the same for the same moment of a clip: a hash of the sample's index.
double Noise(double t) {
    // Goes through a signed integer because Rumble asks for times just before zero, and converting
    // a negative double straight to unsigned is undefined.
    auto n = static_cast<std::uint32_t>(static_cast<std::int64_t>(t * 48000.0));
    n ^= n >> 16;
    n *= 0x7feb352dU;
    n ^= n >> 15;
    n *= 0x846ca68bU;
    n ^= n >> 16;
    // Maps the full 32-bit range to -1 up to just under 1.
    return static_cast<double>(n) / 2147483648.0 - 1.0;
}

// Noise smoothed over a few samples: a darker rumble.
double Rumble(double t) {
    constexpr double kSample = 1.0 / 48000.0;
    // Six samples divided by 3, not 6: twice their average, so a peak can reach 2 in size.
    return (Noise(t) + Noise(t - kSample) + Noise(t - 2 * kSample) + Noise(t - 3 * kSample) +
            Noise(t - 4 * kSample) + Noise(t - 5 * kSample)) /
           3.0;
}

double Jingle(const int* notes, int count, double step, double t) {
    double out = 0.0;
    for (int i = 0; i < count; ++i) {
        double since = t - step * i;
        // Notes start in order, so the first one still to come ends the loop. Earlier notes ring
        // on under later ones; with a step of 0.13 the fifth starts at 0.52 s.
        if (since < 0.0) break;
        // The last note rings on.
        out += Pluck(Note(notes[i]), since, i == count - 1 ? 1.6 : 5.0);
    }
    return 0.5 * out;
}

}  // namespace

// The first match wins, so the order of the tests matters: "WindowClick" contains "win" but is a
// Click because that test comes earlier. Words match anywhere in the name and in either case; a
// name with none of them is a Beep.
ClipKind KindOfClip(const std::string& name, bool music) {
    if (music) return ClipKind::Music;
    const std::string s = Lower(name);
    auto has = [&s](const char* w) { return s.find(w) != std::string::npos; };
    if (has("music")) return ClipKind::Music;
    if (has("skid") || has("tyre")) return ClipKind::Skid;
    if (has("squeal")) return ClipKind::Squeal;
    if (has("impact") || has("crash")) return ClipKind::Impact;
    if (has("loadshift")) return ClipKind::Shift;
    if (has("loadfall")) return ClipKind::Fall;
    if (has("warning") || has("alarm")) return ClipKind::Warning;
    if (has("click") || has("button") || has("tap")) return ClipKind::Click;
    if (has("fail") || has("lose") || has("lost")) return ClipKind::Failure;
    if (has("complete") || has("success") || has("win") || has("reward") || has("coin"))
        return ClipKind::Success;
    if (has("horn")) return ClipKind::Horn;
    if (has("engine") || has("motor")) return ClipKind::Engine;
    return ClipKind::Beep;
}

// `t` is seconds into the clip, already wrapped by Render for a loop with a length. The same
// arguments give the same sample, so a voice needs to remember just its time. Only Music reads
// `variant`. Results may pass 1 in size; Render limits the sum.
float SynthSample(ClipKind kind, std::uint32_t variant, double t) {
    double v = 0.0;
    switch (kind) {
        case ClipKind::Music:
            v = Music(variant, t);
            break;
        case ClipKind::Click:
            // By the cut at 80 ms the decay has brought the tone down to about 1%, so the end is
            // hardly heard.
            v = t < 0.08 ? Sine(1400.0, t) * std::exp(-t * 55.0) : 0.0;
            break;
        case ClipKind::Success: {
            static constexpr int kUp[5] = {3, 7, 10, 15, 19};  // C E G C E
            v = Jingle(kUp, 5, 0.13, t);
            break;
        }
        case ClipKind::Failure: {
            static constexpr int kDown[4] = {-2, -3, -4, -5};
            v = Jingle(kDown, 4, 0.32, t);
            break;
        }
        case ClipKind::Horn: {
            double env = std::min(1.0, t * 40.0);
            // tanh flattens each sine towards a square wave, which adds the harsh overtones of a
            // horn; the attack takes 25 ms.
            v = env * 0.3 * (std::tanh(4.0 * Sine(311.0, t)) + std::tanh(4.0 * Sine(392.0, t)));
            break;
        }
        case ClipKind::Engine: {
            double wobble = 1.0 + 0.03 * Sine(3.0, t);
            v = 0.35 * Saw(46.0 * wobble, t) + 0.2 * Saw(92.5 * wobble, t) +
                0.1 * Triangle(23.0, t);
            break;
        }
        case ClipKind::Beep:
            v = t < 0.4 ? Sine(660.0, t) * std::exp(-t * 9.0) : 0.0;
            break;
        case ClipKind::Skid: {
            // A rubber squeal that wavers as the tyre catches and lets go.
            const double f = 1150.0 + 90.0 * Sine(7.0, t) + 40.0 * Sine(13.0, t);
            v = 0.22 * Sine(f, t) + 0.12 * Sine(2.01 * f, t) + 0.08 * Noise(t);
            break;
        }
        case ClipKind::Squeal:
            v = 0.16 * Noise(t) + 0.1 * Sine(2480.0 + 60.0 * Sine(5.0, t), t);
            break;
        case ClipKind::Impact: {
            // The pitch factor drops quickly from 137.5 Hz towards 55 Hz, which gives the blow its
            // punch.
            const double thump = Sine(55.0 * (1.0 + 1.5 * std::exp(-t * 30.0)), t);
            v = std::exp(-t * 9.0) * (0.8 * thump + 0.45 * Rumble(t) * std::exp(-t * 6.0));
            break;
        }
        case ClipKind::Shift: {
            // A scrape across the boards, then the knock on the side.
            const double scrape = t < 0.3 ? 0.25 * Rumble(t) * Sine(3.0, t + 0.08) : 0.0;
            // Time is counted from 0.3 s so the knock's sine starts at zero and its decay at full
            // strength.
            const double knock =
                t >= 0.3 ? std::exp(-(t - 0.3) * 25.0) * 0.6 * Sine(140.0, t - 0.3) : 0.0;
            v = scrape + knock;
            break;
        }
        case ClipKind::Fall: {
            const double thud = Sine(42.0, t) * std::exp(-t * 6.0);
            const double clatter = Rumble(t) * std::exp(-t * 4.0) * (0.6 + 0.4 * Sine(9.0, t));
            v = 0.9 * thud + 0.5 * clatter;
            break;
        }
        case ClipKind::Warning: {
            // Two short high tones, the second higher: urgent but not the failure jingle.
            const double f = t < 0.25 ? 880.0 : 1175.0;
            // Between 0.25 and 0.3 s `since` is negative, which makes the gap longer: tones at 0
            // to 0.22 s and 0.3 to 0.52 s, silence between and after.
            const double since = t < 0.25 ? t : t - 0.3;
            v = since >= 0.0 && since < 0.22
                    ? 0.4 * Triangle(f, since) * std::min(1.0, since * 80.0)
                    : 0.0;
            break;
        }
    }
    return static_cast<float>(v);
}

// Brings the voices into line with this frame's sources; the caller must keep Render out
// meanwhile. A voice whose source is not listed fades, but if the source returns before it has
// gone, the same voice carries on. An ending voice is never taken up again.
void Mixer::Apply(const std::vector<SourceState>& sources) {
    for (auto& v : voices_)
        if (v.source != 0) v.target = 0.f;  // unless the source is still here
    for (const auto& s : sources) {
        // Ending voices keep their source id, so they must be passed over here; the old sound can
        // fade while its replacement starts.
        auto it = std::find_if(voices_.begin(), voices_.end(),
                               [&s](const Voice& v) { return v.source == s.id && !v.ending; });
        // A changed play count tells a new play of the same clip from one that is still going.
        const bool restart =
            it != voices_.end() && (it->play_count != s.play_count || it->clip != s.clip);
        if (it != voices_.end() && (restart || !s.playing)) {
            it->ending = true;  // fades out; a restart gets a fresh voice
            it->target = 0.f;
            it = voices_.end();
        }
        if (!s.playing) continue;
        if (it == voices_.end()) {
            Voice v;
            v.source = s.id;
            v.kind = KindOfClip(s.clip, s.music);
            v.variant = Variant(s.clip);
            v.clip = s.clip;
            v.length = s.length;
            v.loop = s.loop;
            v.play_count = s.play_count;
            // Starts silent and glides up to the target in Render.
            v.gain = 0.f;
            voices_.push_back(v);
            // push_back may move the vector's storage, so the iterator has to be taken afresh.
            it = voices_.end() - 1;
        }
        // Volume, loop and pitch follow the source while it plays; kind, clip and length stay as
        // they were when the voice was made.
        it->target = Gain(s.volume);
        it->loop = s.loop;
        it->pitch = std::clamp(s.pitch, 0.25f, 4.f);
    }
}

void Mixer::AddOneShot(const std::string& clip, float length, float volume) {
    Voice v;
    v.kind = KindOfClip(clip, false);
    v.variant = Variant(clip);
    v.clip = clip;
    v.length = length;
    v.target = Gain(volume);
    // Starts at full gain, since a glide would soften the attack of a short sound like a click.
    v.gain = v.target;
    voices_.push_back(v);
}

void Mixer::Render(float* out, int frames) {
    std::fill(out, out + frames, 0.f);
    const double dt = 1.0 / rate_;
    // Volume changes glide over ~20 ms, so a stop or a slider move does not click.
    const float glide = static_cast<float>(1.0 - std::exp(-dt / 0.02));
    for (auto& v : voices_) {
        for (int i = 0; i < frames; ++i) {
            v.gain += (v.target - v.gain) * glide;
            double t = v.t;
            // Only the copy is wrapped while `v.t` runs on: with a length of 2 s, 5.5 becomes 1.5.
            if (v.loop && v.length > 0.f) t = std::fmod(t, static_cast<double>(v.length));
            if (!v.loop && v.t >= static_cast<double>(v.length)) break;
            out[i] += v.gain * SynthSample(v.kind, v.variant, t);
            // Pitch speeds up the clip's time as a whole, tempo and fades included; an unlooped 2
            // s clip at pitch 2 ends after 1 s.
            v.t += dt * static_cast<double>(v.pitch);
        }
    }
    // tanh keeps the sum within -1 and 1 however many voices play; a lone voice at 1 comes out
    // near 0.46.
    for (int i = 0; i < frames; ++i)
        out[i] = std::tanh(0.5f * out[i]);
    // Removed after the loop so that no voice moves while it is being rendered. A fade from full
    // gain reaches the 1e-4 limit in roughly 0.18 s.
    std::erase_if(voices_, [](const Voice& v) {
        const bool over = !v.loop && v.t >= static_cast<double>(v.length);
        const bool faded = (v.ending || v.target == 0.f) && v.gain < 1e-4f;
        return over || faded;
    });
}

SoundOutput::~SoundOutput() {
    Close();
}

bool SoundOutput::Open() {
    if (device_ != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &SoundOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Made before the device opens because the callback uses it without a null check. The last
    // argument of the open call allows no changes, so SDL converts where needed and the mixer's
    // rate holds.
    mixer_ = std::make_unique<Mixer>(want.freq);
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        mixer_.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SoundOutput::Close() {
    if (device_ == 0) return;
    // The device closes first: once this returns the callback no longer runs, and the mixer can
    // go.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    mixer_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundOutput::Callback(void* self, Uint8* stream, int len) {
    auto* out = static_cast<SoundOutput*>(self);
    // `len` is in bytes and the sound is mono, so 4096 bytes are 1024 frames.
    out->mixer_->Render(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)));
}

std::uint64_t SoundOutput::IdOf(const AudioSource& s) {
    Known& k = known_[&s];
    // A new source can be given the address of a destroyed one. The token tells them apart, and a
    // fresh id keeps the newcomer from taking over the old one's voice.
    if (k.id == 0 || k.token.lock() != s.Token()) {
        k.token = s.Token();
        k.id = next_id_++;
    }
    return k.id;
}

void SoundOutput::Update() {
    states_.clear();
    shots_.clear();
    // Stored volumes are whatever the file held: a gain is 0 to 1, whatever a source or the
    // listener says.
    const float listener = Gain(AudioListener::volume());
    Engine::ForEachObject([this, listener](GameObject& o) {
        for (auto& c : o.components()) {
            // Every frame, every component: comparing its type's name (nothing derives from
            // AudioSource) costs a fraction of a dynamic_cast, which an idle menu otherwise
            // spends half its time in.
            if (c->TypeName() != AudioSource::kTypeName) continue;
            auto* s = static_cast<AudioSource*>(c.get());
            if (!s->Alive()) continue;
            auto shots = s->TakeOneShots();
            // Shots are taken before this test, so those of an inactive or disabled source are not
            // played. With no state listed for it, Apply fades its voice.
            if (!o.activeInHierarchy() || !s->enabled()) continue;
            for (const auto& clip : shots)
                shots_.push_back({clip->name, clip->length, Gain(s->volume) * listener});
            SourceState st;
            st.id = IdOf(*s);
            st.playing = s->isPlaying();
            if (s->clip) {
                st.clip = s->clip->name;
                st.music = s->clip->music;
                st.length = s->clip->length;
            }
            st.loop = s->loop;
            st.volume = Gain(s->volume) * listener;
            st.play_count = s->playCount();
            if (KindOfClip(st.clip, st.music) == ClipKind::Engine) {
                // The search starts at the parent and stops at the nearest vehicle.
                for (GameObject* up = o.parent(); up; up = up->parent()) {
                    if (auto* v = up->GetComponent<Vehicle>()) {
                        // At least 1, so a zero top speed cannot divide by zero. Standing still
                        // gives pitch 1, half speed 1.6, top speed or beyond 2.2, and reversing
                        // counts the same.
                        const float top = std::max(v->maxForwardSpeed, 1.f);
                        st.pitch = 1.f + 1.2f * std::min(std::abs(v->speed()) / top, 1.f);
                        break;
                    }
                }
            }
            states_.push_back(std::move(st));
        }
    });
    // Drops entries for sources that are gone, so the map does not grow as scenes come and go.
    std::erase_if(known_, [](const auto& entry) { return entry.second.token.expired(); });
    if (device_ == 0) return;
    // Locked after the gathering is done, so the audio thread waits just for the voices to be
    // updated.
    SDL_LockAudioDevice(device_);
    mixer_->Apply(states_);
    for (const auto& shot : shots_)
        mixer_->AddOneShot(shot.clip, shot.length, shot.volume);
    SDL_UnlockAudioDevice(device_);
}

}  // namespace haul::frontend
