/*
 * Puts the record, settings, states and options behind one pointer and binds the session's public
 * references to them, so code holding a Session reaches the parts without seeing their layout.
 */
#include "session/session.h"

#include "session/caller_record.h"
#include "session/door_state.h"

namespace grhunt {

struct Session::Parts {
  CallerRecord caller;
  DoorSettings settings;
  DoorState door;
  DisplayState display;
  RunOptions options;
};

Session::Session(Clock& clock, LocalConsole& console) : Session(clock, console, nullptr) {}

Session::Session(Clock& clock, LocalConsole& console, CallerLine& line)
    : Session(clock, console, &line) {}

// Members initialise in the class's declaration order: parts_ comes first because the references
// bind into it, and ownedLine precedes port, which may point to it.
Session::Session(Clock& clock, LocalConsole& console, CallerLine* line)
    : parts_(std::make_unique<Parts>()),
      caller(parts_->caller),
      settings(parts_->settings),
      door(parts_->door),
      display(parts_->display),
      options(parts_->options),
      console(console),
      output(caller, options, console, SenderTo(this)),
      clock(clock),
      ownedLine(line ? nullptr : MakeNullLine()),
      port(line ? line : ownedLine.get()),
      opensLineFromRecord_(line == nullptr) {}

Session::~Session() = default;

// TakeCarrierEvent runs first, so it is called even when the trap is off or InCarrierLost is set.
void Session::CheckCarrierEvent() {
  if (port->TakeCarrierEvent() && door.CarrierTrap && !door.InCarrierLost && onCarrierEvent)
    onCarrierEvent();
}

}  // namespace grhunt
