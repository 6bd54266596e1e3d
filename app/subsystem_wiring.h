// The program's wiring: where the foundation (core/) must tell or ask
// something of the subsystems above it, it calls through a small interface of
// its own, and this is where the subsystems fill those interfaces in.
//
// ConnectSubsystems runs first in main, before anything can show a message or
// read a setting; the unit tests, the fuzz targets and the tools that run the
// engine call it the same way. The order of the calls inside it is the order
// in which the program comes together.
#pragma once

namespace qv {

void ConnectSubsystems();

} // namespace qv
