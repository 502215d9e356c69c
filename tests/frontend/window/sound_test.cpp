#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/engine.h"
#include "frontend/window/sound.h"

namespace haul::frontend {
namespace {

float Loudness(Mixer& m, int frames) {
    std::vector<float> buf(static_cast<std::size_t>(frames));
    m.Render(buf.data(), frames);
    double sum = 0.0;
    for (float s : buf)
        sum += static_cast<double>(s) * static_cast<double>(s);
    return static_cast<float>(std::sqrt(sum / frames));
}

TEST(SoundTest, ClipNamesPickTheirSounds) {
    struct Case {
        const char* name;
        bool music;
        ClipKind kind;
    };
    const Case cases[] = {
        {"MainMenuMusic", true, ClipKind::Music},
        {"Whatever", true, ClipKind::Music},
        {"Click", false, ClipKind::Click},
        {"MissionFailed", false, ClipKind::Failure},
        {"MissionCompleted", false, ClipKind::Success},
        {"Horn", false, ClipKind::Horn},
        {"Engine", false, ClipKind::Engine},
        {"AirBrake", false, ClipKind::Beep},
        {"TyreSkid", false, ClipKind::Skid},
        {"BrakeSqueal", false, ClipKind::Squeal},
        {"Impact", false, ClipKind::Impact},
        {"LoadShift", false, ClipKind::Shift},
        {"LoadFall", false, ClipKind::Fall},
        {"LoadWarning", false, ClipKind::Warning},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KindOfClip(c.name, c.music), c.kind) << c.name;
}

TEST(SoundTest, MixerFollowsPlayStateVolumeAndRestarts) {
    Mixer mixer(48000);
    SourceState music{1, "GameplayMusic", true, 120.f, true, true, 1.f, 1};
    mixer.Apply({music});
    Loudness(mixer, 4800);  // past the fade-in
    const float full = Loudness(mixer, 9600);
    EXPECT_GT(full, 0.02f);

    music.volume = 0.25f;  // a volume slider, or the listener, turned down
    mixer.Apply({music});
    Loudness(mixer, 4800);
    const float quarter = Loudness(mixer, 9600);
    EXPECT_LT(quarter, full * 0.45f);
    EXPECT_GT(quarter, full * 0.1f);

    music.playing = false;  // stopped: fades out and its voice goes
    mixer.Apply({music});
    Loudness(mixer, 9600);
    EXPECT_LT(Loudness(mixer, 4800), 1e-4f);
    EXPECT_EQ(mixer.VoiceCount(), 0u);

    // A source that leaves the scene fades out as if stopped.
    music.playing = true;
    music.volume = 1.f;
    mixer.Apply({music});
    Loudness(mixer, 4800);
    mixer.Apply({});
    Loudness(mixer, 9600);
    EXPECT_EQ(mixer.VoiceCount(), 0u);
}

// Zero crossings a second, a stand-in for the pitch heard.
int Crossings(Mixer& m, int frames) {
    std::vector<float> buf(static_cast<std::size_t>(frames));
    m.Render(buf.data(), frames);
    int n = 0;
    for (std::size_t i = 1; i < buf.size(); ++i)
        if ((buf[i - 1] < 0.f) != (buf[i] < 0.f)) ++n;
    return n;
}

TEST(SoundTest, EngineRevsWithItsPitch) {
    Mixer idle(48000);
    Mixer fast(48000);
    SourceState engine{3, "Engine", false, 4.f, true, true, 1.f, 1};
    idle.Apply({engine});
    engine.pitch = 2.f;
    fast.Apply({engine});
    const int slow_n = Crossings(idle, 48000);
    const int fast_n = Crossings(fast, 48000);
    EXPECT_GT(fast_n, slow_n * 3 / 2);
}

TEST(SoundTest, ClipsThatDoNotLoopEndWithTheirLength) {
    Mixer mixer(48000);
    SourceState jingle{7, "MissionCompleted", false, 0.5f, false, true, 1.f, 1};
    mixer.Apply({jingle});
    EXPECT_GT(Loudness(mixer, 12000), 0.01f);
    Loudness(mixer, 14400);  // 0.55 s in all
    EXPECT_EQ(mixer.VoiceCount(), 0u);
    // Played again (the play count moves on): it starts over.
    jingle.play_count = 2;
    mixer.Apply({jingle});
    EXPECT_EQ(mixer.VoiceCount(), 1u);

    // A stored volume of any size plays no louder than full volume; a NaN plays nothing.
    Mixer loud(48000);
    loud.AddOneShot("Click", 0.08f, 1e7f);
    Mixer full(48000);
    full.AddOneShot("Click", 0.08f, 1.f);
    EXPECT_FLOAT_EQ(Loudness(loud, 480), Loudness(full, 480));
    Mixer nan(48000);
    nan.AddOneShot("Click", 0.08f, std::nanf(""));
    EXPECT_EQ(Loudness(nan, 480), 0.f);

    Mixer shots(48000);
    shots.AddOneShot("Click", 0.08f, 1.f);
    shots.AddOneShot("Click", 0.08f, 1.f);
    EXPECT_EQ(shots.VoiceCount(), 2u);
    EXPECT_GT(Loudness(shots, 480), 0.05f);
    Loudness(shots, 4800);
    EXPECT_EQ(shots.VoiceCount(), 0u);
    EXPECT_EQ(Loudness(shots, 480), 0.f);
}

// The driving sounds are heard, stay within the mixer's range, and sound like what they are:
// the tyres' squeal is high, a crash and a falling load are low, the warning is a tone.
TEST(SoundTest, DrivingSoundsAreAudibleAndPitchedForWhatTheyAre) {
    struct Case {
        ClipKind kind;
        double seconds;
        int least, most;  // zero crossings per second
    };
    const Case cases[] = {
        {ClipKind::Skid, 1.0, 1800, 30000}, {ClipKind::Squeal, 1.0, 3000, 48000},
        {ClipKind::Impact, 0.5, 0, 3000},   {ClipKind::Shift, 0.5, 0, 20000},
        {ClipKind::Fall, 1.0, 0, 8000},     {ClipKind::Warning, 0.6, 600, 2600},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.seconds * 48000.0);
        double sum = 0.0, peak = 0.0;
        int crossings = 0;
        float last = 0.f;
        for (int i = 0; i < n; ++i) {
            const float v = SynthSample(c.kind, 0, i / 48000.0);
            sum += static_cast<double>(v) * static_cast<double>(v);
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
            if (i > 0 && (last < 0.f) != (v < 0.f)) ++crossings;
            last = v;
        }
        const double rms = std::sqrt(sum / n);
        const int per_second = static_cast<int>(crossings / c.seconds);
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << ": rms " << rms << ", "
                                        << per_second << " crossings a second");
        EXPECT_GT(rms, 0.03);
        EXPECT_LE(peak, 1.5);
        EXPECT_GE(per_second, c.least);
        EXPECT_LE(per_second, c.most);
    }
}

// Each frame the sound follows every live source of the scene, and nothing else: a source of a
// switched-off object or one switched off itself is not heard.
TEST(SoundTest, UpdateFollowsEveryLiveSourceAndNothingElse) {
    SceneManager::SetBuildList({{"Test", {[](Scene& s) {
                                     GameObject& horn = s.CreateObject("Horn");
                                     auto& a = horn.AddComponent<AudioSource>();
                                     a.clip = MakeClip("Horn", 0.5f);
                                     a.Play();
                                     GameObject& truck = s.CreateObject("Truck");
                                     GameObject& engine = truck.AddChild("Engine");
                                     auto& e = engine.AddComponent<AudioSource>();
                                     e.clip = MakeClip("EngineLoop", 1.f);
                                     e.loop = true;
                                     e.Play();
                                     GameObject& off = s.CreateObject("Off");
                                     off.AddComponent<AudioSource>().clip = MakeClip("Music", 9.f);
                                     off.SetActive(false);
                                     GameObject& muted = s.CreateObject("Muted");
                                     auto& m = muted.AddComponent<AudioSource>();
                                     m.clip = MakeClip("Crash", 1.f);
                                     m.SetEnabled(false);
                                 }}}});
    Engine::BootScene("Test");
    Engine::Frame(1.0 / 60.0);
    SoundOutput out;  // no device opened: the states are found all the same
    out.Update();
    std::vector<std::string> clips;
    for (const SourceState& st : out.states())
        clips.push_back(st.clip + (st.playing ? " playing" : ""));
    std::sort(clips.begin(), clips.end());
    EXPECT_EQ(clips, (std::vector<std::string>{"EngineLoop playing", "Horn playing"}));
}

}  // namespace
}  // namespace haul::frontend
