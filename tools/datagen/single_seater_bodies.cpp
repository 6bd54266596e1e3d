// Single-seaters: the formula cars and the student racer.
//
// One loft runs from the nose through the monocoque and the engine cover to
// the gearbox, its cross-sections superellipses whose top and bottom halves
// round differently (a flat floor, a crowned top); the cockpit is an opening
// in its top, lined inside. Side pods are lofted rings either side, and the
// wings are thin rounded plates with end plates. Suspension arms are not part
// of the body: the car draws its own links.
#include "core/det_math.h"
#include "tools/datagen/car_bodies.h"

#include "tools/datagen/car_model_kit.h"
#include "tools/datagen/sectioned_body.h"

#include <algorithm>
#include <cmath>

namespace qv::datagen {

namespace {

// The measurements that differ between car styles, filled in by the shape functions below and read
// by the builder. Zero defaults switch parts off: a wing with no span, or pods whose back is not
// behind their front, is not built. Heights are above the ground, which the builder adds; only the
// mirror already includes it.
struct SingleSeaterShape {
    std::vector<SectionKey> keys; // back to front
    // The y range of the opening in the top; the front is the larger value.
    double cockpitFront = 0, cockpitRear = 0;
    // Side pods: y of their front and back, the middle's x, half width, floor and top.
    double podFront = 0, podRear = 0, podX = 0, podHalfWidth = 0, podBottom = 0, podTop = 0;
    // Wings: half span, chord, height of the main plane above the ground, y of its leading edge.
    double frontWingSpan = 0, frontWingChord = 0, frontWingHeight = 0, frontWingY = 0;
    double rearWingSpan = 0, rearWingChord = 0, rearWingHeight = 0, rearWingY = 0;
    Vec3 mirror;           // the right mirror, car axes
    double hoopHeight = 0; // a roll hoop's top above the ground; 0 when the airbox is the hoop
    // Adds an engine block behind the seat, routes the exhaust from it and puts a brake lamp on
    // the roll hoop, so it needs `hoopHeight` set as well.
    bool exposedEngine = false;
};

// Assembles one car from a design and a shape, sending each piece to the kit by level of detail.
// It keeps references to both, so they must outlive it.
class SingleSeaterBuilder {
public:
    SingleSeaterBuilder(const CarBodyDesign& design, const SingleSeaterShape& shape, ObjectModel& model)
        : design_(design), shape_(shape), chassis_(shape.keys, design.Ground(), 2.6, 5), kit_(model, design) {
    }

    // Makes the outer body once for each of the two levels of detail, then the cockpit and
    // callipers once. Finish comes last, after every piece is in, and its string is the result.
    std::string Build() {
        for (int32_t lod : {kDetailedLod, kMediumLod}) {
            const bool detailed = lod == kDetailedLod;
            const MeshPiece body = ChassisLoft(detailed);
            kit_.Add(body, lod, Side::Mirrored);
            // The hull is drawn from the coarser loft, which has fewer points to consider.
            if (!detailed) kit_.AddHullCandidates(body);
            if (shape_.podRear < shape_.podFront) {
                const MeshPiece pods = Pods(detailed);
                kit_.Add(pods, lod, Side::Mirrored);
                if (!detailed) kit_.AddHullCandidates(pods);
            }
            AddWings(lod);
            AddDetails(lod);
        }
        AddCockpit();
        kit_.AddBrakeCalipers();
        return kit_.Finish();
    }

private:
    // Gives the y positions of the chassis sections, from back to front. A body 4.5 m long gets 56
    // even spans at 0.08 spacing and 18 at 0.25, before the extra stations go in.
    std::vector<double> Stations(double spacing) const {
        std::vector<double> ys;
        const double from = chassis_.Rear(), to = chassis_.Front();
        const int32_t count = std::max(2, static_cast<int32_t>((to - from) / spacing));
        for (int32_t i = 0; i <= count; ++i) ys.push_back(from + (to - from) * i / count);
        // Crowd the nose tip, and stand stations at the cockpit's edges.
        for (double t : EaseSpacing(6)) ys.push_back(to - 0.25 * t);
        ys.push_back(shape_.cockpitFront);
        ys.push_back(shape_.cockpitRear);
        // The first eased nose station repeats the front end exactly, and others can land almost
        // on an even one; without this the loft would have bands of no length.
        SortStations(ys, 0.004);
        return ys;
    }

    MeshPiece ChassisLoft(bool detailed) const {
        // Every section takes the same step count, as lofting joins them point by point.
        const int32_t steps = detailed ? 16 : 8;
        std::vector<LoftSection> sections;
        for (double y : Stations(detailed ? 0.08 : 0.25)) sections.push_back(chassis_.Section(y, steps));
        return CockpitTubLoft(sections, steps, shape_.cockpitRear, shape_.cockpitFront, kit_.parts,
                              kit_.parts.black, detailed);
    }

    // Makes the pod on the +x side as a loft of closed rings; adding it as mirrored supplies the
    // other.
    MeshPiece Pods(bool detailed) const {
        const int32_t steps = detailed ? 20 : 8;
        const CarParts& p = kit_.parts;
        const double ground = design_.Ground();
        std::vector<LoftSection> sections;
        const int32_t count = detailed ? 14 : 4;
        for (int32_t i = 0; i <= count; ++i) {
            const double t = double(i) / count;
            const double y = shape_.podRear + (shape_.podFront - shape_.podRear) * t;
            // The pods taper in height and width towards the back.
            const double taper = 0.45 + 0.55 * dmath::Pow(t, 0.4);
            // Only the top sinks, so the floor stays level. With a floor of 0.05 and a top of
            // 0.46, the taper of 0.45 at the back leaves the top about 0.23 above the ground.
            const double top = ground + shape_.podBottom + (shape_.podTop - shape_.podBottom) * taper;
            // Width shrinks less than height: at the back it is 0.6 + 0.4 * 0.45 = 0.78 of the
            // full value.
            sections.push_back(RingSection(y, shape_.podX, shape_.podHalfWidth * (0.6 + 0.4 * taper),
                                           ground + shape_.podBottom, top, steps, 3.5));
        }
        MeshPiece pods = Loft(sections, [&](size_t, size_t k) -> int32_t {
            // The middle half of the ring's bands takes the top paint: 5 to 14 of 20, or 2 to 5 of
            // 8.
            return (k >= static_cast<size_t>(steps) / 4 && k < static_cast<size_t>(steps) * 3 / 4)
                       ? p.bodyTop
                       : p.bodySide;
        });
        // Sections run from back to front, so the last one is the pod's front.
        CapRing(pods, sections.back(), true, p.grille); // the radiator intake
        CapRing(pods, sections.front(), false, p.black);
        return pods;
    }

    // Builds each plane round the origin, tilts it there and then moves it into place; tilting it
    // in place would swing it about the car's origin instead.
    void AddWings(int32_t lod) {
        const CarParts& p = kit_.parts;
        const double ground = design_.Ground();
        const int32_t arc = lod == kDetailedLod ? 2 : 1;
        if (shape_.frontWingSpan > 0) {
            const double chord = shape_.frontWingChord;
            // The shape gives the leading edge, while the box is placed by its middle, half a
            // chord further back.
            const double y = shape_.frontWingY - chord / 2;
            const double z = ground + shape_.frontWingHeight;
            // RoundedBox takes half sizes: the span is already one, the chord is halved, and 0.014
            // makes a plate 28 mm thick.
            MeshPiece wing = RoundedBox({0, 0, 0}, {shape_.frontWingSpan, chord / 2, 0.014}, 0.012, p.bodyTop,
                                        true, 2, arc);
            // Negative pitch lowers the leading edge; -0.08 over half a 0.30 chord drops it by
            // about 12 mm.
            wing.Transform({-0.08, 0, 0, {0, y, z}});
            MeshPiece flap = RoundedBox({0, 0, 0}, {shape_.frontWingSpan - 0.02, chord * 0.22, 0.008}, 0.006,
                                        p.trim, true, 2, 1);
            // The flap stands steeper than the main plane, behind and above it. For a chord of
            // 0.30 its middle is 0.165 further back.
            flap.Transform({-0.35, 0, 0, {0, y - chord * 0.55, z + 0.045}});
            kit_.Add(wing, lod, Side::Mirrored);
            kit_.Add(flap, lod, Side::Mirrored);
            // The plate is centred 4 mm beyond the wing tip and is 12 mm thick, so it overlaps the
            // tip by 2 mm and leaves no gap. It lies wholly at x > 0, so it is a full box and not
            // a half.
            kit_.Add(RoundedBox({shape_.frontWingSpan + 0.004, y - 0.02, z + 0.04},
                                {0.006, chord / 2 + 0.04, 0.07}, 0.005, p.bodySide, false, 1, 1),
                     lod, Side::Mirrored);
        }
        if (shape_.rearWingSpan > 0) {
            const double chord = shape_.rearWingChord;
            const double y = shape_.rearWingY - chord / 2;
            const double z = ground + shape_.rearWingHeight;
            MeshPiece main =
                RoundedBox({0, 0, 0}, {shape_.rearWingSpan, chord / 2, 0.016}, 0.014, p.black, true, 2, arc);
            main.Transform({-0.14, 0, 0, {0, y, z}});
            MeshPiece flap =
                RoundedBox({0, 0, 0}, {shape_.rearWingSpan, chord * 0.3, 0.01}, 0.008, p.black, true, 2, 1);
            // The rear flap follows the same scheme at a sharper angle, its middle 0.62 of a chord
            // behind that of the main plane.
            flap.Transform({-0.55, 0, 0, {0, y - chord * 0.62, z + 0.08}});
            kit_.Add(main, lod, Side::Mirrored);
            kit_.Add(flap, lod, Side::Mirrored);
            // End plates carry the car's paint and a brake lamp at their trailing edge; a pylon holds the
            // wing on the gearbox.
            kit_.Add(RoundedBox({shape_.rearWingSpan + 0.006, y - 0.04, z + 0.01}, {0.006, chord * 0.7, 0.16},
                                0.005, p.bodySide, false, 1, 1),
                     lod, Side::Mirrored);
            // Centred on the end plate's rear edge and 3 mm thicker on each side, so the lamp
            // shows past the plate instead of being buried in it.
            kit_.Add(RoundedBox({shape_.rearWingSpan + 0.006, y - 0.04 - chord * 0.7, z + 0.08},
                                {0.009, 0.006, 0.05}, 0.004, p.brakeLamp, false, 1, 1),
                     lod, Side::Mirrored);
            // Starts 5 cm below the chassis top, and the extra 0.01 in the half height carries
            // both ends 1 cm further. From 0.35 to a wing at 0.85 the pylon spans 0.34 to 0.86.
            const double pylonBottom = chassis_.Top(y) - 0.05;
            kit_.Add(RoundedBox({0, y - 0.02, (pylonBottom + z) / 2},
                                {0.008, 0.06, (z - pylonBottom) / 2 + 0.01}, 0.006, p.black, true, 2, 1),
                     lod, Side::Mirrored);
        }
    }

    void AddDetails(int32_t lod) {
        const CarParts& p = kit_.parts;
        const double ground = design_.Ground();
        const bool detailed = lod == kDetailedLod;
        // The floor between the wheels.
        const double floorFront = design_.front.y - design_.front.tyreRadius - 0.08;
        const double floorRear = design_.rear.y + design_.rear.tyreRadius * 0.5;
        // A half width, taken from the wider of the chassis at y = 0 with a 5 cm margin and the
        // pods' outer side. Pods at 0.46 with half width 0.15 reach 0.61.
        const double floorWidth = std::max(chassis_.HalfWidth(0) + 0.05, shape_.podX + shape_.podHalfWidth);
        kit_.Add(RoundedBox({0, (floorFront + floorRear) / 2, ground + 0.035},
                            {floorWidth, (floorFront - floorRear) / 2, 0.008}, 0.006, p.carbon, true, 2, 1),
                 lod, Side::Mirrored);
        // A rain lamp on the back of the gearbox and the exhaust beside it.
        const double rear = chassis_.Rear();
        const double lampZ = ground + 0.22;
        kit_.Add(RoundedBox({0, rear - 0.012, lampZ}, {0.03, 0.014, 0.03}, 0.008, p.tailLamp, true, 1, 1),
                 lod, Side::Mirrored);
        if (shape_.exposedEngine) {
            // The engine behind the seat, with its exhaust.
            kit_.Add(
                RoundedBox({0, design_.seatY - 0.55, ground + 0.30}, {0.17, 0.20, 0.16}, 0.04, p.black, true),
                lod, Side::Mirrored);
            // Runs from the engine block's middle back to the tail, rising 10 cm and moving
            // outwards. It is added as single, so the car has one pipe and not a pair.
            kit_.Add(Tube({0.10, design_.seatY - 0.55, ground + 0.30}, {0.16, rear + 0.05, ground + 0.40},
                          0.025, detailed ? 10 : 6, p.exhaust),
                     lod, Side::Single);
            // The brake lamp on the roll hoop.
            kit_.Add(RoundedBox({0, design_.seatY - 0.34, ground + shape_.hoopHeight - 0.06},
                                {0.035, 0.015, 0.025}, 0.01, p.brakeLamp, true, 1, 1),
                     lod, Side::Mirrored);
        } else {
            kit_.Add(Tube({0.06, rear + 0.20, ground + 0.26}, {0.06, rear - 0.03, ground + 0.27}, 0.028,
                          detailed ? 10 : 6, p.exhaust),
                     lod, Side::Single);
        }
        if (shape_.hoopHeight > 0) {
            // A roll hoop behind the driver's head.
            const double hoopY = design_.seatY - 0.30;
            const double top = ground + shape_.hoopHeight;
            // The foot sinks 4 cm into the chassis, which hides the tube's end.
            const double base = chassis_.Top(hoopY) - 0.04;
            const double x = chassis_.HalfWidth(hoopY) - 0.06;
            // Each leg leans inwards by 8 cm on its way up.
            MeshPiece hoop = Tube({x, hoopY, base}, {x - 0.08, hoopY, top}, 0.017, 8, p.frame);
            // The crossbar covers only the +x half and meets its mirror image at x = 0; left open,
            // it has no end faces inside the joined bar.
            hoop.Append(Tube({0, hoopY, top}, {x - 0.08, hoopY, top}, 0.017, 8, p.frame, true));
            kit_.Add(hoop, lod, Side::Mirrored);
        } else {
            // The airbox's mouth above the driver's head.
            const double y = shape_.cockpitRear - 0.02;
            // The height is sampled a little behind the opening, so the mouth follows the cover
            // there; the box's upper edge ends 2 cm below that height.
            const double z = chassis_.Top(y - 0.10);
            kit_.Add(RoundedBox({0, y - 0.07, z - 0.08}, {0.07, 0.02, 0.06}, 0.02, p.grille, true, 1, 1), lod,
                     Side::Mirrored);
        }
    }

    // Runs outside the loop over levels of detail, so the seat is added at the detailed level
    // alone.
    void AddCockpit() {
        const CarParts& p = kit_.parts;
        const double ground = design_.Ground();
        kit_.Add(SeatShape({0.0, design_.seatY, design_.seatZ}, 0.22, p.seat, true), kDetailedLod,
                 Side::Single);
        // The dashboard stands 8 cm ahead of the steering position.
        kit_.AddDashboard(design_.steeringY + 0.08, ground + 0.50, 0.20, 0.12);
        kit_.AddSteeringWheel();
        kit_.AddSideMirrors(shape_.mirror, 0.08);
    }

    const CarBodyDesign& design_;
    const SingleSeaterShape& shape_;
    SectionedBody chassis_;
    CarModelKit kit_;
};

// Places everything relative to the design's tips, axles and seat, so one set of offsets serves
// cars of different lengths. The keys must still come out from back to front for the design given.
SingleSeaterShape FormulaShape(const CarBodyDesign& d) {
    SingleSeaterShape s;
    const double f = d.frontTip, r = d.rearTip;
    const double seat = d.seatY;
    // Wrapping the literal in a std::string compares the text and not the addresses.
    const bool highNose = d.style == BodyStyle::OpenWheelV8 || d.code == std::string("TFO");
    const double nose = highNose ? 0.16 : 0.09;
    // `nose` lifts the last three keys together: the one 0.22 behind the tip has heights 0.18,
    // 0.26, 0.32 with the high nose and 0.11, 0.19, 0.25 without.
    s.keys = {
        {r + 0.30, 0.08, 0.12, 0.20, 0.30},
        {d.rear.y + 0.05, 0.12, 0.08, 0.20, 0.42},
        {seat - 0.55, 0.26, 0.04, 0.26, 0.70},
        {seat - 0.30, 0.30, 0.04, 0.30, 0.90},
        {seat - 0.10, 0.33, 0.04, 0.30, 0.60},
        {seat + 0.60, 0.31, 0.04, 0.30, 0.56},
        {d.front.y - 0.05, 0.17, nose + 0.02, nose + 0.14, nose + 0.30},
        {f - 0.22, 0.07, nose + 0.02, nose + 0.10, nose + 0.16},
        {f - 0.12, 0.03, nose + 0.06, nose + 0.10, nose + 0.13},
    };
    s.cockpitRear = seat - 0.12;
    s.cockpitFront = seat + 0.72;
    s.podFront = seat + 0.30;
    // Ends the pods 5 cm ahead of the rear tyre. If that falls at or beyond `podFront`, Build
    // leaves them out.
    s.podRear = d.rear.y + d.rear.tyreRadius + 0.05;
    s.podX = 0.46;
    s.podHalfWidth = d.style == BodyStyle::Formula && !highNose ? 0.15 : 0.17;
    s.podBottom = 0.05;
    s.podTop = 0.46;
    // The end plate's outer face lies 1 cm beyond this span, so it lands exactly on half the car's
    // width.
    s.frontWingSpan = d.width / 2 - 0.01;
    s.frontWingChord = 0.30;
    s.frontWingHeight = 0.07;
    // The wing leads at the very front, while the chassis stops 12 cm behind it, so the nose tip
    // sits over the wing.
    s.frontWingY = f;
    s.rearWingSpan = highNose ? 0.46 : 0.42;
    s.rearWingChord = 0.32;
    s.rearWingHeight = d.height - 0.12;
    // The main plane's middle falls at r + 0.26 and the end plates reach back to about r - 0.004,
    // level with the rear tip.
    s.rearWingY = r + 0.42;
    s.mirror = {0.44, seat + 0.48, d.Ground() + 0.63};
    return s;
}

// Uses fewer keys than the formula cars and ties both ends of the pods to the seat, making them
// 0.50 long whatever the wheelbase.
SingleSeaterShape StudentFormulaShape(const CarBodyDesign& d) {
    SingleSeaterShape s;
    const double f = d.frontTip, r = d.rearTip;
    const double seat = d.seatY;
    s.keys = {
        {r + 0.40, 0.10, 0.12, 0.20, 0.32},    {seat - 0.30, 0.28, 0.06, 0.28, 0.60},
        {seat + 0.10, 0.30, 0.06, 0.30, 0.60}, {seat + 0.75, 0.25, 0.07, 0.28, 0.52},
        {d.front.y, 0.16, 0.10, 0.22, 0.40},   {f - 0.20, 0.06, 0.12, 0.18, 0.26},
        {f - 0.12, 0.03, 0.14, 0.18, 0.22},
    };
    s.cockpitRear = seat - 0.22;
    s.cockpitFront = seat + 0.62;
    s.podFront = seat + 0.20;
    s.podRear = seat - 0.30;
    s.podX = 0.36;
    s.podHalfWidth = 0.10;
    s.podBottom = 0.12;
    s.podTop = 0.44;
    s.frontWingSpan = d.width / 2 - 0.02;
    s.frontWingChord = 0.26;
    s.frontWingHeight = 0.09;
    s.frontWingY = f;
    s.rearWingSpan = 0.45;
    s.rearWingChord = 0.30;
    s.rearWingHeight = d.height - 0.22;
    s.rearWingY = r + 0.34;
    s.mirror = {0.36, seat + 0.42, d.Ground() + 0.66};
    // A height above zero selects the roll hoop over the airbox mouth; the brake lamp hangs 6 cm
    // below its top.
    s.hoopHeight = d.height - 0.22;
    s.exposedEngine = true;
    return s;
}

} // namespace

// Every style but the student one takes the formula shape. The shape is a local that lives until
// Build returns, which the builder's references require.
std::string BuildSingleSeaterBody(const CarBodyDesign& design, ObjectModel& model) {
    const SingleSeaterShape shape =
        design.style == BodyStyle::StudentFormula ? StudentFormulaShape(design) : FormulaShape(design);
    return SingleSeaterBuilder(design, shape, model).Build();
}

} // namespace qv::datagen
