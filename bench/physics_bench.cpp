// Steps per second of the physics world with 1, 20 and 80 bodies: closed
// drums (14 contact points, 24 triangles each, the collision mesh of a
// barrel) dropped in a tight heap on the plane z = 0, where they fall, bump
// into each other and keep touching. Bodies without an owner never sleep, so
// every step costs the same once the heap has settled. Figures only: nothing
// here is a test.
#include "vehicle/physics_object_list.h"
#include "vehicle/revolved_shape.h"
#include "vehicle/rigid_body.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using qv::FixedVec3;

// A barrel 0.6 m across and 0.9 m high: top, side and bottom.
qv::RevolvedShape Barrel() {
    qv::RevolvedShape shape;
    const qv::FloatPair profile[] = {{0, 0.9f}, {0.3f, 0.9f}, {0.3f, 0}, {0, 0}};
    shape.count = 4;
    shape.pairs = std::make_unique<qv::FloatPair[]>(4);
    for (int i = 0; i < 4; ++i) shape.pairs[i] = profile[i];
    shape.sectionCount = 3;
    shape.sectionArray = std::make_unique<qv::RevolvedSection[]>(3);
    for (uint8_t s = 0; s < 3; ++s) shape.sectionArray[s] = {0, 1, 0, 0, s, static_cast<uint8_t>(s + 1)};
    return shape;
}

// Body i of a heap: rows of eight 0.7 m apart, layers a metre above each other.
void MakeBody(const qv::RevolvedShape& shape, int32_t i, qv::RigidBody& body) {
    shape.BuildCollisionMesh(body, 1);
    body.InitBody(true, true, nullptr);
    body.stiffness = 20000;
    body.friction = 0.7f;
    body.damping = 200;
    body.ComputeBoundingBox();
    body.ComputeMassFromMesh(5);
    body.orientation.SetRotationZ(0.1f * static_cast<float>(i));
    body.predictedOrientation = body.orientation;
    const int32_t column = i % 8, row = (i / 8) % 4, layer = i / 32;
    body.position = {column * 45875 - 160000, row * 45875, 65536 + layer * 65536 + (i % 3) * 9000};
    body.predictedPosition = body.position;
    body.ResetMotion();
    body.velocity = {0.3f * static_cast<float>((i % 5) - 2), 0.2f * static_cast<float>((i % 3) - 1), 0};
    body.PlaceProbes();
}

void BM_PhysicsStep(benchmark::State& state) {
    const auto bodyCount = static_cast<int32_t>(state.range(0));
    const qv::RevolvedShape shape = Barrel();
    std::vector<std::unique_ptr<qv::RigidBody>> bodies;
    qv::PhysicsObjectList list;
    qv::g_currentPhysicsList = &list;
    for (int32_t i = 0; i < bodyCount; ++i) {
        bodies.push_back(std::make_unique<qv::RigidBody>());
        MakeBody(shape, i, *bodies.back());
        list.Push(bodies.back().get());
    }
    for (int i = 0; i < 300; ++i) list.Step(0); // three seconds: the heap falls and settles

    for (auto _ : state) list.Step(0);
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bodies"] = static_cast<double>(list.count);
    list.Clear();
    qv::g_currentPhysicsList = nullptr;
}
BENCHMARK(BM_PhysicsStep)->Arg(1)->Arg(20)->Arg(80)->Unit(benchmark::kMicrosecond);

} // namespace
