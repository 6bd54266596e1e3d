// The 68-byte car state between machines: what a car packs, what a car
// that follows the states takes back, and the records no car may take.
#include "net/wire_bytes.h"
#include "tests/support/test_cars.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"
#include "vehicle/car_state_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace qv {
namespace {

using Record = std::array<uint8_t, kCarStateRecordSize>;

// A car on the move with every packed field away from its default.
void SetMoving(CarObject& car) {
    // Positions are fixed point with 65536 to the metre. The extra 1234 and 77 fill the low bits,
    // so a record that dropped the fraction would be caught.
    car.position = {12 << 16, -(340 << 16) + 1234, (3 << 16) + 77};
    const float c = std::cos(0.6f), s = std::sin(0.6f);
    car.orientation = {};
    // A turn of 0.6 radians about the vertical axis. The columns are unit length and at right
    // angles, which the record's axes need.
    car.orientation.m[0][0] = c, car.orientation.m[1][0] = s;
    car.orientation.m[0][1] = -s, car.orientation.m[1][1] = c;
    car.orientation.m[2][2] = 1;
    car.velocity = {24.0f, 17.5f, -0.25f};
    // The speed is a field of its own, so it is set here to agree with the velocity.
    car.speed = Length(car.velocity);
    car.angularMomentum = {-120.0f, 35.0f, 900.0f};
    car.controls[CTRL_STEER] = 0x7A00;
    // Throttle and brake travel as their high byte alone. With low bytes of zero, 0xC000 and
    // 0x1F00 lose nothing on the way and can be compared exactly.
    car.controls[CTRL_THROTTLE] = 0xC000;
    car.controls[CTRL_BRAKE] = 0x1F00;
    car.controls[CTRL_LOOK] = 3;
    car.controls[CTRL_CLUTCH] = 0xFFFF;
    car.controls[CTRL_HANDBRAKE] = 0x5555;
    car.gear = car.targetGear = 4;
    car.indicators = 2;
    car.standstill = 0;
    car.tractionControlOn = 1;
    car.lightsOn = 1;
    car.engine.engineSpeed = 640.0f;
    car.engine.turboSpeed = 9000.0f;
    for (size_t i = 0; i < car.wheels.size() && i < 4; ++i) {
        // The wheels get 80, 81, 82 and 83, so two of them swapped in the record would show.
        // Compression is a share of each wheel's own travel, from 0.2 to 0.5.
        car.wheels[i].spin = 80.0f + static_cast<float>(i);
        car.wheels[i].compression = car.wheels[i].maxTravel * (0.2f + 0.1f * static_cast<float>(i));
    }
}

Record Pack(const CarObject& car, uint32_t frame = 0x1234, uint8_t player = 9) {
    // Zeroed first, so a byte the packer leaves alone compares equal between two records.
    Record record{};
    PackCarState(car, frame, player, record.data());
    return record;
}

// A remote car's situation: an ordinary copy viewing nothing in particular.
CarStateSituation Ordinary() {
    CarStateSituation situation;
    situation.speedUp = false;
    situation.freeView = true;
    return situation;
}

// Both cars are loaded afresh for each test and are the same model, so gear counts, wheel counts
// and travel match. The two names given to this fixture below split the tests into packing and
// applying.
class CarStateRecordTest : public testing::Test {
protected:
    void SetUp() override {
        sender = test::LoadTestCar("FGT");
        receiver = test::LoadTestCar("FGT");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use both
        // pointers without checking them.
        ASSERT_TRUE(sender && receiver);
        receiver->stepCount = receiver->resetStep = 1000; // a reset long ago...
        receiver->stepCount += 500;                        // ...not within the guard
    }
    std::unique_ptr<CarObject> sender, receiver;
};

using CarStatePacket = CarStateRecordTest;
using ApplyStatePacket = CarStateRecordTest;

TEST_F(CarStatePacket, FieldsSitWhereTheRecordSaysAndTheLimiterSendsTheEffectiveThrottle) {
    SetMoving(*sender);
    Record record = Pack(*sender);
    EXPECT_EQ(GetU16(record.data()), 0x1234);
    EXPECT_EQ(record[2], 9);
    EXPECT_EQ(GetU16(record.data() + 4), 0x7A00);
    // The high byte of 0xC000; steering, just above, keeps its full 16 bits.
    EXPECT_EQ(record[6], 0xC0);
    EXPECT_EQ(record[7], 0x1F);
    // The gear sits in the low four bits and the indicators start at bit 4.
    EXPECT_EQ(record[8], 4 | 2 << 4 | 0x40);
    EXPECT_EQ(record[9], 3 | 0x80);
    EXPECT_EQ(record[10] & 0x0F, 2); // lights, engine off, no limiter
    EXPECT_EQ(record[10] >> 4 & 3, 3);
    EXPECT_EQ(static_cast<int32_t>(GetU32(record.data() + 16)), -(340 << 16) + 1234);
    float speed;
    // Copied out byte by byte, because the record is a plain byte array and gives no promise of
    // alignment for a float.
    std::memcpy(&speed, record.data() + 36, 4);
    EXPECT_FLOAT_EQ(speed, Length(sender->velocity));

    // A limiter speed other than zero sets bit 8 and changes the source of the throttle byte: the
    // engine's 0.5 is sent as 128, half of the byte's range, in place of the pedal's 192.
    sender->pitLimiterSpeed = 80;
    sender->engine.throttle = 0.5f;
    record = Pack(*sender);
    EXPECT_EQ(record[10] & 8, 8);
    EXPECT_EQ(record[6], 128); // not the pedal's 0xC0

    // A car at rest sends the least size, so the direction stays defined.
    sender->velocity = {};
    sender->angularMomentum = {};
    record = Pack(*sender);
    std::memcpy(&speed, record.data() + 36, 4);
    EXPECT_FLOAT_EQ(speed, 0.01f);
}

TEST_F(CarStatePacket, PackedDirectionsComeBackWithinTheirTenBits) {
    const FloatVec3 cases[] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0.3f, -0.5f, 0.81f}, {-40, 30, 0.5f}, {1e-3f, 0, 0}};
    for (const FloatVec3& v : cases) {
        const float length = std::max(Length(v), 0.01f); // as the record sends a size
        // The length divides on packing and multiplies on unpacking, so both calls need the same
        // one. In the last case 0.001 is raised to 0.01, and the packed component is 0.1, not 1.
        const FloatVec3 back = UnpackDirection(PackDirection(v, length), length);
        // Ten bits over -1 to 1 make steps of about 0.002, so 0.004 of the length leaves room for
        // two steps.
        EXPECT_NEAR(back.x, v.x, length * 0.004f) << v.x << " " << v.y << " " << v.z;
        EXPECT_NEAR(back.y, v.y, length * 0.004f) << v.x << " " << v.y << " " << v.z;
        EXPECT_NEAR(back.z, v.z, length * 0.004f) << v.x << " " << v.y << " " << v.z;
    }
}

TEST_F(CarStatePacket, RecordsNoCarCanTakeAreRefused) {
    SetMoving(*sender);
    const Record good = Pack(*sender);
    // The untouched record has to pass first, or the refusals below could have some other cause.
    ASSERT_TRUE(IsCarStateUsable(*receiver, good.data()));
    // The record is taken by value, so each case damages its own copy and the good one stays as it
    // is.
    const auto putFloat = [](Record r, size_t at, float v) {
        std::memcpy(r.data() + at, &v, 4);
        return r;
    };
    // Writes one axis as three signed 16-bit numbers, with 32767 standing for 1. The x axis starts
    // at 24 and the y axis at 30. Two parallel axes have no cross product to give the third
    // direction, so such a record is refused like one with a zero axis.
    const auto axis = [](Record r, size_t at, int16_t x, int16_t y, int16_t z) {
        PutU16(r.data() + at, static_cast<uint16_t>(x));
        PutU16(r.data() + at + 2, static_cast<uint16_t>(y));
        PutU16(r.data() + at + 4, static_cast<uint16_t>(z));
        return r;
    };
    Record gear = good;
    // Gears run from 0 to one below the count, so the count itself is the first bad value. The
    // high four bits are kept, which leaves the gear as the only thing wrong.
    gear[8] = static_cast<uint8_t>((gear[8] & 0xF0) | receiver->gearCount);
    struct Case {
        const char* what;
        Record record;
    };
    const Case cases[] = {
        {"gear at the gear count", gear},
        {"speed not a number", putFloat(good, 36, std::numeric_limits<float>::quiet_NaN())},
        {"infinite speed", putFloat(good, 36, std::numeric_limits<float>::infinity())},
        {"negative speed", putFloat(good, 36, -1.0f)},
        {"infinite momentum", putFloat(good, 44, -std::numeric_limits<float>::infinity())},
        {"zero x axis", axis(good, 24, 0, 0, 0)},
        {"zero y axis", axis(good, 30, 0, 0, 0)},
        {"parallel axes", axis(axis(good, 24, 32767, 0, 0), 30, 32767, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_FALSE(IsCarStateUsable(*receiver, c.record.data())) << c.what;
}

TEST_F(ApplyStatePacket, ARoundTripRestoresEveryField) {
    SetMoving(*sender);
    sender->engine.running = false;
    const Record sent = Pack(*sender);
    // The state carries the receiver's present step, so there is no time to make up and the
    // position must come back exactly.
    receiver->ApplyStatePacket(sent.data(), static_cast<int32_t>(receiver->stepCount), Ordinary());
    EXPECT_EQ(receiver->lastState, sent);
    // Packed with the same default frame and player as the first record, so those bytes can be
    // compared as well.
    const Record again = Pack(*receiver);
    // Exact: frame, player, controls, flags, position, engine, wheels.
    for (size_t i = 0; i < sent.size(); ++i) {
        // Bytes 24 to 51 hold the two axes, then the size and direction of velocity and of angular
        // momentum. They lose precision and are checked below with tolerances.
        if (i >= 24 && i < 52) continue;
        EXPECT_EQ(again[i], sent[i]) << "byte " << i;
    }
    // Quantised: the axes within their last steps, sizes and directions within their ten bits.
    for (size_t at = 24; at < 36; at += 2)
        EXPECT_NEAR(static_cast<int16_t>(GetU16(again.data() + at)), static_cast<int16_t>(GetU16(sent.data() + at)), 2)
            << "byte " << at;
    // Rebuilds a vector from its size and packed direction. Comparing the packed words would not
    // do, since one step in a component changes the word by a large amount.
    const auto vector = [](const Record& r, size_t size, size_t direction) {
        float length;
        std::memcpy(&length, r.data() + size, 4);
        return UnpackDirection(GetU32(r.data() + direction), length);
    };
    for (const auto& [size, direction] : {std::pair<size_t, size_t>{36, 40}, {44, 48}}) {
        const FloatVec3 a = vector(sent, size, direction), b = vector(again, size, direction);
        // The tolerance follows the size of the vector, half a percent of it, because the
        // direction is rounded as a share of the length.
        const float tolerance = Length(a) * 0.005f;
        EXPECT_NEAR(b.x, a.x, tolerance) << "byte " << size;
        EXPECT_NEAR(b.y, a.y, tolerance) << "byte " << size;
        EXPECT_NEAR(b.z, a.z, tolerance) << "byte " << size;
    }
}

// A remote car whose engine starts is heard starting, as a local one is,
// unless its starter sound is switched off.
TEST_F(ApplyStatePacket, ARemoteEngineStartingRunsTheStarterHeardWhenItsSoundIsOn) {
    for (const bool soundOn : {true, false}) {
        SCOPED_TRACE(soundOn ? "starter sound on" : "starter sound off");
        sender->engine.running = true;
        // The same cars serve both rounds, so what the first one started is put back here. The
        // starter belongs to the change from stopped to running and needs a stopped engine to
        // begin with.
        receiver->engine.running = false;
        receiver->engine.engineSpeed = 0;
        receiver->starterSound = 0;
        // Clears just the starter's bit and leaves the other engine sounds on.
        receiver->engine.soundMask = soundOn ? kEngineSoundAll : kEngineSoundAll & ~(1u << SOUNDSRC_STARTER);
        const Record sent = Pack(*sender);
        receiver->ApplyStatePacket(sent.data(), static_cast<int32_t>(receiver->stepCount), Ordinary());
        // The mask silences the sound and has no say in whether the engine runs.
        EXPECT_TRUE(receiver->engine.running);
        EXPECT_EQ(receiver->starterSound, soundOn ? 1 : 0);
    }
}

TEST_F(ApplyStatePacket, AStateBeforeTheResetGuardEndsChangesNothing) {
    SetMoving(*sender);
    const Record sent = Pack(*sender);
    // 99 steps since the reset is the last step inside the guard; the end of this test shows that
    // 100 is enough.
    receiver->resetStep = receiver->stepCount - 99;
    const FixedVec3 before = receiver->position;
    receiver->ApplyStatePacket(sent.data(), static_cast<int32_t>(receiver->stepCount), Ordinary());
    EXPECT_EQ(receiver->position.x, before.x);
    // Still all zeros: a refused state is not even remembered as the last one.
    EXPECT_EQ(receiver->lastState, Record{});
    // Across the step counter's wrap the guard still holds.
    receiver->stepCount = 5;
    // The unsigned difference 5 - 0xFFFFFFF0 is 21, so the reset counts as recent although its
    // number is far larger. Comparing the two steps directly would get this wrong.
    receiver->resetStep = 0xFFFFFFF0u;
    receiver->ApplyStatePacket(sent.data(), 5, Ordinary());
    EXPECT_EQ(receiver->lastState, Record{});
    // This wraps as well, to 0xFFFFFFA1, and the difference is exactly 100, so the state is taken.
    receiver->resetStep = receiver->stepCount - 100;
    receiver->ApplyStatePacket(sent.data(), static_cast<int32_t>(receiver->stepCount), Ordinary());
    EXPECT_EQ(receiver->lastState, sent);
}

TEST_F(ApplyStatePacket, AStateBehindGoesForwardAlongItsVelocityALateOneStaysWhereSent) {
    SetMoving(*sender);
    const Record sent = Pack(*sender);
    CarStateSituation distant = Ordinary();
    distant.speedUp = true; // no local car near: no contacts
    struct Case {
        int32_t behind;
        int32_t late;
        double movedX; // metres along x past the sent place: 24 m/s for `behind` steps
    };
    // A step is 0.01 s, so 20 steps at 24 m/s carry the car 4.8 m and 100 steps 24 m. At 101 the
    // state counts as late and the car stays where it was sent.
    for (const Case& c : {Case{20, 0, 24.0 * 0.2}, Case{100, 0, 24.0}, Case{101, 1, 0.0}}) {
        receiver->race.filtersReady = true;
        receiver->ApplyStatePacket(sent.data(), static_cast<int32_t>(receiver->stepCount) - c.behind, distant);
        EXPECT_EQ(receiver->stateLate, c.late) << c.behind;
        EXPECT_EQ(receiver->contactsEnabled, 0) << c.behind;
        // The sent direction has ten bits a component.
        EXPECT_NEAR((receiver->position.x - sender->position.x) / 65536.0, c.movedX, 0.01 + c.movedX * 0.005) << c.behind;
        // The age is kept for a late state too, 1.01 s in the last case, though the car was not
        // moved by it.
        EXPECT_FLOAT_EQ(receiver->stateSeconds, static_cast<float>(c.behind) * 0.01f) << c.behind;
        receiver->position = {}; // away, so the next state places it again
    }
}

TEST_F(ApplyStatePacket, AHostWithoutAWindowMovesARemoteCarByItsLastStateUntilItIsStale) {
    SetMoving(*sender);
    const Record sent = Pack(*sender);
    CarStateSituation windowless;
    windowless.windowlessHost = true;
    receiver->isRemote = 1;
    receiver->ApplyStatePacket(sent.data(), static_cast<int32_t>(receiver->stepCount), windowless);
    EXPECT_EQ(receiver->steerAngle, 0.0f); // no car is simulated there: no steering
    const int32_t placed = receiver->position.x;
    // The limit itself still counts as fresh. The test advances the step counter by hand, and each
    // call moves the car by one step of its last velocity.
    for (int32_t step = 1; step <= kStaleCarSteps; ++step) {
        ++receiver->stepCount;
        ASSERT_TRUE(receiver->ExtrapolateRemoteMotion()) << step;
    }
    EXPECT_NEAR((receiver->position.x - placed) / 65536.0, 24.0 * kStaleCarSteps * 0.01, 0.2);
    // One step past the limit, the call returns false and must leave the position alone.
    ++receiver->stepCount;
    const int32_t last = receiver->position.x;
    EXPECT_FALSE(receiver->ExtrapolateRemoteMotion()); // stale: it stands, without contacts
    EXPECT_EQ(receiver->position.x, last);
    EXPECT_EQ(receiver->stateLate, 1);
    EXPECT_EQ(receiver->contactsEnabled, 0);
}

TEST_F(ApplyStatePacket, TakingAndReleasingControlGivesTheCarBackAsItWas) {
    receiver->isRemote = 1;
    std::vector<std::pair<float, float>> remoteAxles; // band and sidewall areas
    // Noted before control is taken, as the areas themselves change with it.
    for (const CarAxle& axle : receiver->axles) remoteAxles.emplace_back(axle.bandArea, axle.sidewallArea);
    receiver->TakeLocalControl();
    EXPECT_EQ(receiver->isRemote, 0);
    ASSERT_FALSE(receiver->axles.empty());
    // A car under local control holds the area of one tyre segment, a remote one that of the whole
    // tyre, so taking control divides by the segment count.
    EXPECT_FLOAT_EQ(receiver->axles[0].bandArea, remoteAxles[0].first / kTyreSegmentCount);
    // A second division would shrink the area again, so a repeated call must do nothing.
    receiver->TakeLocalControl(); // once only
    EXPECT_FLOAT_EQ(receiver->axles[0].bandArea, remoteAxles[0].first / kTyreSegmentCount);
    receiver->ReleaseLocalControl();
    EXPECT_EQ(receiver->isRemote, 1);
    // The last state is dated to the present step although none has arrived, so the time spent
    // under local control does not count against the car.
    EXPECT_EQ(receiver->lastStateStep, receiver->stepCount);
    for (size_t i = 0; i < remoteAxles.size(); ++i) {
        // The areas are multiplied back on release; without that, each round of taking and
        // releasing would leave them smaller.
        EXPECT_FLOAT_EQ(receiver->axles[i].bandArea, remoteAxles[i].first) << i;
        EXPECT_FLOAT_EQ(receiver->axles[i].sidewallArea, remoteAxles[i].second) << i;
    }
}

} // namespace
} // namespace qv
