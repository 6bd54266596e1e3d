/*
 * Checks that a car definition comes back unchanged after being written and read, and that the
 * reader refuses damaged ones. FixtureDefinition makes a valid car in memory, Image turns a
 * definition into the bytes of a data image, and ReadImage opens such bytes and reads them into
 * another definition. The refusal tests spoil either the fixture before it is written or the bytes
 * afterwards. They mean something only while the untouched fixture is accepted, which the round
 * trip test shows, so values changed in the fixture must stay within the reader's rules.
 */
#include "vehicle/car_definition.h"

#include "core/data_file.h"
#include "race/vehicle_class_table.h"
#include "tests/support/float_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::kNaN;

// A small saloon: four wheels, a frame of four points, every optional block present.
CarDefinition FixtureDefinition() {
    CarDefinition d;
    d.flags = CARFLAG_FLAGS2 | CARFLAG_FUEL_CAPACITY | CARFLAG_SECOND_SEAT | CARFLAG_FRONT_WHEEL_OFFSET | 0x1;
    d.flags2 = CARFLAG2_LIGHTS_CONVERTED | CARFLAG2_ABS;
    d.vehicleClass = VCLASS_SALOON;
    d.gearboxType = 1;
    d.driveAxles = 2;
    d.engine.SetDefaults();
    d.engine.displacement = 1600;
    d.engine.cylinders = 4;
    d.engine.revLimit = 700;
    NamedSetup setup;
    std::strcpy(setup.name.data(), "Default");
    setup.setup.maxLock = 30;
    setup.setup.gearRatio = {40000, 30000, 22000, 17000, 14000, 12000, 11000};
    setup.setup.axle[0].pressureLeft = setup.setup.axle[0].pressureRight = 200;
    // Two setups that differ in name let the round trip show that their order is kept. The count
    // of 2 also matters to the test of huge counts, which compares this image with one of a single
    // setup.
    d.setups = {setup, setup};
    std::strcpy(d.setups[1].name.data(), "Wet");
    ColourConfig colour;
    std::strcpy(colour.name.data(), "Red");
    colour.first.fill({150, 20, 20, 0});
    colour.second.fill({10, 160, 40, 1});
    d.colours = {colour};
    d.configurations = {{{'O', 'P', 'E', 'N', ' ', 'R', 'O', 'O', 'F'}, 1}};
    d.enginePosition = {0, 1.3f, 0.1f};
    d.seatOffset = {0.35f, -0.2f, -0.1f};
    d.secondSeatOffset = {0, -0.9f, -0.05f};
    d.tankPoint = {0, -1.2f, -0.1f};
    d.pointMassPosition = {0, 0, -0.2f};
    d.pointMass = 50;
    d.spareWheelPosition = {0, -1.8f, -0.1f};
    d.dentSize = 0.3f;
    d.steeringWheelTurn = 7.5f;
    d.drawingValues = {0.2f, 0.5f};
    d.frontWheelOffsetY = 0.01f;
    d.fuelCapacity = 45;
    d.shiftTimes = {0.2f, 0.2f, 0.2f};
    d.hasTractionControl = 1;
    d.dashboardType = 1;
    d.dashboardData = {2, 0, 0, 0, 9};
    std::strcpy(d.fileCode.data(), "TAM");
    d.wings = {0, 10, 2, 0, 0, 5, 1, 0};
    d.gearCount = 7;
    d.gearboxValue = 3.2f;
    std::strcpy(d.animationCode.data(), "tam");
    d.lights[0] = {200, 200, 180, 0};
    std::strcpy(d.modelCode.data(), "TAM");
    auto point = [](float x, float y, float z, uint8_t type) {
        BodyPointRecord p;
        // Metres become 16.16 fixed point, cut towards zero: 0.7 m gives 45875 and 0.5 m would
        // give 32768.
        p.position = {int32_t(x * 65536), int32_t(y * 65536), int32_t(z * 65536)};
        p.type = type;
        return p;
    };
    // Four points, so link ends may name points 0 to 3; the damage list uses 4 as the first one
    // past them.
    d.points = {point(0.7f, 1.8f, 0.0f, 0), point(0.7f, -1.8f, 0.1f, 0), point(0.6f, 1.3f, 0.2f, 2),
                point(0.6f, -1.3f, 0.2f, 2)};
    BodyPointLink link;
    link.first = 0;
    link.second = 1;
    // A stiffness of 12 lies inside the range the reader allows, so it is not altered and the
    // bytes can match after a round trip.
    link.SetStiffness(12);
    BodyPointLink cross = link;
    // Both ends name point 0, which makes this link easy to recognise after others have been
    // dropped around it.
    cross.second = 0;
    BodyPointLink end = link;
    // A negative end is a code and not a point index. The link stays because its other end names a
    // point.
    end.first = -3;
    end.second = 2;
    d.links = {link, cross, end};
    // Four mounts make wheels 0 to 3, the range a part entry may name.
    d.wheelMounts = {{-0.7f, -1.3f, -0.2f}, {0.7f, -1.3f, -0.2f}, {-0.7f, 1.3f, -0.2f}, {0.7f, 1.3f, -0.2f}};
    for (CarAxleDefinition& a : d.axles) {
        a.tyreWidth = 0.185f;
        a.tyreProfile = 0.6f;
        a.rimRadius = 0.19f;
        a.rimWidth = 0.15f;
        a.suspensionType = 3;
        a.tyreBytes = {2, 1, 4};
        a.travelReference = 0.12f;
        a.caster = 0.05f;
        a.wheelBytes = {5, 6, 3, 1};
        a.hubOffset = 0.05f;
        a.trackWidth = 1.4f;
        a.lowerArmLength = 0.35f;
        a.upperArmLength = 0.3f;
        a.uprightHalfLength = 0.1f;
    }
    d.modelBytes = {0, 0, 0, 4};
    d.rimModel.Init();
    d.rimModel.flags |= kModelLightNamesRepaired;
    // The second value is a wheel number, here wheel 1; the damage list changes it to 4.
    d.partTable.entries = {{{0, 1, 0, 0}}};
    d.aero[0] = {0.2f, 0.1f, 0.3f};
    d.aero[3] = {0.05f, 0.35f, 1.2f};
    return d;
}

std::string Image(const CarDefinition& d) {
    DataFile stream;
    CreateDataImage(stream, kCarDefinitionVersion);
    d.Write(stream);
    // Asked once after all the writing, this covers every write before it. The test goes on either
    // way, but is marked as failed.
    EXPECT_FALSE(DataFileFailed(stream));
    // Copied by range because the image holds zero bytes, at which a plain C string would end. The
    // stream itself goes away with this function.
    return std::string(stream.buffer.begin(), stream.buffer.end());
}

// Returns false both when the image cannot be opened and when the definition is refused. The
// version found in the image is handed on to Read.
bool ReadImage(const std::string& image, CarDefinition& d, bool headerOnly = false) {
    DataFile stream;
    int32_t version = 0;
    // OpenDataImage returns null when it succeeds, so a non-null result is the failure.
    if (OpenDataImage(stream, image.data(), image.size(), version, kCarDefinitionVersion)) return false;
    return d.Read(stream, version, headerOnly);
}

TEST(CarDefinition, ReadThenWriteGivesTheSameBytes) {
    const std::string image = Image(FixtureDefinition());
    CarDefinition read;
    ASSERT_TRUE(ReadImage(image, read));
    // Equal bytes cover the fields not named below. The named checks are still needed: a field the
    // writer left out would be missing from both images alike.
    EXPECT_EQ(Image(read), image);
    EXPECT_EQ(read.setups.size(), 2u);
    EXPECT_STREQ(read.setups[1].name.data(), "Wet");
    EXPECT_EQ(read.links.size(), 3u);
    EXPECT_EQ(read.wheelMounts.size(), 4u);
    EXPECT_FLOAT_EQ(read.fuelCapacity, 45);
    EXPECT_STREQ(read.fileCode.data(), "TAM");

    CarDefinition header;
    // Reading the header alone still succeeds. It gets as far as the wings and stops before the
    // body points, which stay empty.
    ASSERT_TRUE(ReadImage(image, header, true));
    EXPECT_EQ(header.wings, read.wings);
    EXPECT_TRUE(header.points.empty());
}

TEST(CarDefinition, LinksBetweenTwoEndCodesAreDropped) {
    CarDefinition d = FixtureDefinition();
    BodyPointLink nothing;
    // Two end codes and no point: such a link joins nothing.
    nothing.first = -1;
    nothing.second = -2;
    // Placed between the first link and the cross member, so that dropping it must close the gap
    // and keep the order of the rest.
    d.links.insert(d.links.begin() + 1, nothing);
    CarDefinition read;
    ASSERT_TRUE(ReadImage(Image(d), read));
    ASSERT_EQ(read.links.size(), 3u);
    EXPECT_EQ(read.links[1].first, read.links[1].second); // the cross member moved up
    EXPECT_EQ(read.links[2].first, -3);                   // one end code keeps the link
}

TEST(CarDefinition, LinkValuesBecomeStiffnessOrStrength) {
    struct Case {
        float value;
        int32_t flags;
        float stiffness;
        float strength;
    };
    // Stiffness is held between 0.5 and 40: 0.2 rises to 0.5, 100 falls to 40, and 12 stays. NaN
    // becomes the lower limit. With the strength flag the value goes to strength instead, and
    // stiffness is 0.
    const Case cases[] = {{0.2f, 0, 0.5f, 0},
                          {100, 0, 40, 0},
                          {kNaN, 0, 0.5f, 0},
                          {12, 0, 12, 0},
                          {7, BodyPointLink::kValueIsStrength, 0, 7}};
    for (const Case& c : cases) {
        // An image made by hand. The last of the eight bytes, 0xFB, is 251, the version given to
        // OpenDataImage below. The explicit length keeps the zero bytes.
        std::string bytes("\0\0\0\0\0\0\0\xFB", 8);
        // The link's two ends, points 1 and 2, as 16-bit numbers with the low byte first.
        bytes += std::string("\x01\x00\x02\x00", 4);
        // Takes the float's bits unchanged, NaN included. 12 is 0x41400000 and goes into the image
        // as 00 00 40 41.
        const uint32_t v = std::bit_cast<uint32_t>(c.value);
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(c.flags >> (8 * i));
        DataFile stream;
        int32_t version = 0;
        ASSERT_EQ(OpenDataImage(stream, bytes.data(), bytes.size(), version, 251), nullptr);
        BodyPointLink link;
        link.Read(stream);
        EXPECT_EQ(link.stiffness, c.stiffness) << c.value;
        EXPECT_EQ(link.strength, c.strength) << c.value;
        EXPECT_EQ(link.mass, 0);
    }
}

// Damaged definitions, each refused whole.
struct Damage {
    // Shown with a failure, so it should tell the entries apart.
    const char* what;
    std::function<void(CarDefinition&)> apply;
};

// Each entry changes one thing in a valid fixture, so a refusal points to that change. Several use
// the first value past a limit, such as link end 4 with four points or wheel 4 with four wheels.
const Damage kDamages[] = {
    {"class 12", [](CarDefinition& d) { d.vehicleClass = 12; }},
    {"gearbox 6", [](CarDefinition& d) { d.gearboxType = 6; }},
    {"no setup", [](CarDefinition& d) { d.setups.clear(); }},
    {"no colour configuration", [](CarDefinition& d) { d.colours.clear(); }},
    {"17 configurations", [](CarDefinition& d) { d.configurations.resize(17); }},
    {"a dashboard block of 145 bytes", [](CarDefinition& d) { d.dashboardData.resize(145); }},
    {"a link end past the points", [](CarDefinition& d) { d.links[0].second = 4; }},
    {"5 wheels", [](CarDefinition& d) { d.wheelMounts.resize(5); }},
    {"a part entry naming wheel 4", [](CarDefinition& d) { d.partTable.entries[0].values[1] = 4; }},
    {"NaN seat", [](CarDefinition& d) { d.seatOffset.y = kNaN; }},
    {"infinite fuel capacity", [](CarDefinition& d) { d.fuelCapacity = INFINITY; }},
    {"NaN wheel mount", [](CarDefinition& d) { d.wheelMounts[2].z = kNaN; }},
    {"NaN aero", [](CarDefinition& d) { d.aero[1].baseDrag = kNaN; }},
    {"tyre width 0", [](CarDefinition& d) { d.axles[1].tyreWidth = 0; }},
    {"negative profile", [](CarDefinition& d) { d.axles[0].tyreProfile = -0.5f; }},
    {"rim radius 0", [](CarDefinition& d) { d.axles[0].rimRadius = 0; }},
    {"an engine without cylinders", [](CarDefinition& d) { d.engine.cylinders = 0; }},
    {"class 0 shapes no engine", [](CarDefinition& d) { d.vehicleClass = 0; }},
};

TEST(CarDefinition, RefusesDamagedDefinitions) {
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.what);
        // Made anew for each entry, so that damages do not add up and hide one another.
        CarDefinition d = FixtureDefinition();
        damage.apply(d);
        CarDefinition read;
        // Image expects the writing itself to succeed, so the refusal has to come from reading.
        EXPECT_FALSE(ReadImage(Image(d), read));
    }
}

TEST(CarDefinition, RefusesHugeCountsAndEveryTruncation) {
    const std::string image = Image(FixtureDefinition());
    // Starts just after the eight-byte header and stops short of the whole image. Steps of 7 give
    // sizes 8, 15, 22 and 29, which cut four-byte values at each possible place.
    for (size_t size = 8; size < image.size(); size += 7) {
        CarDefinition read;
        EXPECT_FALSE(ReadImage(image.substr(0, size), read)) << size;
    }
    // The setup count is the first int after the stored engine; find it by
    // writing a definition with a different count.
    CarDefinition one = FixtureDefinition();
    // The two images are alike up to the setup count. It is stored low byte first, so 2 against 1
    // differs in its first byte, and the search below stops exactly there.
    one.setups.resize(1);
    const std::string other = Image(one);
    size_t at = 0;
    while (image[at] == other[at]) ++at;
    // The largest positive int, the most negative one and -1, when the count is taken as signed.
    for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        std::string bad = image;
        for (int i = 0; i < 4; ++i) bad[at + i] = static_cast<char>(count >> (8 * i));
        CarDefinition read;
        EXPECT_FALSE(ReadImage(bad, read)) << count;
    }
}

} // namespace
} // namespace qv
