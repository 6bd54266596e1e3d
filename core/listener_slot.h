// Where a lower layer keeps the one listener the layer above gives it. Until
// app/ wires one, and after it is set to null, the listener's own do-nothing
// defaults answer, so the lower layer runs as if nobody listened. Constant
// initialised (declare the slot constinit): usable before main and in any
// static initialiser's order.
#pragma once

namespace qv {

template <class Listener>
class ListenerSlot {
public:
    void Set(Listener* listener) { current_ = listener != nullptr ? listener : &none_; }
    Listener& Get() const { return *current_; }

private:
    Listener none_;
    Listener* current_ = &none_;
};

} // namespace qv
