// Buggies: a light tub on a tube frame, wheels standing clear of it.
//
// The dune buggy is an open tub with a rounded bonnet, a roll bar and the
// engine out in the air behind; the rally buggy adds a full cage with a roof
// panel, a windscreen, a light bar and a spare wheel on its rear deck.
#include "tools/datagen/car_bodies.h"

#include "tools/datagen/car_model_kit.h"
#include "tools/datagen/sectioned_body.h"

#include <algorithm>
#include <cmath>

namespace qv::datagen {

namespace {

// Builds the dune and rally buggies' meshes out of lofts, tubes and boxes. A shape function turns
// the design into a BuggyShape, and the builder reads it with the design's axles, tips and seat to
// place every part. Parts go to the kit at a detailed and a medium level, mostly as the right half
// (x from 0 up) with Side::Mirrored. Many parts are placed by asking the sectioned tub for its
// width, top or bottom at some y, so changing the tub's keys moves them too. The kit's Finish
// comes last and its string is the build's result.
struct BuggyShape {
    std::vector<SectionKey> tub; // back to front
    double cockpitRear = 0, cockpitFront = 0;
    bool rally = false;
    // The braces, the roof panel, the spare wheel's place and the rally door bar are measured from
    // this y as well, so moving the hoop moves them all.
    double hoopY = 0;      // the main hoop behind the seats
    // Relative to the ground, as are the plate heights below: the builder adds design.Ground()
    // itself. The head lamp's z is the exception, with the ground already added by the shape
    // functions.
    double hoopHeight = 0; // its top above the ground
    double screenBase = 0; // rally: the windscreen's foot (y) and the cage's front
    double roofFront = 0;
    double tubeRadius = 0.022;
    Vec3 headLamp; // the right head lamp, car axes
    // The lower edge of each number plate. AddLamps draws the plates there and Build hands the
    // same two values to the kit, so the two stay in step.
    double frontPlateLow = 0, rearPlateLow = 0;
};

// Good for one build of one car. It keeps references to the design and the shape, so both must
// outlive it.
class BuggyBuilder {
public:
    BuggyBuilder(const CarBodyDesign& design, const BuggyShape& shape, ObjectModel& model)
        : design_(design), shape_(shape), tub_(shape.tub, design.Ground(), 3.2, 6), kit_(model, design) {}

    // Runs the whole build and returns what the kit's Finish returns. The loop adds what exists at
    // both levels; the cockpit, plate heights and calipers follow once, since they don't vary with
    // the loop's level.
    std::string Build() {
        for (int32_t lod : {kDetailedLod, kMediumLod}) {
            const bool detailed = lod == kDetailedLod;
            const MeshPiece tub = Tub(detailed);
            kit_.Add(tub, lod, Side::Mirrored);
            // Only the medium meshes are offered for the hull, so each shape is offered once and
            // with fewer points. Lamps, engine, roof and spare wheel are not offered at all.
            if (!detailed) kit_.AddHullCandidates(tub);
            const MeshPiece frame = Frame(detailed);
            kit_.Add(frame, lod, Side::Mirrored);
            if (!detailed) kit_.AddHullCandidates(frame);
            AddLamps(lod);
            if (shape_.rally) {
                AddRallyParts(lod);
            } else {
                AddEngine(lod);
            }
        }
        AddCockpit();
        kit_.SetPlateHeights(shape_.frontPlateLow, shape_.rearPlateLow);
        kit_.AddBrakeCalipers();
        return kit_.Finish();
    }

private:
    // Lofts the tub through cross sections taken at a sorted list of y stations. The same `steps`
    // must go to both Section and CockpitTubLoft, as it sets how the sections are divided.
    MeshPiece Tub(bool detailed) const {
        const int32_t steps = detailed ? 14 : 6;
        std::vector<double> ys;
        const double from = tub_.Rear(), to = tub_.Front();
        const int32_t count = detailed ? 40 : 10;
        for (int32_t i = 0; i <= count; ++i) ys.push_back(from + (to - from) * i / count);
        // Extra stations within the last 0.2 behind the nose, on top of the even ones, so its
        // rounding gets more sections than the rest.
        for (double t : EaseSpacing(5)) ys.push_back(to - 0.2 * t);
        // The cockpit's two edges get stations of their own because even spacing would miss them:
        // the dune tub's keys run from -1.25 to 1.73, so a medium step is about 0.30 and a
        // detailed one about 0.075.
        ys.push_back(shape_.cockpitRear);
        ys.push_back(shape_.cockpitFront);
        SortStations(ys, 0.004);
        std::vector<LoftSection> sections;
        for (double y : ys) sections.push_back(tub_.Section(y, steps));
        return CockpitTubLoft(sections, steps, shape_.cockpitRear, shape_.cockpitFront, kit_.parts,
                              kit_.parts.bodySide, detailed);
    }

    // The tubes: roll bar or cage, bumpers and side bars.
    MeshPiece Frame(bool detailed) const {
        const CarParts& p = kit_.parts;
        const double ground = design_.Ground();
        const double r = shape_.tubeRadius;
        const int32_t sides = detailed ? 8 : 5;
        MeshPiece frame;
        const auto tube = [&](Vec3 a, Vec3 b) { frame.Append(Tube(a, b, r, sides, p.frame)); };
        // A crossing tube runs from the centre line out to `a`; mirroring supplies the other half,
        // which is why callers give only the right end.
        const auto cross = [&](Vec3 a) { frame.Append(Tube({0, a.y, a.z}, a, r, sides, p.frame, true)); };
        const double top = ground + shape_.hoopHeight;
        // Sunk 0.02 below the tub's top so the tube's foot is buried in the body and no gap shows.
        const double hoopBase = tub_.Top(shape_.hoopY) - 0.02;
        const double hoopX = tub_.HalfWidth(shape_.hoopY) - 0.08;
        // The hoop leans in by 0.10 at each side. AddRallyParts works out the same x as the half
        // width less 0.18 (0.08 + 0.10), so change both together or the roof and windscreen leave
        // the cage.
        const double topX = hoopX - 0.10;
        // The main hoop and its braces back to the tail.
        tube({hoopX, shape_.hoopY, hoopBase}, {topX, shape_.hoopY, top});
        cross({topX, shape_.hoopY, top});
        const double tail = tub_.Rear() + 0.05;
        tube({topX, shape_.hoopY, top}, {hoopX - 0.08, tail, tub_.Top(tail) - 0.03});
        if (shape_.rally) {
            // The cage: A-pillars to the roof, the roof frame and a door bar.
            const double frontTop = shape_.roofFront;
            // The windscreen's foot in AddRallyParts uses 0.08 here instead of 0.06, which sets
            // the glass 0.02 inside the pillar.
            const double screenX = tub_.HalfWidth(shape_.screenBase) - 0.06;
            const Vec3 pillarFoot{screenX, shape_.screenBase, tub_.Top(shape_.screenBase) - 0.02};
            const Vec3 pillarTop{topX, frontTop, top};
            tube(pillarFoot, pillarTop);
            tube(pillarTop, {topX, shape_.hoopY, top});
            cross(pillarTop);
            tube({hoopX, shape_.hoopY, hoopBase - 0.15},
                 {screenX + 0.02, shape_.screenBase, pillarFoot.z - 0.15});
        }
        // Bumper bars front and back, and a bar along each side between the wheels.
        const double barZ = ground + design_.front.tyreRadius + 0.10;
        // The bars' centres lie 0.03 inside the design's tips. With the thicker rally tube of
        // radius 0.025 that leaves 0.005 before the tip.
        const double front = design_.frontTip - 0.03;
        const double rear = design_.rearTip + 0.03;
        const double barX = tub_.HalfWidth(tub_.Front() - 0.1) * 0.9;
        cross({barX, front, barZ});
        tube({barX, front, barZ},
             {barX - 0.05, tub_.Front() - 0.15, tub_.Bottom(tub_.Front() - 0.15) + 0.06});
        cross({barX, rear, barZ});
        tube({barX, rear, barZ}, {barX - 0.05, tail, tub_.Bottom(tail) + 0.06});
        // The narrower of the two tracks decides, so the bar is never further out than 0.02 beyond
        // either wheel's centre.
        const double sideX = std::min(design_.front.halfTrack, design_.rear.halfTrack) + 0.02;
        // Each end stops 0.10 short of the tyre: forward is +y, so the front end is taken behind
        // the front tyre and the rear end ahead of the rear one.
        const double sideFront = design_.front.y - design_.front.tyreRadius - 0.10;
        const double sideRear = design_.rear.y + design_.rear.tyreRadius + 0.10;
        const double sideZ = ground + design_.rear.tyreRadius * 0.8;
        tube({sideX, sideFront, sideZ}, {sideX, sideRear, sideZ});
        // A short stay at each end ties the bar to the tub, ending 0.04 inside its side so that
        // the joint is hidden.
        for (double y : {sideFront, sideRear}) {
            tube({sideX, y, sideZ}, {tub_.HalfWidth(y) - 0.04, y, tub_.Bottom(y) + 0.08});
        }
        return frame;
    }

    // Adds the lamps and both number plates at one level. Lamp faces point outward by their y
    // offsets: ahead of the housing at the front, behind the tub's rear at the back.
    void AddLamps(int32_t lod) {
        const CarParts& p = kit_.parts;
        const bool detailed = lod == kDetailedLod;
        const int32_t sides = detailed ? 16 : 8;
        const Vec3 head = shape_.headLamp;
        // Round head lamps: a housing and the lens at its front.
        MeshPiece lamps = Tube(head - Vec3{0, 0.10, 0}, head, 0.085, sides, p.chrome, true);
        // The lens is narrower than the housing (0.075 against 0.085) and stands 0.012 proud of
        // it, so the two front faces don't coincide.
        lamps.Append(Tube(head - Vec3{0, 0.02, 0}, head + Vec3{0, 0.012, 0}, 0.075, sides, p.headLamp));
        lamps.Append(RoundedBox(head + Vec3{0.12, -0.02, -0.06}, {0.03, 0.02, 0.018}, 0.01, p.frontIndicator,
                                false, 1, 1));
        // Tail lamps on the back of the tub.
        const double tail = tub_.Rear();
        const double z = tub_.Top(tail) - 0.08;
        const double x = tub_.HalfWidth(tail) - 0.10;
        // The lamps' spacing keeps them apart: the tail and brake lamps are 0.10 apart in height
        // with radii 0.045 and 0.035, leaving 0.02 between them. Larger radii need wider offsets.
        lamps.Append(Tube({x, tail + 0.02, z}, {x, tail - 0.015, z}, 0.045, sides, p.tailLamp));
        lamps.Append(
            Tube({x, tail + 0.02, z - 0.10}, {x, tail - 0.015, z - 0.10}, 0.035, sides, p.brakeLamp));
        lamps.Append(Tube({x - 0.11, tail + 0.02, z - 0.05}, {x - 0.11, tail - 0.015, z - 0.05}, 0.028, sides,
                          p.rearIndicator));
        lamps.Append(Tube({x - 0.20, tail + 0.02, z - 0.05}, {x - 0.20, tail - 0.015, z - 0.05}, 0.025, sides,
                          p.reverseLamp));
        kit_.Add(lamps, lod, Side::Mirrored);
        // Number plates on small brackets.
        const double ground = design_.Ground();
        const double plateHalf = CarModelKit::kPlateHalfWidth, plateHeight = CarModelKit::kPlateHeight;
        // `facing` is the y direction the plate looks in: it picks the winding and puts the
        // backing on the car's side of the plate.
        for (const auto& [y, low, facing, part] :
             {std::tuple{design_.frontTip - 0.015, shape_.frontPlateLow, 1.0, p.plateFront},
              std::tuple{design_.rearTip + 0.015, shape_.rearPlateLow, -1.0, p.plateRear}}) {
            MeshPiece plate;
            const double z0 = ground + low, z1 = z0 + plateHeight;
            const int32_t a = plate.AddPoint({0, y, z0});
            const int32_t b = plate.AddPoint({plateHalf, y, z0});
            const int32_t c = plate.AddPoint({plateHalf, y, z1});
            const int32_t d = plate.AddPoint({0, y, z1});
            // Either order runs clockwise seen from outside the car. Swapping them would turn the
            // plate's face towards the body.
            if (facing > 0) {
                plate.AddQuad(a, b, c, d, part);
            } else {
                plate.AddQuad(a, d, c, b, part);
            }
            // The backing's centre is 0.012 behind the plate and its half depth is 0.008, so its
            // face stays 0.004 behind the plate and cannot fight with it for the same depth.
            plate.Append(RoundedBox({0, y - facing * 0.012, (z0 + z1) / 2},
                                    {plateHalf + 0.01, 0.008, plateHeight / 2 + 0.01}, 0.004, p.black, true,
                                    2, 1));
            kit_.Add(plate, lod, Side::Mirrored);
        }
    }

    // Dune buggy only. The block hangs between the tub's rear and the rear tip, above the rear
    // tyre's radius, with everything else placed from its centre.
    void AddEngine(int32_t lod) {
        const CarParts& p = kit_.parts;
        const bool detailed = lod == kDetailedLod;
        const double ground = design_.Ground();
        const double y = (tub_.Rear() + design_.rearTip) / 2 + 0.05;
        const double z = ground + design_.rear.tyreRadius + 0.12;
        kit_.Add(RoundedBox({0, y, z}, {0.30, 0.22, 0.17}, 0.05, p.black, true), lod, Side::Mirrored);
        // Starts at z + 0.16, just inside the block's top at z + 0.17, so it stands on the block
        // without a gap. Mirroring makes a pair.
        MeshPiece parts =
            Tube({0.16, y + 0.05, z + 0.16}, {0.16, y + 0.05, z + 0.30}, 0.075, detailed ? 14 : 8, p.chrome);
        parts.Append(Tube({0.20, y - 0.15, z - 0.10}, {0.24, design_.rearTip + 0.02, z - 0.02}, 0.028,
                          detailed ? 10 : 6, p.exhaust));
        kit_.Add(parts, lod, Side::Mirrored);
    }

    // Rally buggy only: what the cage carries, placed from the same hoop and roof measures as
    // Frame, plus the spare wheel and exhaust.
    void AddRallyParts(int32_t lod) {
        const CarParts& p = kit_.parts;
        const bool detailed = lod == kDetailedLod;
        const double ground = design_.Ground();
        const double top = ground + shape_.hoopHeight;
        // Must equal Frame's topX, the x of the cage's upper corners.
        const double topX = tub_.HalfWidth(shape_.hoopY) - 0.18;
        // The roof panel over the cage and the windscreen below its front.
        kit_.Add(RoundedBox({0, (shape_.roofFront + shape_.hoopY) / 2, top + 0.03},
                            {topX + 0.02, (shape_.roofFront - shape_.hoopY) / 2 + 0.03, 0.015}, 0.012,
                            p.bodyTop, true, 2, detailed ? 2 : 1),
                 lod, Side::Mirrored);
        const double screenX = tub_.HalfWidth(shape_.screenBase) - 0.08;
        MeshPiece screen;
        const int32_t a = screen.AddPoint({0, shape_.screenBase, tub_.Top(shape_.screenBase) - 0.01});
        const int32_t b = screen.AddPoint({screenX, shape_.screenBase, tub_.Top(shape_.screenBase) - 0.01});
        const int32_t c = screen.AddPoint({topX, shape_.roofFront + 0.02, top - 0.02});
        const int32_t d = screen.AddPoint({0, shape_.roofFront + 0.02, top - 0.02});
        screen.AddQuad(a, b, c, d, p.glass);
        // The quad alone faces forward; the flipped copy makes the glass visible from the driver's
        // side too.
        screen.Append(screen.Flipped());
        kit_.Add(screen, lod, Side::Mirrored);
        // A light bar on the roof's front edge.
        MeshPiece lights;
        // Two lamps on the right half, four once mirrored.
        for (double x : {0.14, 0.40}) {
            const Vec3 at{x, shape_.roofFront + 0.04, top + 0.10};
            lights.Append(Tube(at - Vec3{0, 0.08, 0}, at, 0.065, detailed ? 14 : 8, p.black, true));
            lights.Append(
                Tube(at - Vec3{0, 0.02, 0}, at + Vec3{0, 0.01, 0}, 0.058, detailed ? 14 : 8, p.sideLamp));
        }
        // The carrying bar's front reaches roofFront - 0.035, 0.005 into the lamp housings, whose
        // backs are at roofFront - 0.04, so the lamps are attached to it.
        lights.Append(Tube({0, shape_.roofFront - 0.05, top + 0.05},
                           {0.48, shape_.roofFront - 0.05, top + 0.05}, 0.015, 6, p.black, true));
        kit_.Add(lights, lod, Side::Mirrored);
        // The spare wheel lying on the rear deck.
        const double deckY = (tub_.Rear() + shape_.hoopY) / 2 - 0.05;
        const double deckZ = tub_.Top(deckY) + 0.10;
        // Modelled around the origin, then moved to the deck as one piece. It is already whole, so
        // it is added as Single; mirroring would double it.
        MeshPiece spare = Torus(0.28, 0.10, detailed ? 24 : 12, detailed ? 8 : 5, p.black);
        spare.Append(Tube({0, 0, -0.06}, {0, 0, 0.06}, 0.20, detailed ? 16 : 8, p.chrome));
        spare.Transform({0, 0, 0, {0, deckY, deckZ}});
        kit_.Add(spare, lod, Side::Single);
        // The exhaust out of the right side ahead of the rear wheel, and an intake grille behind the doors.
        kit_.Add(Tube({0.60, design_.rear.y + 0.55, ground + 0.55},
                      {0.74, design_.rear.y + 0.50, ground + 0.52}, 0.035, detailed ? 10 : 6, p.exhaust),
                 lod, Side::Single);
    }

    // Adds the seats, dashboard, steering wheel and mirrors. The seats go in at the detailed level
    // only.
    void AddCockpit() {
        const CarParts& p = kit_.parts;
        // The seat is built on the right whatever the sign of seatX, as mirroring then gives the
        // pair.
        const Vec3 hip{std::fabs(design_.seatX), design_.seatY, design_.seatZ};
        kit_.Add(SeatShape(hip, 0.24, p.seat, true), kDetailedLod, Side::Mirrored);
        const double dashY = design_.steeringY + 0.12;
        kit_.AddDashboard(dashY, tub_.Top(dashY) - 0.02, tub_.HalfWidth(dashY) - 0.10, 0.15);
        kit_.AddSteeringWheel();
        // The mirrors sit just behind the windscreen's foot (y 0.73) on the rally buggy and, with
        // no screen to go by, 0.10 behind the cockpit's front edge (y 0.48) on the dune buggy.
        const double mirrorY = shape_.rally ? shape_.screenBase - 0.05 : shape_.cockpitFront - 0.10;
        kit_.AddSideMirrors({tub_.HalfWidth(mirrorY) + 0.08, mirrorY, tub_.Top(mirrorY) + 0.10}, 0.08);
    }

    const CarBodyDesign& design_;
    const BuggyShape& shape_;
    SectionedBody tub_;
    CarModelKit kit_;
};

// The tub and cockpit are fixed numbers, while the hoop, its height and the lamp's z follow the
// design. The keys must stay in rising y, and the cockpit's edges between the first and last.
BuggyShape DuneBuggyShape(const CarBodyDesign& d) {
    BuggyShape s;
    s.tub = {
        {-1.25, 0.48, 0.34, 0.55, 0.66}, {-1.075, 0.53, 0.32, 0.55, 0.68}, {-0.80, 0.66, 0.30, 0.55, 0.70},
        {-0.45, 0.70, 0.28, 0.55, 0.72}, {0.30, 0.70, 0.28, 0.55, 0.74},   {0.70, 0.56, 0.32, 0.55, 0.86},
        {1.075, 0.52, 0.38, 0.58, 0.82}, {1.55, 0.46, 0.42, 0.58, 0.72},   {1.73, 0.36, 0.46, 0.58, 0.64},
    };
    s.cockpitRear = -0.62;
    s.cockpitFront = 0.58;
    s.hoopY = d.seatY - 0.36;
    s.hoopHeight = d.height;
    s.headLamp = {0.30, 1.58, d.Ground() + 0.80};
    s.frontPlateLow = 0.48;
    s.rearPlateLow = 0.40;
    return s;
}

// As for the dune buggy, with the cage's measures added. The screen's foot at 0.78 is just ahead
// of the cockpit's front edge at 0.72, and the roof starts at 0.28, so the windscreen slopes back.
BuggyShape RallyBuggyShape(const CarBodyDesign& d) {
    BuggyShape s;
    s.rally = true;
    s.tub = {
        {-1.95, 0.56, 0.40, 0.60, 0.82}, {-1.375, 0.64, 0.36, 0.60, 0.86}, {-0.90, 0.82, 0.32, 0.58, 0.88},
        {0.80, 0.82, 0.32, 0.58, 0.90},  {1.00, 0.68, 0.36, 0.60, 0.94},   {1.375, 0.64, 0.40, 0.62, 0.96},
        {1.85, 0.56, 0.44, 0.62, 0.88},  {2.04, 0.42, 0.50, 0.62, 0.76},
    };
    s.cockpitRear = -0.62;
    s.cockpitFront = 0.72;
    s.hoopY = d.seatY - 0.45;
    // The 0.06 leaves room for the roof panel: its centre is 0.03 above the hoop and its half
    // thickness 0.015, so its top ends 0.015 below the design's height.
    s.hoopHeight = d.height - 0.06;
    s.screenBase = 0.78;
    s.roofFront = 0.28;
    s.tubeRadius = 0.025;
    s.headLamp = {0.42, 1.98, d.Ground() + 0.80};
    s.frontPlateLow = 0.52;
    s.rearPlateLow = 0.50;
    return s;
}

} // namespace

// Any style other than RallyBuggy gets the dune shape. The shape is a named local because the
// builder only refers to it and it must last until Build returns.
std::string BuildBuggyBody(const CarBodyDesign& design, ObjectModel& model) {
    const BuggyShape shape =
        design.style == BodyStyle::RallyBuggy ? RallyBuggyShape(design) : DuneBuggyShape(design);
    return BuggyBuilder(design, shape, model).Build();
}

} // namespace qv::datagen
