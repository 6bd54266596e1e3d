// quivra-sound-probe: what a car sounds like through the real car-sound
// stream and mixer, rendered by the audio output's test backend into a WAV
// file (44100 Hz, 16-bit stereo) for tests to measure. Run in the game folder:
//
//   quivra-sound-probe engine <car code> <rpm> <throttle 0..1> <seconds> <out.wav> [inside] [exhaust]
//
// the catalogue car with its default engine sound, standing in neutral, its
// engine held at rpm (throttle, and the delivered power that throttle gives
// at full load there, set before each block); heard from 6 m behind it,
// facing it, or `inside` it.
//
//   quivra-sound-probe passby <car code> <speed m/s> <rpm> <out.wav> [exhaust]
//
// the listener at the origin facing +y (x to its right), the car along
// y = 10 m heading +x at that speed from x = -40 to +40 m.
//
// `exhaust` leaves only the exhaust heard. There is no track: no echo. The
// car volume is 20 (full scale). Exit 0; otherwise a message on stderr and 1
// (2 for wrong arguments).
#include "app/config_keys.h"
#include "app/subsystem_wiring.h"
#include "core/car_catalogue.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "race/race_state.h"
#include "sound/car_sound_mixer.h"
#include "sound/car_sound_stream.h"
#include "sound/sound_device.h"
#include "sound/wave_file.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"
#include "vehicle/car_sound_inputs.h"
#include "vehicle/car_sound_listener.h"
#include "vehicle/physics_object_list.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr float kTwoPi = 6.2831853f;

int WrongArguments(const char* why) {
    std::fprintf(stderr,
                 "quivra-sound-probe: %s\n"
                 "usage: quivra-sound-probe engine <car code> <rpm> <throttle 0..1> <seconds> <out.wav> [inside] "
                 "[exhaust]\n"
                 "       quivra-sound-probe passby <car code> <speed m/s> <rpm> <out.wav> [exhaust]\n",
                 why);
    return 2;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "quivra-sound-probe: %s\n", why.c_str());
    return 1;
}

bool ParseFloat(const char* text, float& out) {
    char* end = nullptr;
    out = std::strtof(text, &end);
    return end != text && *end == 0 && std::isfinite(out);
}

std::unique_ptr<CarObject> LoadCatalogueCar(const char* code) {
    const int32_t index = CarIndexForCode(code);
    if (index < 0) return nullptr;
    CarDefinition definition;
    if (!ReadBuiltInDefinition(index, definition)) return nullptr;
    auto car = std::make_unique<CarObject>();
    if (!car->TakeDefinition(definition, 0, 0, 0, nullptr, 0, nullptr, 0, false)) return nullptr;
    car->UpdateMassProperties();
    return car;
}

// The car's engine held at `rpm` and `throttle`, standing in neutral.
void HoldEngine(CarObject& car, float rpm, float throttle) {
    EngineModel& engine = car.engine;
    const float w = rpm * kTwoPi / 60;
    engine.engineSpeed = engine.smoothSpeed = w;
    engine.running = 1;
    engine.throttle = throttle;
    car.gear = 1;
    car.smoothPower = throttle * std::max(engine.TorqueAt(w), 0.0f) * w;
    car.limiterCut = 0;
    car.tcState = 1;
}

FloatMat3 Rows(FloatVec3 right, FloatVec3 up, FloatVec3 forward) {
    FloatMat3 m;
    m.m[0] = {right.x, right.y, right.z};
    m.m[1] = {up.x, up.y, up.z};
    m.m[2] = {forward.x, forward.y, forward.z};
    return m;
}

FixedVec3 Fixed(float x, float y, float z) {
    return {static_cast<int32_t>(std::lround(x * 65536)), static_cast<int32_t>(std::lround(y * 65536)),
            static_cast<int32_t>(std::lround(z * 65536))};
}

struct Probe {
    std::unique_ptr<CarObject> car;
    RaceState race;
    PhysicsObjectList list;
};

int Run(const std::vector<std::string>& args) {
    if (args.empty()) return WrongArguments("no command");
    const bool engineProbe = args[0] == "engine";
    if (!engineProbe && args[0] != "passby") return WrongArguments("unknown command");
    const size_t fixedCount = engineProbe ? 6 : 5;
    if (args.size() < fixedCount) return WrongArguments("too few arguments");
    bool inside = false, exhaustOnly = false;
    for (size_t i = fixedCount; i < args.size(); ++i) {
        if (args[i] == "inside" && engineProbe)
            inside = true;
        else if (args[i] == "exhaust")
            exhaustOnly = true;
        else
            return WrongArguments(("unknown option " + args[i]).c_str());
    }
    float a = 0, b = 0, c = 0;
    if (!ParseFloat(args[2].c_str(), a) || !ParseFloat(args[3].c_str(), b))
        return WrongArguments("not a number");
    if (engineProbe && !ParseFloat(args[4].c_str(), c)) return WrongArguments("not a number");
    const float rpm = engineProbe ? a : b;
    const float throttle = engineProbe ? b : 1.0f;
    const float speed = engineProbe ? 0.0f : a;
    if (rpm < 0 || throttle < 0 || throttle > 1 || (engineProbe && (c <= 0 || c > 600)) ||
        (!engineProbe && (speed <= 0 || speed > 200)))
        return WrongArguments("value out of range");
    const std::string& out = args[fixedCount - 1];

    SetConfigDefaults(AssembledConfigKeys());
    std::string failed;
    if (!LoadCarBodyModels(failed)) return Fail("could not load the car bodies (" + failed + "): run in the game folder");
    platform::SetAudioBackendChoice({platform::AUDIO_BACKEND_TEST, false, ""});
    platform::AudioTestReset();
    LoadSoundSamples();
    if (StartSound() == SOUND_OFF) return Fail("no sound output");
    SetCarSoundVolume(20);

    Probe probe;
    probe.car = LoadCatalogueCar(args[1].c_str());
    if (!probe.car) return Fail("no catalogue car " + args[1]);
    CarObject& car = *probe.car;
    if (exhaustOnly) car.engine.soundMask = 1u << SOUNDSRC_EXHAUST;
    probe.race.playerCount = 1;
    probe.race.players[0].car = &car;
    g_raceState = &probe.race;
    probe.list.Push(&car);
    g_currentPhysicsList = &probe.list;

    SetCarSoundEnabled(true);
    InitCarSoundEcho();
    const float seconds = engineProbe ? c : 80.0f / speed;
    const auto frames = static_cast<int64_t>(std::lround(seconds * 44100));
    const FloatVec3 up{0, 0, 1};
    // The stream starts one step before the first block is due; the sound
    // is heard from the lag's end.
    int64_t heardFrom = -1;
    int64_t rendered = 0;
    for (int32_t step = 0; heardFrom < 0 || rendered < heardFrom + frames; ++step) {
        const float t = static_cast<float>(step) * 0.01f;
        HoldEngine(car, rpm, throttle);
        if (engineProbe) {
            car.position = Fixed(0, 0, 0);
            car.velocity = {};
            car.speed = 0;
            car.orientation = Rows({1, 0, 0}, {0, 1, 0}, up); // body axes are world axes: facing +y
            if (inside) {
                const int32_t kind = GatherCarSoundInputs(car).cockpitOpen ? LISTENER_NORMAL : LISTENER_CLOSED_CAR;
                PlaceCarSoundListener(car.position, Rows({1, 0, 0}, up, {0, 1, 0}), {}, 1, kind, &car);
            } else {
                PlaceCarSoundListener(Fixed(0, -6, 0), Rows({1, 0, 0}, up, {0, 1, 0}), {}, 0, LISTENER_NORMAL, &car);
            }
        } else {
            // The block this step mixes is heard step - 1 blocks after the first.
            const float x = -40 + speed * std::max(0.0f, t - 0.01f);
            car.position = Fixed(x, 10, 0);
            car.velocity = {speed, 0, 0};
            car.speed = speed;
            car.orientation.m[0] = {0, 1, 0}; // the body's forward axis along +x
            car.orientation.m[1] = {-1, 0, 0};
            car.orientation.m[2] = {0, 0, 1};
            PlaceCarSoundListener(Fixed(0, 0, 0), Rows({1, 0, 0}, up, {0, 1, 0}), {}, 0, LISTENER_NORMAL, nullptr);
        }
        UpdateCarSoundStream(2);
        if (g_soundDevice.state == SOUND_OFF) return Fail("the sound output failed");
        if (heardFrom < 0 && g_soundDevice.carBufferRunning) heardFrom = CarSoundWritePosition();
        platform::AudioTestAdvance(g_soundDevice.device, kMixBlockFrames);
        rendered += kMixBlockFrames;
    }
    const std::vector<int16_t>& all = platform::AudioTestOutput();
    const auto first = static_cast<size_t>(heardFrom) * 2;
    const auto count = static_cast<int32_t>(frames * 2);
    if (all.size() < first + static_cast<size_t>(count)) return Fail("the output fell short");
    const bool saved = SaveWaveFile(nullptr, out.c_str(), all.data() + first, count, 2);
    g_raceState = nullptr;
    g_currentPhysicsList = nullptr;
    StopSound();
    if (!saved) return Fail("could not write " + out);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qv::ConnectSubsystems();
    std::vector<std::string> args(argv + 1, argv + argc);
    return Run(args);
}
