// What a car tells the presentation about its looks. The car's drawable
// model (its body and wheel meshes, materials, lamp parts) and its number
// plate are the scene's to build and free; the car only says when: its model
// was loaded, its plate text set, dents changed its body, its tyres changed
// the wheels' drawn profiles, or the car goes. The scene fills it in
// (scene/car_drawing.h) and app/ wires it; unwired, a car has no graphics.
//
// Main thread only.
#pragma once

namespace qv {

class CarObject;
struct DriverAnimations;

class CarVisualListener {
public:
    virtual ~CarVisualListener() = default;
    // The body model is loaded and its collision mesh built: the car's own
    // drawable model, dented from its undamaged contact points, and its lamp parts.
    virtual void ModelLoaded(CarObject& /*car*/) {}
    // The car's plate text was set: the plate slot of that text.
    virtual void PlateTextSet(CarObject& /*car*/) {}
    // Dents changed the body's node trees: the batched body is built again at the next draw.
    virtual void BodyDented(CarObject& /*car*/) {}
    // The tyres' figures changed: the wheels' drawn profiles follow.
    virtual void WheelModelsChanged(CarObject& /*car*/) {}
    // The driver's animations a car held go.
    virtual void FreeDriverAnimations(DriverAnimations* /*animations*/) {}
    // The car is destroyed: its plate, meshes and wheel graphics go.
    virtual void CarReleased(CarObject& /*car*/) {}
};

// Null: nobody listens.
void SetCarVisualListener(CarVisualListener* listener);
CarVisualListener& GetCarVisualListener();

} // namespace qv
